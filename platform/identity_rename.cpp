#include "platform/identity_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/file_identity_stat.h"

// How the move works, and the one window that remains.
//
// 1. lstat(from): it must be the expected file, unchanged. Otherwise nothing happens.
// 2. link(from, to): a second name for what stands at `from`; EEXIST keeps a file at `to`.
// 3. lstat(to): if another file took `from` between 1 and 2, `to` names that file: the extra
//    name is taken away again (the file keeps its name `from`) and the move is refused.
// 4. rename(from, hidden name) with RENAME_NOREPLACE takes whatever stands at `from` now out of
//    the way in one step; lstat(hidden) tells whether it is the expected file. If so, the hidden
//    name is removed and the move is done. If not (a file arrived between 3 and 4), it is renamed
//    back to `from` and the name `to` is given up again.
//
// So a file that is not the expected one is never removed or replaced. The remaining window lies
// in step 4: for the few microseconds between the two renames the name `from` is empty, and a file
// that a writer puts there in that instant keeps the name; the file taken aside then stays under
// its hidden name, which the result tells (displacedTo). A file that replaced the expected one at
// `from` between 3 and 4 is put back; the expected file then has the name `to`, so that is a move.
// Writes into the file itself between 1 and the end are found afterwards by size and modification
// time (ChangedInMove); linking and renaming move the change time, so that is not compared then.
//
// Where the file system has no hard links, or refuses one to a file of another account
// (protected_hardlinks), step 2 to 4 become rename(from, to) with RENAME_NOREPLACE, checked at
// `to` and renamed back when it is not the expected file; the file at `to` is then briefly the
// wrong one.

namespace {

std::atomic<unsigned> hiddenCounter{0};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string HiddenNameBeside(const std::string& path) {
    return FolderOf(path) + "/.zal-moving-" + std::to_string(getpid()) + "-" +
           std::to_string(hiddenCounter.fetch_add(1)) + ".tmp";
}

enum class Look { Absent, Expected, ExpectedChanged, Other, Failed };

// What stands at `path`. `strict`: size, modification time and change time must equal
// `expected`; otherwise size and modification time.
Look LookAt(const std::string& path, const FileIdentity& expected, bool strict, int& error) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        error = errno;
        return errno == ENOENT ? Look::Absent : Look::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        return Look::Other;
    }
    FileIdentity found;
    File_IdentityFromStat(info, found);
    if (!found.sameFile(expected)) {
        return Look::Other;
    }
    const bool unchanged =
        strict ? found.unchangedSince(expected) : found.contentUnchangedSince(expected);
    return unchanged ? Look::Expected : Look::ExpectedChanged;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

IdentityMoveResult Result(IdentityMove outcome, int error = 0) {
    IdentityMoveResult result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

// The file has no second name: rename it, look at what was renamed, and rename it back when it
// is not the expected file.
template <typename Before>
IdentityMoveResult MoveByRename(const std::string& from, const std::string& to,
                                const FileIdentity& expected, const Before& before) {
    before(MoveStep::TakeAside);
    if (!RenameNoReplace(from, to)) {
        const int error = errno;
        if (error == EEXIST) {
            return Result(IdentityMove::TargetTaken);
        }
        return Result(error == ENOENT ? IdentityMove::Missing : IdentityMove::Failed, error);
    }
    int error = 0;
    const Look moved = LookAt(to, expected, false, error);
    if (moved == Look::Expected) {
        return Result(IdentityMove::Moved);
    }
    if (moved == Look::ExpectedChanged) {
        return Result(IdentityMove::ChangedInMove);
    }
    IdentityMoveResult result = Result(IdentityMove::AnotherFile);
    before(MoveStep::PutBack);
    if (!RenameNoReplace(to, from)) {
        result.displacedTo = to;
    }
    return result;
}

}  // namespace

