/*
 * Checks the Windows-style calls that read and write settings files, on a POSIX file system. A
 * test puts exact bytes or a special file under a temporary directory, makes the calls, and
 * compares the returned text, the returned number and the bytes left on disk. A bare name such as
 * ZAL.INI is looked up in the directory that ZAL_WINDIR names, which the fixture sets before each
 * test body and unsets after it. That variable belongs to the whole process, so tests sharing a
 * process must run one after another.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "testing/temp_dir.h"

namespace {

// Every test works in a Windows directory of its own.
class ProfileTest : public ::testing::Test {
  protected:
    // googletest builds a new fixture object for each test, so dir is a new directory here, and it
    // still exists when TearDown unsets the variable.
    void SetUp() override { setenv("ZAL_WINDIR", dir.path().c_str(), 1); }
    void TearDown() override { unsetenv("ZAL_WINDIR"); }

    // Returns the text and leaves the call's own return value in count, so a test can check both.
    // Room must not exceed the 400 bytes of buffer; the default of 260 leaves 259 characters and
    // the terminator.
    std::string Read(const char* section, const char* key, const char* def, int room = 260) {
        char buffer[400];
        count = GetPrivateProfileString(section, key, def, buffer, room, "ZAL.INI");
        // The conversion to a string stops at the first NUL, so the call has to terminate the
        // buffer for every room used here, even a room of 1.
        return buffer;
    }

    TempDir dir;
    // -1 is no length, so a count that was never set cannot pass for an empty result.
    int count = -1;
};

// One read: the file's bytes, the arguments and the text expected back. The content is a
// std::string because a row may hold a NUL, which a plain C string would end at.
struct ReadCase {
    const char* what;
    std::string content;
    const char* section;
    const char* key;
    const char* def;
    int room;
    std::string expected;
};

TEST_F(ProfileTest, ReadsValuesWithTheWindowsRules) {
    // An entry that is present but empty yields "", while the default stands in only for a missing
    // one. Of the quotes, one matching outer pair goes: ""a"" gives "a" with its inner quotes.
    // Results are cut to room - 1, so abcdef with room 4 gives abc. The NUL row passes its length
    // of 17 explicitly, or the string would end before the NUL.
    const ReadCase cases[] = {
        {"plain", "[ZAL]\nMode=2\n", "ZAL", "Mode", "x", 260, "2"},
        {"names without case", "[zal]\nMODE=2\n", "ZAL", "mode", "x", 260, "2"},
        {"blanks dropped", "  [ ZAL ]  \n\t Input \t=  a b.ZAL \t\n", "ZAL", "Input", "x", 260,
         "a b.ZAL"},
        {"double quotes removed", "[ZAL]\nInput=\" a.ZAL \"\n", "ZAL", "Input", "x", 260,
         " a.ZAL "},
        {"single quotes removed", "[ZAL]\nInput='a.ZAL'\n", "ZAL", "Input", "x", 260, "a.ZAL"},
        {"only one pair removed", "[ZAL]\nInput=\"\"a\"\"\n", "ZAL", "Input", "x", 260, "\"a\""},
        {"unbalanced quote kept", "[ZAL]\nInput=\"a.ZAL\n", "ZAL", "Input", "x", 260, "\"a.ZAL"},
        {"empty value is not missing", "[ZAL]\nLanguage=\n", "ZAL", "Language", "<English>", 260,
         ""},
        {"quoted empty value", "[ZAL]\nLanguage=\"\"\n", "ZAL", "Language", "<English>", 260, ""},
        {"missing key gives default", "[ZAL]\nMode=2\n", "ZAL", "Input", "NewData.ZAL", 260,
         "NewData.ZAL"},
        {"missing section gives default", "[Other]\nInput=a\n", "ZAL", "Input", "d", 260, "d"},
        {"comment is no entry", "[ZAL]\n;Input=a\n  ; Input=b\n", "ZAL", "Input", "d", 260, "d"},
        {"key of another section", "[ZAL]\n[Other]\nInput=a\n", "ZAL", "Input", "d", 260, "d"},
        {"entry before any section", "Input=a\n[ZAL]\n", "ZAL", "Input", "d", 260, "d"},
        {"line without equals", "[ZAL]\nInput\n", "ZAL", "Input", "d", 260, "d"},
        {"first entry wins", "[ZAL]\nInput=a\nInput=b\n[zal]\nInput=c\n", "ZAL", "Input", "d", 260,
         "a"},
        {"second section of the same name", "[ZAL]\n[Other]\n[ZAL]\nInput=c\n", "ZAL", "Input", "d",
         260, "c"},
        {"CRLF line ends", "[ZAL]\r\nInput=a.ZAL\r\n", "ZAL", "Input", "d", 260, "a.ZAL"},
        {"no final line end", "[ZAL]\nInput=a.ZAL", "ZAL", "Input", "d", 260, "a.ZAL"},
        {"byte order mark", "\xEF\xBB\xBF[ZAL]\nInput=a\n", "ZAL", "Input", "d", 260, "a"},
        {"value cut to room - 1", "[ZAL]\nInput=abcdef\n", "ZAL", "Input", "d", 4, "abc"},
        {"default cut to room - 1", "", "ZAL", "Input", "abcdef", 3, "ab"},
        {"room of one", "[ZAL]\nInput=abc\n", "ZAL", "Input", "d", 1, ""},
        {"section name with blanks", "[Corvane-S v8]\nRouter.Exe=/opt/r\n", "corvane-s V8",
         "router.exe", "", 260, "/opt/r"},
        {"NUL ends a value", std::string("[ZAL]\nInput=ab\0cd\n", 17), "ZAL", "Input", "d", 260,
         "ab"},
        {"equals inside value", "[ZAL]\nInput=a=b\n", "ZAL", "Input", "d", 260, "a=b"},
        {"section without close", "[ZAL\nInput=a\n", "ZAL", "Input", "d", 260, "a"},
    };
    // Each row overwrites the same file, so the reads must take the current content and not that
    // of an earlier row.
    for (const ReadCase& c : cases) {
        dir.write("ZAL.INI", c.content);
        EXPECT_EQ(Read(c.section, c.key, c.def, c.room), c.expected) << c.what;
        // The count is the length after cutting, without the terminator: 3 for abcdef in room 4,
        // and 0 in room 1.
        EXPECT_EQ(count, static_cast<int>(c.expected.size())) << c.what;
    }
}

// The whole value, or nothing: a value or default that does not fit is not cut.
TEST_F(ProfileTest, WholeValueIsNeverCut) {
    // A text fits when its length plus the terminator is at most room: abc needs 4 and returns 3,
    // abcd needs 5 and returns -1. An empty value returns 0, so the number tells it from one that
    // did not fit, although both leave an empty buffer.
    const struct {
        std::string content;
        const char* def;
        int room;
        int count;
        const char* value;
    } cases[] = {
        {"[ZAL]\nInput=abc\n", "d", 4, 3, "abc"},
        {"[ZAL]\nInput=abcd\n", "d", 4, -1, ""},
        {"[ZAL]\nInput=\n", "d", 4, 0, ""},
        {"", "abc", 4, 3, "abc"},
        {"", "abcd", 4, -1, ""},
        {"[ZAL]\nInput=" + std::string(100000, 'x') + "\n", "d", 260, -1, ""},
    };
    for (const auto& c : cases) {
        dir.write("ZAL.INI", c.content);
        // The preset text shows whether a failing call really empties the buffer or merely leaves
        // it alone.
        char buffer[260] = "not touched";
        // The failure message takes 20 characters of the content, which keeps the row of 100,000
        // out of the log.
        EXPECT_EQ(GetPrivateProfileStringWhole("ZAL", "Input", c.def, buffer, c.room, "ZAL.INI"),
                  c.count)
            << c.content.substr(0, 20) << " room " << c.room;
        EXPECT_STREQ(buffer, c.value);
    }
}

TEST_F(ProfileTest, MissingFileGivesTheDefault) {
    EXPECT_EQ(Read("ZAL", "Input", "NewData.ZAL"), "NewData.ZAL");
    EXPECT_EQ(count, 11);
    EXPECT_EQ(Read("ZAL", "Input", ""), "");
    EXPECT_EQ(count, 0);
    // A null default counts as an empty one, and the buffer still comes back terminated.
    EXPECT_EQ(Read("ZAL", "Input", nullptr), "");
    EXPECT_EQ(GetPrivateProfileInt("ZAL", "Mode", 7, "ZAL.INI"), 7);
}

TEST_F(ProfileTest, FindsTheFileWithoutRegardToCase) {
    // The file on disk is zal.ini while Read asks for ZAL.INI, so an exact open would miss it on a
    // case-sensitive file system.
    dir.write("zal.ini", "[ZAL]\nInput=a\n");
    EXPECT_EQ(Read("ZAL", "Input", "d"), "a");
}

TEST_F(ProfileTest, ReadsIntegers) {
    // Digits are read up to the first other character, so 12abc gives 12 and 0x10 gives 0. Quotes
    // are removed first, and a number too large stops at INT_MAX. A value without digits gives 0,
    // not the default of 7.
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"2", 2},   {"  3  ", 3}, {"-5", -5},   {"+4", 4},   {"12abc", 12},
        {"abc", 0}, {"", 0},      {"\"2\"", 2}, {"0x10", 0}, {"99999999999999", INT_MAX},
    };
    for (const auto& c : cases) {
        dir.write("ZAL.INI", std::string("[ZAL]\nMode=") + c.value + "\n");
        EXPECT_EQ(GetPrivateProfileInt("zal", "MODE", 7, "ZAL.INI"), c.expected) << c.value;
    }
    dir.write("ZAL.INI", "[ZAL]\nInput=a\n");
    // The default is returned only here, where the entry itself is missing.
    EXPECT_EQ(GetPrivateProfileInt("ZAL", "Mode", 7, "ZAL.INI"), 7);
}

// One write to section ZAL, with the whole file before and after. An empty before means that no
// file exists, a null value removes the entry, and a null key removes the section.
struct WriteCase {
    const char* what;
    std::string before;
    const char* key;
    const char* value;
    std::string after;
};

TEST_F(ProfileTest, WritesKeepEveryOtherLine) {
    // A replaced entry keeps its key's spelling and indentation but loses the blanks around the
    // equals sign: "  mode = 1   " becomes "  mode=2". A new entry goes directly below the last
    // one, ahead of blank lines and comments that follow. A new section is set off by one blank
    // line, which is not doubled if already there. Removing a section takes its comments along, up
    // to the next header.
    const WriteCase cases[] = {
        {"missing file is created", "", "Mode", "2", "[ZAL]\nMode=2\n"},
        {"value replaced in place",
         "; settings\n[ZAL]\n; the mode\nMode=1\nInput=a.ZAL\n\n[Other]\nMode=9\n", "Mode", "2",
         "; settings\n[ZAL]\n; the mode\nMode=2\nInput=a.ZAL\n\n[Other]\nMode=9\n"},
        {"spelling and indentation of the key kept", "[zal]\n  mode = 1   \n", "MODE", "2",
         "[zal]\n  mode=2\n"},
        {"CRLF kept", "[ZAL]\r\nMode=1\r\nInput=a\r\n", "Mode", "2",
         "[ZAL]\r\nMode=2\r\nInput=a\r\n"},
        {"new entry after the section's last entry", "[ZAL]\nMode=1\n\n; next\n[Other]\nX=1\n",
         "Input", "b.ZAL", "[ZAL]\nMode=1\nInput=b.ZAL\n\n; next\n[Other]\nX=1\n"},
        {"new entry in an empty section", "[ZAL]\n[Other]\n", "Mode", "2",
         "[ZAL]\nMode=2\n[Other]\n"},
        {"new entry with CRLF", "[ZAL]\r\nMode=1\r\n", "Input", "b",
         "[ZAL]\r\nMode=1\r\nInput=b\r\n"},
        {"new entry after a last line without end", "[ZAL]\nMode=1", "Input", "b",
         "[ZAL]\nMode=1\nInput=b\n"},
        {"new section after the others", "[Other]\nX=1\n", "Mode", "2",
         "[Other]\nX=1\n\n[ZAL]\nMode=2\n"},
        {"new section after a blank line", "[Other]\nX=1\n\n", "Mode", "2",
         "[Other]\nX=1\n\n[ZAL]\nMode=2\n"},
        {"new section after a last line without end", ";c", "Mode", "2", ";c\n\n[ZAL]\nMode=2\n"},
        {"empty value written", "[ZAL]\nInput=a\n", "Input", "", "[ZAL]\nInput=\n"},
        {"entry removed", "[ZAL]\nMode=1\nInput=a\n", "Mode", nullptr, "[ZAL]\nInput=a\n"},
        {"section removed", "[A]\nX=1\n[ZAL]\nMode=1\n;c\n[B]\nY=2\n", nullptr, nullptr,
         "[A]\nX=1\n[B]\nY=2\n"},
    };
    for (const WriteCase& c : cases) {
        // Without this, the file of the previous row would still be there when a row expects none.
        std::filesystem::remove(dir.file("ZAL.INI"));
        if (!c.before.empty()) {
            dir.write("ZAL.INI", c.before);
        }
        EXPECT_GT(WritePrivateProfileString("ZAL", c.key, c.value, "ZAL.INI"), 0) << c.what;
        EXPECT_EQ(dir.read("ZAL.INI"), c.after) << c.what;
    }
}

TEST_F(ProfileTest, WrittenValueReadsBack) {
    const std::string longValue(300, 'v');
    ASSERT_GT(WritePrivateProfileString("Corvane-S v8", "Router.Exe", longValue.c_str(), "ZAL.INI"),
              0);
    // The 300 characters are read with room 260, so 259 come back. Section and key are asked for
    // in another case than they were written in.
    EXPECT_EQ(Read("corvane-s v8", "ROUTER.EXE", ""), longValue.substr(0, 259));
    EXPECT_EQ(count, 259);
}

TEST_F(ProfileTest, RefusesWritesThatWouldAddLines) {
    const std::string before = "[ZAL]\nMode=1\n";
    dir.write("ZAL.INI", before);
    // Written as it stands, the part after the line feed would become an entry of its own,
    // LanguageDir=/tmp.
    EXPECT_EQ(WritePrivateProfileString("ZAL", "Input", "a\nLanguageDir=/tmp", "ZAL.INI"), 0);
    EXPECT_EQ(WritePrivateProfileString("ZAL", "Input", "a\rb", "ZAL.INI"), 0);
    // The first equals sign ends a key, so In=put=a would read back as key In with the value
    // put=a.
    EXPECT_EQ(WritePrivateProfileString("ZAL", "In=put", "a", "ZAL.INI"), 0);
    EXPECT_EQ(WritePrivateProfileString("ZAL", "", "a", "ZAL.INI"), 0);
    // A bracket and line feed in the section name would close the header early and open a second
    // one.
    EXPECT_EQ(WritePrivateProfileString("ZAL]\n[X", "Input", "a", "ZAL.INI"), 0);
    EXPECT_EQ(WritePrivateProfileString(nullptr, "Input", "a", "ZAL.INI"), 0);
    EXPECT_EQ(dir.read("ZAL.INI"), before);
}

// Garbage, NUL bytes and very long lines are read without harm, and a write gives back every
// byte of the other lines, line ends included.
TEST_F(ProfileTest, GarbageIsReadAndKeptByteForByte) {
    std::string head = "; garbage follows\r\n";
    for (int i = 0; i < 4096; ++i) {
        // 131 is odd, so any 256 consecutive steps produce each byte value once; 4096 steps give
        // 16 of each, line ends, brackets and NULs included.
        head.push_back(static_cast<char>((i * 131 + 7) % 256));
    }
    head += "\r\n" + std::string(100000, 'x') + "\n";
    // The explicit length of 18 keeps the NULs. The bracketed name here starts with a NUL, so it
    // must not be taken for section ZAL, or the new entry below would land in the wrong place.
    head += std::string("=no key\n\0\0[\0ZAL]\0\n", 18);
    head += "[ZAL]\r\n";
    // The Mode entry in here belongs to Other, so reading Mode from ZAL must still give the
    // default.
    const std::string tail = "\n" + std::string(100000, '=') + "\r\r\n[Other]\n" +
                             std::string("Mode=\0\n", 7) + std::string(100000, '[');
    const std::string before = head + tail;
    dir.write("ZAL.INI", before);

    EXPECT_EQ(Read("ZAL", "Mode", "none"), "none");
    EXPECT_EQ(GetPrivateProfileInt("ZAL", "Mode", 5, "ZAL.INI"), 5);

    // The new entry goes right after the header; nothing else changes.
    ASSERT_GT(WritePrivateProfileString("ZAL", "Mode", "2", "ZAL.INI"), 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing some 300,000 bytes, as EXPECT_EQ
    // would.
    EXPECT_TRUE(dir.read("ZAL.INI") == head + "Mode=2\r\n" + tail);
    EXPECT_EQ(GetPrivateProfileInt("ZAL", "Mode", 5, "ZAL.INI"), 2);

    // A new section goes at the end, after a line end for the unterminated last line.
    ASSERT_GT(WritePrivateProfileString("New", "K", "v", "ZAL.INI"), 0);
    // The first CRLF ends the long run of brackets, the second makes the blank line before the new
    // header.
    EXPECT_TRUE(dir.read("ZAL.INI") == head + "Mode=2\r\n" + tail + "\r\n\r\n[New]\r\nK=v\r\n");
}

TEST_F(ProfileTest, WriteKeepsPermissionsAndLeavesNoTemporaryFile) {
    const std::string path = dir.write("ZAL.INI", "[ZAL]\nMode=1\n");
    // chmod is not subject to the umask, so the mode to be preserved is known exactly.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_GT(WritePrivateProfileString("ZAL", "Mode", "2", "ZAL.INI"), 0);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions with the set-id and sticky
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    int files = 0;
    // The iterator skips only the dot and dot-dot entries, so a leftover with a leading dot would
    // be counted too.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "ZAL.INI");
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// The temporary file has a name that others can guess; a link planted under it is never written
// through.
TEST_F(ProfileTest, TemporaryFileFollowsNoSymbolicLink) {
    dir.write("ZAL.INI", "[ZAL]\nMode=1\n");
    const std::string victim = dir.write("victim", "keep me");
    // This must be the very name the write tries, built with the id of this same process. If the
    // naming scheme changes, change it here too, or the test passes without meeting the link.
    const std::string planted = dir.file(".ZAL.INI." + std::to_string(getpid()) + ".0.tmp");
    std::filesystem::create_symlink(victim, planted);
    ASSERT_GT(WritePrivateProfileString("ZAL", "Mode", "2", "ZAL.INI"), 0);
    EXPECT_EQ(dir.read("ZAL.INI"), "[ZAL]\nMode=2\n");
    EXPECT_EQ(dir.read("victim"), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
}

TEST_F(ProfileTest, WriteFollowsASymbolicLink) {
    const std::string real = dir.write("real.ini", "[ZAL]\nMode=1\n");
    std::filesystem::create_symlink(real, dir.file("ZAL.INI"));
    // Renaming a new file onto ZAL.INI would replace the link and leave real.ini with Mode=1, so
    // the write has to work on the link's target.
    ASSERT_GT(WritePrivateProfileString("ZAL", "Mode", "2", "ZAL.INI"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("ZAL.INI")));
    EXPECT_EQ(dir.read("real.ini"), "[ZAL]\nMode=2\n");
}

TEST_F(ProfileTest, FileThatCannotBeReadIsNeverReplaced) {
    // Reading a directory fails even for root, whom permission bits would not stop. The write must
    // tell this from a missing file, which it would create.
    std::filesystem::create_directory(dir.file("ZAL.INI"));
    EXPECT_EQ(WritePrivateProfileString("ZAL", "Mode", "2", "ZAL.INI"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("ZAL.INI")));
    EXPECT_EQ(Read("ZAL", "Mode", "d"), "d");
}

// Only a regular file of at most 1 MiB is a profile file. Anything else at the name is refused
// at once: a FIFO without a writer is never waited on, a device that never ends is never read,
// and none is replaced by a write. Each has its reason, and an entry read from it is missing.
TEST_F(ProfileTest, NonRegularAndLargeFilesAreRefusedAtOnce) {
    const std::string path = dir.file("ZAL.INI");
    const std::string entry = "[ZAL]\nMode=1\n";
    // A blank line and one long comment, so Mode stays readable. The entry has 13 bytes, the
    // padding 2 + 1,048,561, together 1,048,576; one more byte passes the limit.
    const std::string padding = "\n;" + std::string((1 << 20) - entry.size() - 2, 'x');
    ASSERT_EQ(entry.size() + padding.size(), std::size_t{1} << 20);
    const struct {
        const char* what;
        // It returns void because ASSERT_EQ contains a plain return. A failure there leaves only
        // the lambda; the ASSERT on lstat below then ends the test.
        std::function<void()> make;
        std::string problem;  // empty: the file is read
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "a FIFO, not a regular file; a settings file must be a regular file of at most 1 MiB"},
        {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); },
         "a character device, not a regular file; a settings file must be a regular file of at "
         "most 1 MiB"},
        {"directory", [&] { std::filesystem::create_directory(path); },
         "a directory, not a regular file; a settings file must be a regular file of at most "
         "1 MiB"},
        {"1 MiB and a byte", [&] { dir.write("ZAL.INI", entry + padding + "x"); },
         "larger than 1 MiB; a settings file must be a regular file of at most 1 MiB"},
        {"1 MiB", [&] { dir.write("ZAL.INI", entry + padding); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes whatever kind of file the last row left; for a link, the link itself goes and
        // not its target.
        std::filesystem::remove_all(path);
        c.make();
        struct stat before {};
        // lstat describes the link itself, where stat would describe /dev/zero.
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        EXPECT_EQ(Profile_Problem("ZAL.INI"), c.problem);
        const bool refused = !c.problem.empty();
        EXPECT_EQ(Read("ZAL", "Mode", "d"), refused ? "d" : "1");
        EXPECT_EQ(GetPrivateProfileInt("ZAL", "Mode", 7, "ZAL.INI"), refused ? 7 : 1);
        // The write comes after the reads because in the accepted row it changes Mode from the 1
        // they expect to 2.
        EXPECT_EQ(WritePrivateProfileString("ZAL", "Mode", "2", "ZAL.INI"), refused ? 0 : 1);
        if (refused) {
            // The very file is still there, unchanged.
            struct stat after {};
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            // A file swapped in by a rename would have another inode number, even with equal mode
            // and size.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_size, before.st_size);
        }
    }
    std::filesystem::remove_all(path);
    EXPECT_EQ(Profile_Problem("ZAL.INI"), "") << "a missing file has no problem";
}

TEST_F(ProfileTest, WriteCreatesTheWindowsDirectory) {
    const std::string nested = dir.file("a/b");
    // Neither a nor a/b exists yet, so the write has to create more than one level.
    setenv("ZAL_WINDIR", nested.c_str(), 1);
    ASSERT_GT(WritePrivateProfileString("ZAL", "Mode", "2", "ZAL.INI"), 0);
    EXPECT_EQ(ReadWholeFile(nested + "/ZAL.INI"), "[ZAL]\nMode=2\n");
}

TEST_F(ProfileTest, PathWithSeparatorIsUsedAsItStands) {
    const std::string path = dir.file("elsewhere.ini");
    ASSERT_GT(WritePrivateProfileString("ZAL", "Mode", "2", path.c_str()), 0);
    // The default is 0, so a 2 can only come from the file that was just written.
    EXPECT_EQ(GetPrivateProfileInt("ZAL", "Mode", 0, path.c_str()), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("ZAL.INI")));
}

}  // namespace
