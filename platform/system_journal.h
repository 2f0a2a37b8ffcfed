// Structured entries for the system journal, in its native protocol: one datagram per entry to
// the journal's socket, each field "KEY=VALUE\n", or, for a value that holds a line break, "KEY\n"
// followed by the value's length (64 bits, little-endian), the value and "\n".
#pragma once

#include <cstdint>
#include <string>

// The journal's (and syslog's) priorities that the programs use.
enum class JournalPriority : int { Error = 3, Warning = 4, Notice = 5, Info = 6 };

struct JournalEntry {
    std::string message;                               // MESSAGE, the text the operator reads
    std::uint32_t messageNumber = 0;                   // ZAL_MESSAGE and MESSAGE_ID; 0 for neither
    JournalPriority priority = JournalPriority::Info;  // PRIORITY
    std::string file;        // ZAL_FILE, the transfer file; empty for none
    std::uint64_t line = 0;  // ZAL_LINE, its line; 0 for none
    std::string run;         // ZAL_RUN, the run's id; empty for none
    std::string identifier;  // SYSLOG_IDENTIFIER, the program; empty for none
};

// The MESSAGE_ID of a message number, 32 lower-case hexadecimal digits: the fixed namespace
// kJournalMessageIdNamespace with its last 32 bits exclusive-or'ed with the number, so that one
// number always has the same id (5460 gives 5c1e3a7f92d44b68a0f3d71e8c261554).
constexpr const char* kJournalMessageIdNamespace = "5c1e3a7f92d44b68a0f3d71e8c260000";
std::string Journal_MessageId(std::uint32_t messageNumber);

// The datagram of `entry`. Empty fields are left out.
std::string Journal_Encode(const JournalEntry& entry);

// True when `journalStream` (as $JOURNAL_STREAM spells it, "device:inode") names the file that
// `fd` is open on: the service manager connected that descriptor to the journal.
bool Journal_IsStreamOf(const char* journalStream, int fd);
// Journal_IsStreamOf($JOURNAL_STREAM, standard error): messages belong in the journal.
bool Journal_StderrIsJournal();

class SystemJournal {
  public:
    static constexpr const char* kSocketPath = "/run/systemd/journal/socket";

    explicit SystemJournal(std::string socketPath = kSocketPath);
    ~SystemJournal();
    SystemJournal(const SystemJournal&) = delete;
    SystemJournal& operator=(const SystemJournal&) = delete;

    // Sends the entry; false when the journal could not take it (no journal, an entry larger
    // than a datagram may be, a full socket), and then the caller writes the message to
    // standard error as it would outside the journal.
    bool Send(const JournalEntry& entry);

  private:
    std::string socketPath_;
    int fd_ = -1;
};
