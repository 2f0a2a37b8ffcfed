// The transfer log beside the transfer file, and the backup of the transfer file.
//
// The log is a text file of CR LF lines of two kinds: a note line ("&", a blank, the text) and a
// copied line (a transfer-file line exactly as read). Each append opens the log with exclusive
// sharing, writes at its end and closes it again, so no handle is held between entries. Read as a
// transfer file, the log yields as data lines exactly the lines it copied.
//
// The log is the transfer file's kind of text: a log of a UTF-8 transfer file begins with the
// byte-order mark when the transfer file did, and its note lines are UTF-8, while every copied
// line keeps the bytes that the transfer file had. The log is only ever a regular file reached
// without a symbolic link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/message_ids.h"
#include "base/sizes.h"
#include "platform/cp1252.h"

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

// Creates the log, or empties an existing one, gives the open file the bits Log_ModeFor(inputMode)
// and, with `byteOrderMark`, writes the UTF-8 byte-order mark. 0; msg::LogCreateFailed when it
// cannot be created, also when a symbolic link, a directory or anything else but a regular file
// stands at `logPath` (that is left as it was); msg::LogWriteFailed when the mark cannot be
// written; msg::LogCloseFailed when it cannot be closed.
[[nodiscard]] MessageId Log_Create(const char* logPath, unsigned inputMode,
                                   bool byteOrderMark = false);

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

// Appends the note line of `text` (if not empty); results as Log_AppendEntry.
[[nodiscard]] MessageId Log_AppendNote(const char* logPath, const char* text,
                                       TextEncoding notes = TextEncoding::Windows1252,
                                       std::uint64_t* logEnd = nullptr);

// Cuts an existing log back to `size` bytes, the size it had after the last line that a resumed
// run has done, so that the entries written after it are not there twice. 0;
// msg::LogOpenFailed as Log_AppendEntry; msg::LogWriteFailed when the log is shorter than `size`
// (it lacks entries of done lines) or cannot be cut; msg::LogCloseFailed.
[[nodiscard]] MessageId Log_Truncate(const char* logPath, std::uint64_t size);

// For tests of a full disk: from now on an append to a log writes only up to `size` bytes of
// the log and then fails as a write on a full file system does (msg::LogWriteFailed, the piece
// that fitted stays written). 0 lifts the limit. Not for use outside tests.
void Log_SetSizeLimitForTesting(std::uint64_t size);

// Moves the transfer file to its backup name, deleting an old backup first. 0, msg::InputOpenFailed
// when the old backup cannot be deleted (the transfer file is not touched), msg::BackupRenameFailed
// when the rename fails. No symbolic link is followed: an old backup that is a link is removed as
// the link, and the rename moves the name itself and never replaces anything.
[[nodiscard]] MessageId Input_Backup(const char* inputPath);
