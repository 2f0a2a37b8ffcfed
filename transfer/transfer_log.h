// The transfer log beside the transfer file, and the backup of the transfer file.
//
// The log is a text file of CR LF lines of two kinds: a note line ("&", a blank, the text) and a
// copied line (a transfer-file line exactly as read). Each append opens the log with exclusive
// sharing, writes at its end and closes it again, so no handle is held between entries. Read as a
// transfer file, the log yields as data lines exactly the lines it copied.
#pragma once

#include <cstddef>
#include <string_view>

#include "settings/message_ids.h"
#include "transfer/transfer_run.h"

// A note line holds at most this many characters of its text ("&", blank, text, CR LF and NUL
// fill 256 bytes); a longer text is cut at its end. Copied lines are written whole.
constexpr std::size_t kLogNoteChars = 251;

// The log path of a transfer file: its directory and base name with the extension ".LOG".
// `logPath` receives kPathRoom bytes. False, and an empty logPath, when `inputPath` is empty or
// the derived path would not fit (a shortened path would name another file).
bool Log_MakePath(const char* inputPath, char* logPath);

// The backup path: the extension "BAK" instead of the transfer file's. Same rules as the log.
bool Backup_MakePath(const char* inputPath, char* backupPath);

// Creates the log, or empties an existing one, and gives it the permission bits `mode` (the
// transfer file's, because the log copies its lines). 0, 5460 when it cannot be created, 5462
// when it cannot be closed.
MessageId Log_Create(const char* logPath, unsigned mode);

// Appends the note line of `entry` (if not empty), then the copied `line` (if not empty), to an
// existing log. 0, 5461 when the log cannot be opened (nothing is created), 5464 when seeking or
// writing fails, 5462 when closing fails.
MessageId Log_AppendEntry(const char* logPath, const char* entry, std::string_view line);

// Appends the note line of `text` (if not empty); results as Log_AppendEntry.
MessageId Log_AppendNote(const char* logPath, const char* text);

// Moves the transfer file to its backup name, deleting an old backup first. 0, 5452 when the
// old backup cannot be deleted (the transfer file is not touched), 5451 when the rename fails.
MessageId Input_Backup(const char* inputPath);
