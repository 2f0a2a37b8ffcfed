// The backup of a transfer file that a run applied: the file moves to its backup name only while
// it is the very file that the run read, unchanged since. A new delivery that took the name
// during the run stays where it is, for the next run; a file written to after the run read it is
// never backed up as applied.
#pragma once

#include "base/message_ids.h"
#include "platform/file_identity.h"

// Moves the transfer file at `inputPath` to its backup name when it is the file of `stamp` (taken
// from the run's open file before it read a byte) and unchanged since. `heldFd` is that open file
// while the run still holds it, else -1. An old backup is removed only once the file at the name
// is known to be the one to move. 0, or:
//  - msg::BackupAnotherFile: another file stands at the name now; it is left in place;
//  - msg::BackupInputChanged: the file read was written to since; it is left in place;
//  - msg::InputOpenFailed: the old backup could not be removed;
//  - msg::BackupRenameFailed: no file at the name, no backup name, or the system refused.
// With `error`, a failure that the system reported stores its error number there (else 0).
[[nodiscard]] MessageId Input_BackUpReadFile(const char* inputPath, int heldFd,
                                             const FileIdentity& stamp, int* error = nullptr);

// True for the failures whose text names the transfer file (Text_FormatString with the path).
bool Input_BackupFailureNamesPath(MessageId id);
