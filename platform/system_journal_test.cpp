/*
 * Checks the journal encoding by reading datagrams back with an independent decoder, and the
 * sending by means of a listener on a socket in a temporary folder. Decode returns a multimap, so
 * the order of different fields does not matter, but a field that appears twice makes the
 * comparison fail. The remaining tests cover message ids, sending without a journal, and matching
 * a descriptor against the text of $JOURNAL_STREAM.
 */
#include "platform/system_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/datagram_listener.h"
#include "testing/temp_dir.h"

namespace {

using Fields = std::multimap<std::string, std::string>;

// Reads a datagram back as the journal does; a malformed datagram fails the test.
Fields Decode(const std::string& datagram) {
    Fields fields;
    std::size_t at = 0;
    while (at < datagram.size()) {
        const std::size_t end = datagram.find('\n', at);
        const std::size_t equals = datagram.find('=', at);
        EXPECT_NE(end, std::string::npos);
        if (end == std::string::npos) {
            break;
        }
        // An equals sign before the line's end marks the plain form; one found later belongs to a
        // value or another field.
        if (equals != std::string::npos && equals < end) {
            fields.emplace(datagram.substr(at, equals - at),
                           datagram.substr(equals + 1, end - equals - 1));
            at = end + 1;
            continue;
        }
        const std::string key = datagram.substr(at, end - at);
        // The length takes the 8 bytes after the line break, so the value starts at end + 9.
        EXPECT_LE(end + 9, datagram.size());
        std::uint64_t length = 0;
        // The last byte is the highest, so reading backwards rebuilds the number. The cast to
        // unsigned char keeps bytes from 0x80 up from being extended with sign bits.
        for (int i = 7; i >= 0; --i) {
            length = (length << 8) | static_cast<unsigned char>(datagram[end + 1 + i]);
        }
        const std::size_t value = end + 9;
        EXPECT_LE(value + length + 1, datagram.size());
        EXPECT_EQ(datagram[value + length], '\n');
        fields.emplace(key, datagram.substr(value, length));
        // Skips the value by its length and then its closing line break, so line breaks inside the
        // value are never taken for field ends.
        at = value + length + 1;
    }
    return fields;
}

}  // namespace

TEST(SystemJournalTest, AnEntryArrivesWithEveryField) {
    TempDir dir;
    // The listener has to exist before the entry is sent, as a datagram to an unbound path fails.
    DatagramListener listener(dir.file("journal"));
    SystemJournal journal(listener.address());
    JournalEntry entry;
    entry.message = "Line 17 rejected: the badge is unknown";
    entry.messageNumber = 5460;
    entry.priority = JournalPriority::Notice;
    entry.file = "NewData-20261231.ZAL";
    entry.line = 17;
    entry.run = "42";
    entry.identifier = "zal-cli";
    ASSERT_TRUE(journal.Send(entry));
    const std::vector<std::string> got = listener.Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Decode(got[0]), (Fields{{"MESSAGE", entry.message},
                                      {"PRIORITY", "5"},
                                      {"MESSAGE_ID", "5c1e3a7f92d44b68a0f3d71e8c261554"},
                                      {"ZAL_MESSAGE", "5460"},
                                      {"ZAL_FILE", "NewData-20261231.ZAL"},
                                      {"ZAL_LINE", "17"},
                                      {"ZAL_RUN", "42"},
                                      {"SYSLOG_IDENTIFIER", "zal-cli"}}));
}

TEST(SystemJournalTest, EmptyFieldsAreLeftOutAndLineBreaksCannotForgeAField) {
    JournalEntry entry;
    // If this text were written in the plain form, Decode would find a second PRIORITY field.
    entry.message = "first\nPRIORITY=0";
    entry.priority = JournalPriority::Error;
    entry.file = "a\nZAL_RUN=forged";
    const Fields fields = Decode(Journal_Encode(entry));
    // The message number and line keep their default of 0, so their fields must be absent too.
    EXPECT_EQ(fields, (Fields{{"MESSAGE", "first\nPRIORITY=0"},
                              {"PRIORITY", "3"},
                              {"ZAL_FILE", "a\nZAL_RUN=forged"}}));
}

TEST(SystemJournalTest, EachMessageNumberHasItsOwnFixedId) {
    EXPECT_EQ(Journal_MessageId(0), kJournalMessageIdNamespace);
    EXPECT_EQ(Journal_MessageId(5444), "5c1e3a7f92d44b68a0f3d71e8c261544");
    // The number reaches the upper half of the tail as well: 8c260000 exclusive-or 12345678 is
    // 9e125678.
    EXPECT_EQ(Journal_MessageId(0x12345678), "5c1e3a7f92d44b68a0f3d71e9e125678");
    EXPECT_NE(Journal_MessageId(5460), Journal_MessageId(5461));
    EXPECT_EQ(Journal_MessageId(5460).size(), 32u);
}

TEST(SystemJournalTest, WithoutAJournalSendFails) {
    TempDir dir;
    JournalEntry entry;
    entry.message = "text";
    // Nothing is bound to this path, so the send itself fails; the empty path below is refused
    // before sending.
    SystemJournal nobody(dir.file("no-journal"));
    EXPECT_FALSE(nobody.Send(entry));
    SystemJournal none("");
    EXPECT_FALSE(none.Send(entry));
}

TEST(SystemJournalTest, TheStreamIsTheJournalOnlyWhenDeviceAndInodeMatch) {
    TempDir dir;
    const std::string path = dir.write("stream", "");
    // The content is irrelevant: only the identity of the open file is compared.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat status;
    ASSERT_EQ(fstat(fd, &status), 0);
    const std::string device = std::to_string(status.st_dev);
    const std::string inode = std::to_string(status.st_ino);
    const std::string other = std::to_string(status.st_ino + 1);
    struct Case {
        std::string text;
        bool matches;
    };
    // The swapped pair is expected to match only if the device and inode numbers happen to be
    // equal on this host. The other cases lack the colon or one number, or end in a character that
    // is no digit, and one names a different inode.
    for (const Case& c :
         {Case{device + ":" + inode, true}, Case{device + ":" + other, false},
          Case{inode + ":" + device, status.st_dev == status.st_ino}, Case{device + inode, false},
          Case{device + ":", false}, Case{":" + inode, false},
          Case{device + ":" + inode + "x", false}, Case{"", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Journal_IsStreamOf(c.text.c_str(), fd), c.matches);
    }
    EXPECT_FALSE(Journal_IsStreamOf(nullptr, fd));
    close(fd);
}
