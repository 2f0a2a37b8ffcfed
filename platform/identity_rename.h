// Moving a file to another name only while it is the very file that the caller means: the one it
// holds open or recorded, not rewritten since. A plain rename goes by name and moves whatever
// stands there now, also a new delivery that took the name a moment ago.
#pragma once

#include <string>

#include "platform/file_identity.h"

enum class IdentityMove {
    Moved,          // the expected file stands at `to` and no longer at `from`
    Missing,        // nothing stands at `from`: nothing was moved
    AnotherFile,    // another file (or a symbolic link) stands at `from`: it was left there
    Changed,        // the expected file stands at `from`, but its size, modification time or
                    // change time moved since the stamp: nothing was moved
    TargetTaken,    // something already stands at `to`: nothing was moved, nothing replaced
    Failed,         // the system refused a step (`error`): nothing was moved
    ChangedInMove,  // moved, but the file was written to while it was being moved: `to` holds a
                    // content that may differ from the one stamped
};

struct IdentityMoveResult {
    IdentityMove outcome = IdentityMove::Failed;
    int error = 0;  // the errno of a failed step (Failed), else 0
    // Where another file that arrived at `from` during the move was left, when it could not be
    // put back because yet another file had taken the name meanwhile; empty otherwise. Nothing is
    // ever deleted that is not the expected file.
    std::string displacedTo;
};

// The steps of a move, in order. A MoveObserver is told before each, so that a test can act on
// the file system at that very point, as another program might.
enum class MoveStep {
    Link,       // `to` is about to become a second name of what stands at `from`
    TakeAside,  // what stands at `from` is about to be renamed to a hidden name beside it (where
                // it may not be linked: to `to`)
    PutBack,    // another file, taken aside or found at `to`, is about to be renamed back to
                // `from`
};

class MoveObserver {
  public:
    virtual ~MoveObserver() = default;
    virtual void before(MoveStep step) = 0;
};

// Moves the file at `from` to `to` (same file system) when it is `expected`: the same device and
// inode, and the same size, modification time and change time. Never replaces a file at `to`, and
// never moves or removes a file at `from` that is not the expected one, also when one takes the
// name while the move runs.
IdentityMoveResult File_MoveIfIdentity(const std::string& from, const std::string& to,
                                       const FileIdentity& expected,
                                       MoveObserver* observer = nullptr);

// The same for the file held open as `fd`: moved when `from` names it and it has not changed
// since `stamp` (taken from the same descriptor, e.g. when it was read).
IdentityMoveResult File_MoveOpenFile(int fd, const std::string& from, const std::string& to,
                                     const FileIdentity& stamp, MoveObserver* observer = nullptr);

// The outcome's name, for logs and test messages ("moved", "another file", ...).
const char* IdentityMove_Name(IdentityMove outcome);
