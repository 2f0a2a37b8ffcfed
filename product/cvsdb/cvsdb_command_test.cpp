// The cvsdb command, run as the built binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/cvsdb_test_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One finished call of the command: the exit code, or -1 when the shell did not exit normally, and
// all it wrote to either stream.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Gives each test its own directory, which serves as Windows directory and holds the database, the
// password files and the captured output. Tests drive the command through the shell and then look
// at the database through the library, in the test process.
class CvsdbCommandTest : public ::testing::Test {
  protected:
    // Runs cvsdb with `arguments` (already quoted for the shell), stdin from /dev/null, in a
    // Windows directory of its own.
    CommandRun run(const std::string& arguments) {
        // ZAL_CVSDB_COMMAND must be a string literal, as it is joined to its neighbours at compile
        // time. Each run overwrites "out" and "err", so their contents are copied into the result.
        const std::string command = "ZAL_WINDIR='" + dir.path() + "' '" ZAL_CVSDB_COMMAND "' " +
                                    arguments + " </dev/null >'" + dir.file("out") + "' 2>'" +
                                    dir.file("err") + "'";
        const int raw = std::system(command.c_str());
        // system() returns a wait status and not the exit code, which has to be unpacked first.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.read("out"), dir.read("err")};
    }

    // Each call writes a file of its own.
    std::string passwordFile(const std::string& password, mode_t mode = 0600) {
        // The line feed ends the password and is not part of it: a file with "first\n" sets the
        // password "first". The mode is set by chmod() afterwards, so the umask has no influence
        // on it.
        const std::string file = dir.write("pw" + std::to_string(++passwordFiles), password + "\n");
        ::chmod(file.c_str(), mode);
        return file;
    }

    // A database at db with supervisor password "first".
    void init() {
        const CommandRun r =
            run("--database '" + db + "' init --password-file '" + passwordFile("first") + "'");
        // A fatal assertion leaves only init(), not the test that called it, and it requires a
        // function returning void.
        ASSERT_EQ(r.status, 0) << r.err;
    }

    TempDir dir;
    // Initialised from `dir`, so it must stay declared after it.
    std::string db = dir.file("c.db");
    // Numbers the files pw1, pw2 and so on, so several password files can exist side by side in
    // one test.
    int passwordFiles = 0;
};

