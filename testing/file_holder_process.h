// A child process that keeps a file open, for tests of exclusive sharing: "another program has
// the file open". The constructor returns once the child holds the file; the destructor ends the
// child and waits for it.
#pragma once

#include <sys/types.h>

#include <string>

class FileHolderProcess {
  public:
    // `openFlags` as for open(2), e.g. O_RDONLY, O_WRONLY or O_RDONLY | O_DIRECTORY. With an
    // `account`, the child takes on that account (and its group) before it opens the file: a
    // holder that the test's user cannot see into without privileges (needs root).
    FileHolderProcess(const std::string& path, int openFlags, int account = -1);
    ~FileHolderProcess();
    FileHolderProcess(const FileHolderProcess&) = delete;
    FileHolderProcess& operator=(const FileHolderProcess&) = delete;

    // True when the child opened the file and holds it now.
    bool holding() const { return holding_; }

  private:
    pid_t child_ = -1;
    int release_ = -1;  // write end of the pipe whose closing lets the child go
    bool holding_ = false;
};
