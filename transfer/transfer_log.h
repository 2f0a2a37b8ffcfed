// The transfer log beside the transfer file, and the backup of the transfer file.
//
// The log is a text file of CR LF lines of two kinds: a note line ("&", a blank, the text) and a
// copied line (a transfer-file line exactly as read). Each append opens the log, writes at its end
// and closes it again, so no handle is held between entries. An open excludes other writers, never
// readers: `tail -f` or `less` on the log never stops a run. Every open checks that the name still
// leads to the run's own log (device and inode), and a log with a second name (a hard link) is
// never written, emptied or chmod'ed. Read as a transfer file, the log yields as data lines
// exactly the lines it copied.
//
// The log is the transfer file's kind of text: a log of a UTF-8 transfer file begins with the
// byte-order mark when the transfer file did, and its note lines are UTF-8, while every copied
// line keeps the bytes that the transfer file had. The log is only ever a regular file reached
// without a symbolic link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/message_ids.h"
#include "base/sizes.h"
#include "platform/cp1252.h"
#include "platform/file_system.h"
#include "platform/folder_file.h"

// A note line holds at most this many characters of its text ("&", blank, text, CR LF and NUL
// fill 256 bytes); a longer text is cut at its end. Copied lines are written whole.
constexpr std::size_t kLogNoteChars = 251;

// The log path of a transfer file: its directory and base name with the extension ".LOG".
// `logPath` receives kPathRoom bytes. False, and an empty logPath, when `inputPath` is empty or
// the derived path would not fit (a shortened path would name another file).
bool Log_MakePath(const char* inputPath, char* logPath);

// The backup path: the extension "BAK" instead of the transfer file's. Same rules as the log.
bool Backup_MakePath(const char* inputPath, char* backupPath);

// The permission bits of the log of a transfer file with the bits `inputMode`: the log copies
// its lines, passwords included, so it is readable by no one who cannot read the transfer file.
// Never executable, never writable by group or others, and nothing that the umask removes.
unsigned Log_ModeFor(unsigned inputMode);

// The log of one run: its path, the file steps it goes through, and which file it is. The first
// open (Log_Create, or the first append or cut of a resumed run's log) fixes the file; every later
// open refuses another file at the name. The latest failure is kept for the operator's text.
struct LogFile {
    const char* path = nullptr;                           // not owned; must outlive the object
    FileSystem* fileSystem = nullptr;                     // null: FileSystem_Real()
    FileKey key;                                          // the run's log, once opened
    FolderOpenFailure failure = FolderOpenFailure::None;  // of the latest failed open
    int error = 0;       // the system's error number of the latest failure
    std::string holder;  // failure Held: "pid program" of the other writer, where /proc tells

    LogFile() = default;
    explicit LogFile(const char* logPath, FileSystem* files = nullptr)
        : path(logPath), fileSystem(files) {}
    FileSystem& files() const { return fileSystem != nullptr ? *fileSystem : FileSystem_Real(); }
};

// The calls below with a LogFile; those with a path work on a LogFile of their own with the real
// file system, so each of them checks only that the name is no link and has no second name.

// Creates the log, or empties an existing one, gives the open file the bits Log_ModeFor(inputMode)
// and, with `byteOrderMark`, writes the UTF-8 byte-order mark. 0; msg::LogCreateFailed when it
// cannot be created, also when a symbolic link, a directory or anything else but a regular file
// stands at `logPath` (that is left as it was); msg::LogWriteFailed when the mark cannot be
// written; msg::LogCloseFailed when it cannot be closed.
// A log with a second name is refused (LogCreateFailed) and left as it was.
[[nodiscard]] MessageId Log_Create(const char* logPath, unsigned inputMode,
                                   bool byteOrderMark = false);
[[nodiscard]] MessageId Log_Create(LogFile& log, unsigned inputMode, bool byteOrderMark = false);

// Appends the note line of `entry` (if not empty), then the copied `line` (if not empty), to an
// existing log. `entry` is Windows-1252 and is written in `notes`; `line` is written as its bytes
// are. 0, msg::LogOpenFailed when the log cannot be opened (nothing is created; also when it is not
// a regular file or is a symbolic link), msg::LogWriteFailed when seeking or writing fails,
// msg::LogCloseFailed when closing fails.
// With `logEnd`, the log's size after the append is stored there on success.
[[nodiscard]] MessageId Log_AppendEntry(const char* logPath, const char* entry,
                                        std::string_view line,
                                        TextEncoding notes = TextEncoding::Windows1252,
                                        std::uint64_t* logEnd = nullptr);
[[nodiscard]] MessageId Log_AppendEntry(LogFile& log, const char* entry, std::string_view line,
                                        TextEncoding notes = TextEncoding::Windows1252,
                                        std::uint64_t* logEnd = nullptr);

// Appends the note line of `text` (if not empty); results as Log_AppendEntry.
[[nodiscard]] MessageId Log_AppendNote(const char* logPath, const char* text,
                                       TextEncoding notes = TextEncoding::Windows1252,
                                       std::uint64_t* logEnd = nullptr);
[[nodiscard]] MessageId Log_AppendNote(LogFile& log, const char* text,
                                       TextEncoding notes = TextEncoding::Windows1252,
                                       std::uint64_t* logEnd = nullptr);

// Cuts an existing log back to `size` bytes, the size it had after the last line that a resumed
// run has done, so that the entries written after it are not there twice. 0;
// msg::LogOpenFailed as Log_AppendEntry; msg::LogWriteFailed when the log is shorter than `size`
// (it lacks entries of done lines) or cannot be cut; msg::LogCloseFailed.
[[nodiscard]] MessageId Log_Truncate(const char* logPath, std::uint64_t size);
[[nodiscard]] MessageId Log_Truncate(LogFile& log, std::uint64_t size);

// Brings the log's entries to the disk (fdatasync), so that a journal entry that counts them is
// never on the disk ahead of them. Call it once before each journal commit that counts new
// entries (a group's commit), not per entry. 0, msg::LogOpenFailed, or msg::LogWriteFailed when
// the data cannot be synced.
[[nodiscard]] MessageId Log_Sync(LogFile& log);

// Moves the transfer file to its backup name, deleting an old backup first. 0, msg::InputOpenFailed
// when the old backup cannot be deleted (the transfer file is not touched), msg::BackupRenameFailed
// when the rename fails. No symbolic link is followed: an old backup that is a link is removed as
// the link, and the rename moves the name itself and never replaces anything.
// With `error`, a failure stores the system's error number there (0 when the system gave none).
[[nodiscard]] MessageId Input_Backup(const char* inputPath, FileSystem& files = FileSystem_Real(),
                                     int* error = nullptr);