TEST_F(CvsdbCommandTest, InitCreatesADatabaseOnlyItsOwnerCanRead) {
    init();
    struct stat info {};
    ASSERT_EQ(::stat(db.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions; 0600 is read and write for the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto lib = std::make_unique<SqliteCvsdb>(db, CvsdbOptions{});
    EXPECT_EQ(lib->dbCheckSupervisorPassword("first"), 0);
    EXPECT_EQ(lib->dbCheckSupervisorPassword("second"), dbcode::Invalid);

    // A second init on the same path must fail, and the first password must still be valid
    // afterwards, so the failed call has neither replaced nor removed the file.
    const CommandRun again =
        run("--database '" + db + "' init --password-file '" + passwordFile("other") + "'");
    EXPECT_NE(again.status, 0);
    EXPECT_THAT(again.err, HasSubstr("exists already"));
    EXPECT_EQ(lib->dbCheckSupervisorPassword("first"), 0);
}

TEST_F(CvsdbCommandTest, InitUsesCorvaneDbInTheWindowsDirectoryByDefault) {
    // Without --database the path comes from the default: the test writes no CORVN.INI, so the key
    // is missing and corvane.db in the directory named by ZAL_WINDIR is used.
    const CommandRun r = run("init --password-file '" + passwordFile("first") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto lib = std::make_unique<SqliteCvsdb>(dir.file("corvane.db"), CvsdbOptions{});
    EXPECT_EQ(lib->dbCheckSupervisorPassword("first"), 0);
}

TEST_F(CvsdbCommandTest, InitRefusesUnsafeOrMissingPasswords) {
    struct Case {
        std::string arguments;
        const char* error;
    };
    // The password files are all written while the table is built, before the first run. Modes
    // 0640 and 0604 open the file to the group and to others respectively, 21 characters is one
    // above the limit, and a bare init finds no terminal to ask on because stdin is /dev/null.
    const Case cases[] = {
        {"init --password-file '" + passwordFile("first", 0640) + "'", "group or others"},
        {"init --password-file '" + passwordFile("first", 0604) + "'", "group or others"},
        {"init --password-file '" + dir.file("nothing") + "'", "cannot be opened"},
        {"init --password-file '" + passwordFile("") + "'", "1 to 20 characters"},
        {"init --password-file '" + passwordFile(std::string(21, 'p')) + "'", "1 to 20 characters"},
        {"init", "no terminal"},
    };
    for (const Case& c : cases) {
        const CommandRun r = run("--database '" + db + "' " + c.arguments);
        EXPECT_NE(r.status, 0) << c.arguments;
        EXPECT_THAT(r.err, HasSubstr(c.error)) << c.arguments;
        // No case may leave a database behind, which also means that each one starts without a
        // file.
        EXPECT_FALSE(std::ifstream(db).good()) << c.arguments;
    }
    // An overlong password is never echoed back.
    const CommandRun r = run("--database '" + db + "' init --password-file '" +
                             passwordFile("\xE2\x82\xAC-secret-\xF0\x9F\x98\x80") + "'");
    // Windows-1252 has the euro sign but not the emoji at the end, so these 10 characters fail in
    // the conversion. For an ordinary name that error quotes the value; for a password it must
    // not.
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.err, Not(HasSubstr("secret")));
}

TEST_F(CvsdbCommandTest, PasswdReplacesTheSupervisorPassword) {
    init();
    const CommandRun r =
        run("--database '" + db + "' passwd --password-file '" + passwordFile("second") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto lib = std::make_unique<SqliteCvsdb>(db, CvsdbOptions{});
    EXPECT_EQ(lib->dbCheckSupervisorPassword("second"), 0);
    EXPECT_EQ(lib->dbCheckSupervisorPassword("first"), dbcode::Invalid);

    // Changing the password of a database that is not there must be an error and not create one.
    const CommandRun missing = run("--database '" + dir.file("none.db") +
                                   "' passwd --password-file '" + passwordFile("x") + "'");
    EXPECT_NE(missing.status, 0);
    EXPECT_THAT(missing.err, HasSubstr("does not exist"));
}

TEST_F(CvsdbCommandTest, AddFillsTheLookupTablesAllOrNothing) {
    init();
    ASSERT_EQ(run("--database '" + db +
                  "' add department Sales 'R&D' 'Entw\xC3\xBC"
                  "rfe'")
                  .status,
              0);
    ASSERT_EQ(run("--database '" + db + "' add access-level Staff").status, 0);
    ASSERT_EQ(run("--database '" + db + "' add user-group 'Group A'").status, 0);
    ASSERT_EQ(run("--database '" + db + "' add language English Deutsch").status, 0);

    // Stock is inserted first and Sales then collides with the existing row, so the list below
    // shows whether the rollback has taken Stock out again.
    const CommandRun taken = run("--database '" + db + "' add department Stock Sales");
    EXPECT_NE(taken.status, 0);
    EXPECT_THAT(taken.err, HasSubstr("department \"Sales\" exists already"));
    const CommandRun list = run("--database '" + db + "' list departments");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "name\nEntw\xC3\xBC"
              "rfe\nR&D\nSales\n");  // Stock was not added
    // The names come back sorted, although English was added first.
    EXPECT_EQ(run("--database '" + db + "' list languages").out, "name\nDeutsch\nEnglish\n");
    EXPECT_EQ(run("--database '" + db + "' list access-levels").out, "name\nStaff\n");
    EXPECT_EQ(run("--database '" + db + "' list user-groups").out, "name\nGroup A\n");

    // In order: an empty name, 21 characters, a control character, a snowman that Windows-1252
    // lacks, a name given twice, an unknown table, and no name at all.
    for (const char* bad :
         {"department ''", "department '123456789012345678901'", "department 'a\tb'",
          "department 'Snow \xE2\x98\x83'", "department X X", "building B", "department"}) {
        const CommandRun r = run("--database '" + db + "' add " + bad);
        EXPECT_NE(r.status, 0) << bad;
    }
    EXPECT_EQ(run("--database '" + db + "' list departments").out,
              "name\nEntw\xC3\xBC"
              "rfe\nR&D\nSales\n");
}

TEST_F(CvsdbCommandTest, ListPrintsPersonsAndIdsWithoutPasswords) {
    init();
    ASSERT_EQ(run("--database '" + db + "' add department Sales").status, 0);
    {
        // The inner block destroys the library, and with it its handles, before the command reads
        // the database.
        auto lib = std::make_unique<SqliteCvsdb>(db, CvsdbOptions{});
        DbHandle persons = 0;
        DbHandle ids = 0;
        ASSERT_EQ(lib->prOpenAcess(&persons, kDbAccessReadWrite), 0);
        ASSERT_EQ(lib->idOpenAcess(&ids, kDbAccessReadWrite), 0);
        // The library takes Windows-1252, where "ü" is the single byte FC; the command prints the
        // same letter in UTF-8 as C3 BC.
        ASSERT_EQ(lib->prSetName("M\xFCller", persons), 0);
        ASSERT_EQ(lib->prSetPcode("P1", persons), 0);
        ASSERT_EQ(lib->prSetDepartment("Sales", persons), 0);
        ASSERT_EQ(lib->prSetAreaAccess1(1, persons), 0);
        ASSERT_EQ(lib->prSetPassword("Hidden-77", persons), 0);
        ASSERT_EQ(lib->prSetComment("a\\b", persons), 0);
        ASSERT_EQ(lib->prAdd(persons), 0);
        // Only the name is set for the second person. The empty fields and zeros expected for Zoe
        // show that nothing from the first record stays in the edit buffer after prAdd().
        ASSERT_EQ(lib->prSetName("Zoe", persons), 0);
        ASSERT_EQ(lib->prAdd(persons), 0);
        ASSERT_EQ(lib->idSetOwner("M\xFCller", ids), 0);
        ASSERT_EQ(lib->idSetType(6, ids), 0);
        ASSERT_EQ(lib->idSetNumber(4711, ids), 0);
        ASSERT_EQ(lib->idSetPIN("0815", ids), 0);
        ASSERT_EQ(lib->idSetValidity(1, ids), 0);
        // tmMakeTime() takes the day first, so the period starts on 2 March 2024 at 04:05.
        ASSERT_EQ(lib->idSetValidityPeriod(tmMakeTime(2, 3, 2024, 4, 5, 0),
                                           tmMakeTime(31, 12, 2030, 23, 59, 0), ids),
                  0);
        ASSERT_EQ(lib->idAdd(ids), 0);
    }
    const CommandRun persons = run("--database '" + db + "' list persons");
    ASSERT_EQ(persons.status, 0) << persons.err;
    EXPECT_EQ(persons.out,
              "name\tpcode\tdepartment\taccess_level\tuser_group\tlanguage\tarea_access1\t"
              "area_access2\thas_password\tcomment\n"
              "M\xC3\xBCller\tP1\tSales\t\t\t\t1\t0\tyes\ta\\\\b\n"
              "Zoe\t\t\t\t\t\t0\t0\tno\t\n");
    // Encoded Argon2 hashes contain this word, so finding it would mean that the stored hash had
    // been listed.
    EXPECT_THAT(persons.out, Not(HasSubstr("argon2")));
    const CommandRun ids = run("--database '" + db + "' list ids");
    ASSERT_EQ(ids.status, 0) << ids.err;
    // The PIN is text and keeps its leading zero.
    EXPECT_EQ(ids.out,
              "owner\ttype\tnumber\tpin\tvalidity\tvalid_from\tvalid_to\n"
              "M\xC3\xBCller\t6\t4711\t0815\t1\t2024-03-02 04:05\t2030-12-31 23:59\n");
}

TEST_F(CvsdbCommandTest, ListRunsShowsTheRunJournal) {
    init();
    // An empty journal still prints the header line.
    EXPECT_EQ(run("--database '" + db + "' list runs").out,
              "id\tname\tsize\tsha256\tstarted\tupdated\tfinished\tlast_line\tlines\t"
              "rejected\thost\tpid\n");
    {
        auto lib = std::make_unique<SqliteCvsdb>(db, CvsdbOptions{});
        const auto make = [](const char* sha, const char* name, std::int32_t pid) {
            DbRun run;
            std::snprintf(run.sha256, sizeof run.sha256, "%s", sha);
            run.size = 4096;
            std::snprintf(run.name, sizeof run.name, "%s", name);
            std::snprintf(run.host, sizeof run.host, "%s", "gate-1");
            run.pid = pid;
            run.startedAt = 1766373300;  // 2025-12-22 03:15:00 UTC
            // 61 seconds after 03:15:00 gives the 03:16:01 expected in the "updated" column.
            run.updatedAt = run.startedAt + 61;
            run.lastLine = 120;
            run.lineCount = 120;
            run.errorCount = 3;
            return run;
        };
        DbRun done = make("aa", "/srv/zal/NewData.ZAL", 4242);
        ASSERT_EQ(lib->dbRunClaim(&done, nullptr), dbcode::Ok);
        done.finishedAt = done.updatedAt + 1;
        // Ending the run releases it: the expected line has an empty process id, although the run
        // was claimed with 4242.
        ASSERT_EQ(lib->dbRunEnd(done), dbcode::Ok);
        // Claimed but never ended, so it is listed as "unfinished" with process id 777. The tab in
        // its name must be printed as \t, or the line would gain a column.
        DbRun open = make("bb", "/srv/zal/Tab\tName.ZAL", 777);
        ASSERT_EQ(lib->dbRunClaim(&open, nullptr), dbcode::Ok);
    }
    const CommandRun runs = run("--database '" + db + "' list runs");
    ASSERT_EQ(runs.status, 0) << runs.err;
    EXPECT_EQ(runs.out,
              "id\tname\tsize\tsha256\tstarted\tupdated\tfinished\tlast_line\tlines\t"
              "rejected\thost\tpid\n"
              "1\t/srv/zal/NewData.ZAL\t4096\taa\t2025-12-22 03:15:00 UTC\t"
              "2025-12-22 03:16:01 UTC\t2025-12-22 03:16:02 UTC\t120\t120\t3\tgate-1\t\n"
              "2\t/srv/zal/Tab\\tName.ZAL\t4096\tbb\t2025-12-22 03:15:00 UTC\t"
              "2025-12-22 03:16:01 UTC\tunfinished\t120\t120\t3\tgate-1\t777\n");
}

TEST_F(CvsdbCommandTest, ListRefusesMissingAndForeignFiles) {
    const CommandRun missing = run("--database '" + db + "' list persons");
    EXPECT_NE(missing.status, 0);
    EXPECT_THAT(missing.err, HasSubstr("does not exist"));
    EXPECT_TRUE(missing.out.empty());

    const std::string foreign = dir.file("foreign.db");
    // A valid SQLite file that lacks the product's schema. The comparison of its bytes before and
    // after shows that a refused file is not written to.
    RawExec(foreign, "CREATE TABLE t (x)");
    const std::string before = ReadWholeFile(foreign);
    const CommandRun r = run("--database '" + foreign + "' list persons");
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.err, HasSubstr("another program"));
    EXPECT_EQ(ReadWholeFile(foreign), before);

    // An unknown kind of listing and a call without arguments must fail too.
    EXPECT_NE(run("--database '" + db + "' list everything").status, 0);
    EXPECT_NE(run("").status, 0);
}

}  // namespace
