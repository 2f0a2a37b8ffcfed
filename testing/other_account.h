// Tests with a second account: a writer and a checker that are not the test's own user, so that
// the kernel grants no write lease and hides some processes' open files, as it does for a
// service that picks up a file another account writes. The test suites run as root (here and in
// CI), which may take on any account; elsewhere these tests are skipped with the reason.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

// Spare accounts: the writer is "nobody"; the checker has no name at all. Neither owns anything
// of the test's.
constexpr uid_t kWriterAccount = 65534;
constexpr uid_t kCheckerAccount = 65533;

// Empty when this process may act under other accounts; else why not, for GTEST_SKIP.
std::string OtherAccount_Unavailable();

// Gives the file or folder to `account` (owner and group); false on failure.
bool OtherAccount_Give(const std::string& path, uid_t account);

// Runs `work` in a forked child that lacks CAP_LEASE: root without that one capability
// (`account` 0), or `account` with no capabilities at all. Returns what `work` returned, or
// nothing when the child could not take that identity or did not end normally.
std::optional<std::string> OtherAccount_Run(uid_t account,
                                            const std::function<std::string()>& work);
