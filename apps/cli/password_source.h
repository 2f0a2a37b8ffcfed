// Where the supervisor's password comes from: a prompt without echo on the terminal, or a file
// that only its owner can read. The password is never echoed, logged or kept longer than the check.
#pragma once

#include <string>

#include "platform/password_file.h"

// The first line of a file that only its owner can read: PasswordFile_Read, the one reader that
// cvsdb uses as well.
PasswordResult PasswordSource_ReadFile(const std::string& path);

// Asks on the terminal with echo off. `promptUtf8` is shown on stderr. Refused when stdin is not a
// terminal, and when SIGINT or SIGTERM arrives while it waits.
PasswordResult PasswordSource_Prompt(const std::string& promptUtf8);

// Overwrites the text before it is released.
void PasswordSource_Wipe(std::string& password);