IdentityMoveResult File_MoveIfIdentity(const std::string& from, const std::string& to,
                                       const FileIdentity& expected, MoveObserver* observer) {
    const auto before = [observer](MoveStep step) {
        if (observer != nullptr) {
            observer->before(step);
        }
    };
    int error = 0;
    switch (LookAt(from, expected, true, error)) {
        case Look::Absent:
            return Result(IdentityMove::Missing);
        case Look::Other:
            return Result(IdentityMove::AnotherFile);
        case Look::ExpectedChanged:
            return Result(IdentityMove::Changed);
        case Look::Failed:
            return Result(IdentityMove::Failed, error);
        case Look::Expected:
            break;
    }

    before(MoveStep::Link);
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
        error = errno;
        switch (error) {
            case EEXIST:
                return Result(IdentityMove::TargetTaken);
            case ENOENT:  // `from` went away after it was looked at, or `to`'s folder is not there
                if (LookAt(from, expected, true, error) == Look::Absent) {
                    return Result(IdentityMove::Missing);
                }
                return Result(IdentityMove::Failed, ENOENT);
            case EPERM:  // no hard links here, or not to another account's file
            case EOPNOTSUPP:
            case EMLINK:
                return MoveByRename(from, to, expected, before);
            default:
                return Result(IdentityMove::Failed, error);
        }
    }

    // `to` names what stood at `from` when it was linked.
    const Look linked = LookAt(to, expected, false, error);
    if (linked != Look::Expected && linked != Look::ExpectedChanged) {
        // Another file took `from` before the link: `to` is its second name. It is given up
        // only while `from` still names the same file, so that the file keeps a name.
        struct stat atTo {};
        struct stat atFrom {};
        if (lstat(to.c_str(), &atTo) == 0 && lstat(from.c_str(), &atFrom) == 0 &&
            atTo.st_dev == atFrom.st_dev && atTo.st_ino == atFrom.st_ino) {
            unlink(to.c_str());
            return Result(IdentityMove::AnotherFile);
        }
        IdentityMoveResult result = Result(IdentityMove::AnotherFile);
        before(MoveStep::PutBack);
        if (!RenameNoReplace(to, from)) {
            result.displacedTo = to;
        }
        return result;
    }

    // Take whatever stands at `from` now aside, in one step, and look at it.
    const std::string hidden = HiddenNameBeside(from);
    before(MoveStep::TakeAside);
    if (!RenameNoReplace(from, hidden)) {
        error = errno;
        if (error == ENOENT) {
            // Someone else took the name away: the expected file stands at `to` and not at `from`.
            return Result(LookAt(to, expected, false, error) == Look::Expected
                              ? IdentityMove::Moved
                              : IdentityMove::ChangedInMove);
        }
        unlink(to.c_str());  // the file keeps its old name
        return Result(IdentityMove::Failed, error);
    }
    const Look aside = LookAt(hidden, expected, false, error);
    if (aside == Look::Expected || aside == Look::ExpectedChanged) {
        unlink(hidden.c_str());
        const Look done = LookAt(to, expected, false, error);
        return Result(done == Look::Expected ? IdentityMove::Moved : IdentityMove::ChangedInMove);
    }
    // A file arrived at `from` after the link, replacing the expected one there: it goes back.
    // The expected file keeps the name `to`, which may now be its only one, so the move stands.
    IdentityMoveResult result =
        Result(LookAt(to, expected, false, error) == Look::Expected ? IdentityMove::Moved
                                                                    : IdentityMove::ChangedInMove);
    before(MoveStep::PutBack);
    if (!RenameNoReplace(hidden, from)) {
        result.displacedTo = hidden;
    }
    return result;
}

IdentityMoveResult File_MoveOpenFile(int fd, const std::string& from, const std::string& to,
                                     const FileIdentity& stamp, MoveObserver* observer) {
    FileIdentity held;
    if (!File_IdentifyOpen(fd, held)) {
        return Result(IdentityMove::Failed, errno);
    }
    if (!held.sameFile(stamp)) {
        return Result(IdentityMove::AnotherFile);
    }
    // Whether it changed is asked of the file at the name: a file that is no longer there has a
    // new change time for that alone, and is told as another file standing at the name.
    return File_MoveIfIdentity(from, to, stamp, observer);
}

const char* IdentityMove_Name(IdentityMove outcome) {
    switch (outcome) {
        case IdentityMove::Moved:
            return "moved";
        case IdentityMove::Missing:
            return "missing";
        case IdentityMove::AnotherFile:
            return "another file";
        case IdentityMove::Changed:
            return "changed";
        case IdentityMove::TargetTaken:
            return "target taken";
        case IdentityMove::Failed:
            return "failed";
        case IdentityMove::ChangedInMove:
            return "changed in move";
    }
    return "?";
}
