// What the commands do with the database they name: the read-only ones (zal-cli check, mode and
// cvsdb list) leave a file of an older schema version byte for byte as it was and name cvsdb
// upgrade, which migrates it; and no command shows a connection string's password.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/cli/cli_test_harness.h"

namespace {

using cli_test::CommandResult;
using cli_test::Installation;
using cli_test::TestData;
using ::testing::HasSubstr;
using ::testing::Not;

void Exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(ReadOnlyCommands, LeaveAnOlderFileAsItWasAndNameTheUpgrade) {
    Installation install;
    std::filesystem::copy_file(TestData("all_actions/NewData.ZAL"), install.product("NewData.ZAL"));
    Exec(install.database(), "DROP TABLE history; DROP TABLE run_reject; DROP TABLE run; PRAGMA user_version = 1;");
    const std::string before = ReadWholeFile(install.database());

    struct Call {
        const char* what;
        std::function<CommandResult()> run;
    };
    const Call calls[] = {
        {"zal-cli check", [&] { return install.zal({"check"}); }},
        {"zal-cli mode", [&] { return install.zal({"mode"}); }},
        {"cvsdb list persons",
         [&] {
             return install.cvsdb({"list", "persons"});
         }},
        {"cvsdb list runs",
         [&] {
             return install.cvsdb({"list", "runs"});
         }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.what);
        const CommandResult result = call.run();
        EXPECT_NE(result.status, 0);
        EXPECT_THAT(result.err, HasSubstr("cvsdb upgrade"));
        EXPECT_EQ(ReadWholeFile(install.database()), before) << "byte for byte";
    }

    const CommandResult upgraded = install.cvsdb({"upgrade"});
    ASSERT_EQ(upgraded.status, 0) << upgraded.err;
    EXPECT_NE(ReadWholeFile(install.database()), before);
    const std::string migrated = ReadWholeFile(install.database());
    const CommandResult checked = install.zal({"check"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    const CommandResult listed = install.cvsdb({"list", "runs"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(ReadWholeFile(install.database()), migrated) << "check and list change nothing";
    EXPECT_EQ(install.zal({"transfer"}).status, 0);
}

// Every form of a connection string that holds a password, with blanks around it: refused, and
// the password shows nowhere, neither the system's errno text for a file that it is not.
TEST(ConnectionStrings, ArePrintedWithoutTheirPassword) {
    const char* const forms[] = {
        "  host=/nonexistent user=postgres password=S3KRIT4 ",
        "host=/nonexistent password = 'S3KRIT4 x' dbname=c",
        "postgresql://postgres:S3KRIT4@localhost/c?host=/nonexistent",
        "postgresql:///c?host=/nonexistent&password=S3KRIT4",
        "\thostaddr=127.0.0.1 port=1 password=S3KRIT4",
    };
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        Installation install;
        cli_test::WriteFile(install.windowsDir() + "/CORVN.INI",
                            "[Corvane-S v8]\r\nRouter.Exe=" + install.productDir() +
                                "/ROUTER.EXE\r\nDatabase=" + form + "\r\n");
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"transfer"}, {"transfer", "--json"}, {"check"}}) {
            const CommandResult result = install.zal(arguments);
            EXPECT_EQ(result.status, 1);
            EXPECT_THAT(result.out + result.err, Not(HasSubstr("S3KRIT4")));
            EXPECT_THAT(result.err, HasSubstr("holds a password"));
            EXPECT_THAT(result.err, Not(HasSubstr("No such file or directory")));
            EXPECT_THAT(result.err, HasSubstr("***"));
        }
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"list", "runs"}, {"upgrade"}, {"add", "department", "X"}}) {
            std::vector<std::string> all = {"--database", form};
            all.insert(all.end(), arguments.begin(), arguments.end());
            TempDir scratch;
            const CommandResult result =
                cli_test::Run(cli_test::Cvsdb(), all, install.windowsDir(), scratch);
            EXPECT_EQ(result.status, 1);
            EXPECT_THAT(result.out + result.err, Not(HasSubstr("S3KRIT4")));
            EXPECT_THAT(result.err, HasSubstr("holds a password"));
        }
    }
}

// A file path that looks like keywords (no host= in front) is a file, and its "password" is
// still not shown.
TEST(ConnectionStrings, AFilePathWithAPasswordWordIsNotShownWithIt) {
    Installation install;
    TempDir scratch;
    const CommandResult result = cli_test::Run(
        cli_test::Cvsdb(), {"--database", "user=zal password=S3KRIT4", "list", "runs"},
        install.windowsDir(), scratch);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("does not exist"));
    EXPECT_THAT(result.err, Not(HasSubstr("S3KRIT4")));
}

}  // namespace
