/*
 * Moves an applied transfer file to its backup name in guarded steps: build the name, compare the
 * file with the stamp, remove the old backup, then move. Each step returns at its first failure,
 * so the old backup is untouched until the comparison has passed. The outcome of the move is
 * translated to the same message ids that the comparison uses.
 */
#include "engine/input_backup.h"

#include <cerrno>
#include <cstring>

#include "base/sizes.h"
#include "platform/identity_rename.h"
#include "platform/shared_file.h"
#include "transfer/transfer_log.h"

namespace {

// What stands at the name, held against the stamp, before anything is touched.
MessageId CheckBeforeMove(const char* inputPath, int heldFd, const FileIdentity& stamp,
                          int& error) {
    FileIdentity atName;
    if (!File_Identify(inputPath, atName)) {
        error = errno;
        return msg::BackupRenameFailed;
    }
    // Identity is judged before change, so a new delivery at the name is reported as another file
    // and not as a change to the one read.
    if (!atName.sameFile(stamp)) {
        return msg::BackupAnotherFile;
    }
    FileIdentity now = atName;
    // With a held descriptor the change check looks at the open file itself; without one, what was
    // found at the name has to do.
    if (heldFd >= 0 && !File_IdentifyOpen(heldFd, now)) {
        error = errno;
        return msg::BackupRenameFailed;
    }
    return now.unchangedSince(stamp) ? msg::Success : msg::BackupInputChanged;
}

MessageId FromMove(IdentityMove outcome) {
    switch (outcome) {
        case IdentityMove::Moved:
            return msg::Success;
        case IdentityMove::AnotherFile:
            return msg::BackupAnotherFile;
        case IdentityMove::Changed:
        case IdentityMove::ChangedInMove:
            return msg::BackupInputChanged;
        // These share the general failure; only Failed also carries a system error number to the
        // caller.
        case IdentityMove::Missing:
        case IdentityMove::TargetTaken:
        case IdentityMove::Failed:
            break;
    }
    return msg::BackupRenameFailed;
}

}  // namespace

MessageId Input_BackUpReadFile(const char* inputPath, int heldFd, const FileIdentity& stamp,
                               int* error) {
    int ignored = 0;
    int& reason = error != nullptr ? *error : ignored;
    reason = 0;
    char backupPath[kPathRoom];
    // If both names were equal, removing the old backup would delete the input itself.
    if (!Backup_MakePath(inputPath, backupPath) || std::strcmp(backupPath, inputPath) == 0) {
        return msg::BackupRenameFailed;
    }
    if (stamp.device == 0 && stamp.inode == 0) {
        return msg::BackupRenameFailed;  // the run never read a file that it could move
    }
    if (const MessageId checked = CheckBeforeMove(inputPath, heldFd, stamp, reason);
        checked != msg::Success) {
        return checked;
    }
    if (SharedFile_Exists(backupPath) && !SharedFile_Delete(backupPath)) {
        return msg::InputOpenFailed;  // its text says that the old backup stays
    }
    // The stamp is passed on again because the file or its name can change between the check above
    // and the move.
    const IdentityMoveResult moved = heldFd >= 0
                                         ? File_MoveOpenFile(heldFd, inputPath, backupPath, stamp)
                                         : File_MoveIfIdentity(inputPath, backupPath, stamp);
    if (moved.outcome == IdentityMove::Failed) {
        reason = moved.error;
    }
    return FromMove(moved.outcome);
}

bool Input_BackupFailureNamesPath(MessageId id) {
    return id == msg::BackupAnotherFile || id == msg::BackupInputChanged;
}
