// Wakes automatic mode when a file in one folder is closed after writing, or moved into it
// (inotify: IN_CLOSE_WRITE, IN_MOVED_TO), so that a finished transfer file is taken at once
// instead of at the next poll. Where the system has no inotify, or the folder cannot be watched,
// the watch stays idle and the caller polls on its interval alone; what does the deciding is
// always the caller's check of the file, never an event.
#pragma once

#include <chrono>
#include <string>

class DirectoryWatch {
  public:
    // Sets up inotify; available() tells whether that worked.
    DirectoryWatch();
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Watches the folder of the file at `filePath` for that file, instead of what was watched so
    // far; nothing changes when it is watched already. False when the folder cannot be watched
    // (failure() says why); the watch is then idle until a later follow() succeeds.
    bool follow(const std::string& filePath);
    // The folder that follow() asked for last, watched or not.
    const std::string& folder() const { return wantedFolder_; }

    // inotify could be had.
    bool available() const { return fd_ >= 0; }
    // A descriptor that becomes readable when events are pending (for poll or a socket
    // notifier); -1 when inotify is not available.
    int fd() const { return fd_; }

    // Reads the pending events without waiting. True when one of them was about the followed
    // file, or when events were lost and any of them might have been. A folder that went away is
    // no longer watched: the next follow() sets the watch up again.
    bool consume();

    // Waits until events are pending or `timeout` has passed; true when events are pending.
    // Without inotify it waits out the timeout.
    bool waitFor(std::chrono::milliseconds timeout) const;

    // The latest failure to set up inotify or the folder's watch, as "call: reason"; empty when
    // none.
    const std::string& failure() const { return failure_; }

  private:
    int fd_ = -1;
    int watchDescriptor_ = -1;
    std::string folder_;        // the folder of watchDescriptor_
    std::string wantedFolder_;  // the folder of the followed file
    std::string name_;          // the followed file's name
    std::string failure_;
};
