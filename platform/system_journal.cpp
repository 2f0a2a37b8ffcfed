/*
 * Encodes a journal entry as one datagram, sends it over a Unix socket without waiting, and tells
 * from $JOURNAL_STREAM whether standard error leads to the journal. Journal_Encode adds the fields
 * through AppendField, which picks the form each value needs. Send names the address on each call
 * instead of connecting, so a journal that appears later can still be reached through the same
 * object.
 */
#include "platform/system_journal.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// A value with a line break is preceded by its length, so a line inside it that looks like
// "KEY=value" stays part of the value.
void AppendField(std::string& out, std::string_view key, std::string_view value) {
    if (value.empty()) {
        return;
    }
    out += key;
    if (value.find('\n') == std::string_view::npos) {
        out += '=';
        out += value;
    } else {
        out += '\n';
        std::uint64_t length = value.size();
        // Shifting writes the low byte first on any host: a length of 300 (0x12c) becomes 2c 01
        // and six zero bytes.
        for (int i = 0; i < 8; ++i) {
            out += static_cast<char>(length & 0xff);
            length >>= 8;
        }
        out += value;
    }
    out += '\n';
}

// A whole decimal number that fits 64 bits, ending at `end`; false for anything else.
bool NumberOf(std::string_view text, std::uint64_t& value) {
    // UINT64_MAX has 20 digits, so anything longer is refused at once.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, which would wrap. After 1844674407370955161 a final 5 gives
        // UINT64_MAX and passes; a 6 lowers the bound by one and is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

std::string Journal_MessageId(std::uint32_t messageNumber) {
    std::string id(kJournalMessageIdNamespace);
    const std::uint32_t tail =
        static_cast<std::uint32_t>(std::strtoul(id.substr(24).c_str(), nullptr, 16)) ^
        messageNumber;
    // Eight digits and the ending zero; the padding in %08x keeps the id at 32 characters when the
    // tail starts with zeros.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", tail);
    return id.substr(0, 24) + text;
}

std::string Journal_Encode(const JournalEntry& entry) {
    std::string out;
    out.reserve(entry.message.size() + entry.file.size() + 160);
    AppendField(out, "MESSAGE", entry.message);
    AppendField(out, "PRIORITY", std::to_string(static_cast<int>(entry.priority)));
    if (entry.messageNumber != 0) {
        AppendField(out, "MESSAGE_ID", Journal_MessageId(entry.messageNumber));
        AppendField(out, "ZAL_MESSAGE", std::to_string(entry.messageNumber));
    }
    AppendField(out, "ZAL_FILE", entry.file);
    if (entry.line != 0) {
        AppendField(out, "ZAL_LINE", std::to_string(entry.line));
    }
    AppendField(out, "ZAL_RUN", entry.run);
    AppendField(out, "SYSLOG_IDENTIFIER", entry.identifier);
    return out;
}

bool Journal_IsStreamOf(const char* journalStream, int fd) {
    if (journalStream == nullptr) {
        return false;
    }
    const std::string_view text(journalStream);
    const std::size_t colon = text.find(':');
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // A second colon fails too, because it falls into the inode part, where only digits are
    // accepted.
    if (colon == std::string_view::npos || !NumberOf(text.substr(0, colon), device) ||
        !NumberOf(text.substr(colon + 1), inode)) {
        return false;
    }
    struct stat status;
    // Both numbers must match, since an inode number is unique only within its device.
    return fstat(fd, &status) == 0 && static_cast<std::uint64_t>(status.st_dev) == device &&
           static_cast<std::uint64_t>(status.st_ino) == inode;
}

bool Journal_StderrIsJournal() {
    return Journal_IsStreamOf(std::getenv("JOURNAL_STREAM"), STDERR_FILENO);
}

SystemJournal::SystemJournal(std::string socketPath) : socketPath_(std::move(socketPath)) {
    // A failure is not reported here: the descriptor is then negative and each Send returns false.
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

SystemJournal::~SystemJournal() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool SystemJournal::Send(const JournalEntry& entry) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its ending zero, which the copy below includes; a longer one is
    // refused, not cut.
    if (fd_ < 0 || socketPath_.empty() || socketPath_.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    const std::string datagram = Journal_Encode(entry);
    // MSG_DONTWAIT makes a full socket an error instead of a wait, and MSG_NOSIGNAL keeps a broken
    // connection from raising SIGPIPE.
    const ssize_t sent = sendto(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent == static_cast<ssize_t>(datagram.size());
}
