// Where the supervisor's password comes from: a prompt without echo on the terminal, or a file
// that only its owner can read. The password is never echoed, logged or kept longer than the check.
#pragma once

#include <string>

struct PasswordResult {
    bool ok = false;
    std::string password;  // as given (UTF-8); only when ok
    std::string problem;   // why there is no password, for the operator; only when !ok
};

// Reads the first line of the file (without its line end). Refused: a symbolic link, anything but
// a regular file (a FIFO is refused at once, never waited on), a file of another user than the
// one running the command or root, and a file that its group or others can read or write.
PasswordResult PasswordSource_ReadFile(const std::string& path);

// Asks on the terminal with echo off. `promptUtf8` is shown on stderr. Refused when stdin is not a
// terminal, and when SIGINT or SIGTERM arrives while it waits.
PasswordResult PasswordSource_Prompt(const std::string& promptUtf8);

// Overwrites the text before it is released.
void PasswordSource_Wipe(std::string& password);
