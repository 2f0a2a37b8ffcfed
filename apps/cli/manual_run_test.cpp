// A manual run as root beside a service that runs as another account: what root creates in the
// product folder (the log, archive/ and its entries, the check record) stays the folder owner's,
// so the service's next runs go on as before.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"
#include "testing/other_account.h"

namespace {

using cli_test::CommandResult;
using cli_test::Installation;

constexpr uid_t kService = kWriterAccount;  // nobody

uid_t OwnerOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

void Deliver(const Installation& install, const std::string& lines) {
    const std::string file = install.product("NewData.ZAL");
    cli_test::WriteFile(file, lines);
    ASSERT_EQ(::chown(file.c_str(), kService, kService), 0);
}

TEST(ManualRun, ARunAsRootLeavesTheServicesFolderUsableByTheService) {
    if (const std::string why = OtherAccount_Unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    Installation install;
    // Root's own password file: the service's belongs to the service.
    const std::string rootPassword = install.root() + "/root-password";
    cli_test::WriteFile(rootPassword, std::string(Installation::kPassword) + "\n", 0600);
    if (!install.runAs(kService)) {
        GTEST_SKIP() << "setpriv is needed to run zal-cli as another account";
    }
    ASSERT_EQ(::chown(rootPassword.c_str(), 0, 0), 0);

    Deliver(install, "P,A,Service One,,S1,A,A,Production,Staff,,,,\r\nX,A,Bad\r\n");
    const CommandResult first = install.zal({"transfer", "--backup"});
    ASSERT_EQ(first.status, 2) << first.err;

    // The operator's run as root: the old log goes into a new archive/, a new log is written.
    install.runAsSelf();
    Deliver(install, "P,A,Manual Two,,M2,A,A,Office,Staff,,,,\r\nX,A,Bad\r\n");
    const CommandResult manual =
        install.zalRaw({"--user", Installation::kSupervisor, "--password-file", rootPassword,
                        "transfer", "--backup"});
    ASSERT_EQ(manual.status, 2) << manual.err;
    for (const std::string& made : {install.product("archive"), install.product("NewData.LOG"),
                                    install.database() + ".checked"}) {
        EXPECT_EQ(OwnerOf(made), kService) << made;
    }

    // The service again: it archives root's log and backup, and applies its file.
    install.runAs(kService);
    Deliver(install, "P,A,Service Three,,S3,A,A,Production,Staff,,,,\r\nX,A,Bad\r\n");
    const CommandResult after = install.zal({"transfer", "--backup"});
    EXPECT_EQ(after.status, 2) << after.err;
    EXPECT_EQ(after.err.find("archived"), std::string::npos) << after.err;
    const std::string persons = install.persons();
    for (const char* name : {"Service One", "Manual Two", "Service Three"}) {
        EXPECT_NE(persons.find(name), std::string::npos) << name << "\n" << persons;
    }
}

}  // namespace
