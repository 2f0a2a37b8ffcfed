// A password read from a file that only its owner can read, for every program that takes one
// (zal-cli --password-file, cvsdb init and passwd --password-file). The password is never echoed,
// logged or kept longer than the caller needs it.
#pragma once

#include <string>

struct PasswordResult {
    bool ok = false;
    std::string password;  // as given (UTF-8); only when ok
    std::string problem;   // why there is no password, for the operator; only when !ok
};

// Reads the first line of the file (without its line end: LF, CR LF or a lone CR). Refused, each
// with a reason that names the file: a symbolic link, anything but a regular file (a FIFO or a
// device is refused at once, never waited on or read), a file of another user than the one
// running the command or root, a file that its group or others can read or write, and a first
// line that holds a NUL byte (it would be cut into another password).
PasswordResult PasswordFile_Read(const std::string& path);

// Overwrites the text before it is released.
void PasswordFile_Wipe(std::string& password);
