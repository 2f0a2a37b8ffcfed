// The cvsdb command, run as the built binary.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "product/cvsdb/cvsdb.h"
#include "product/cvsdb/sqlite_check_record.h"
#include "testing/cvsdb_test_fixture.h"
#include "testing/other_account.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the built cvsdb binary through the shell and compares its exit status, output and error
// text with what the library or a raw query finds in the same database. The fixture holds a
// temporary directory and the path db, where no file exists until a test calls init() or has a
// command create one. The free functions ExpectListStreams, ExpectRunsListed and Fill take a
// location instead of the fixture, so that file tests and server tests share the same
// expectations. A server test declares a ServerDatabase first and passes its connection string
// where a file test passes db. Library objects that write test data are mostly kept in an inner
// block or helper, so that they are gone before the command runs.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// googletest builds a new fixture object for each test, so no test sees another's directory or
// database, and the numbering of password files starts again at 1.
class CvsdbCommandTest : public ::testing::Test {
  protected:
    // Runs cvsdb with `arguments` (already quoted for the shell), stdin from /dev/null, in a
    // Windows directory of its own.
    CommandRun run(const std::string& arguments) {
        // The single quotes keep spaces in the paths away from the shell, so a path with a single
        // quote in it would break the command. Both output files have fixed names and are
        // overwritten by the next run, which is why their text is read back at once. With stdin
        // from /dev/null the command cannot ask for a password.
        const std::string command = "ZAL_WINDIR='" + dir.path() + "' '" ZAL_CVSDB_COMMAND "' " +
                                    arguments + " </dev/null >'" + dir.file("out") + "' 2>'" +
                                    dir.file("err") + "'";
        // std::system gives a wait status, not an exit code: an exit with 1 is usually 256 here.
        // It has to be unpacked before a test can compare it, and -1 stands for a shell that did
        // not exit normally, a value no exit code can take.
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.read("out"), dir.read("err")};
    }

    // Each call writes a file of its own.
    std::string passwordFile(const std::string& password, mode_t mode = 0600) {
        // The counter gives pw1, pw2 and so on, so several files with different contents and modes
        // can exist side by side, as a table of cases needs. The line feed ends the line and is
        // not part of the password: init() writes "first\n" and the library then accepts "first".
        const std::string file = dir.write("pw" + std::to_string(++passwordFiles), password + "\n");
        ::chmod(file.c_str(), mode);
        // The mode is set by chmod after writing, so it is exactly the one asked for, whatever the
        // umask is. The default 0600 is what the command accepts; a test passes 0640 or 0604 to be
        // refused.
        return file;
    }

    // A database at db with supervisor password "first".
    void init() {
        // Goes through the command itself rather than the library, so every test that calls this
        // also depends on init working. The error text is printed when it does not.
        const CommandRun r =
            run("--database '" + db + "' init --password-file '" + passwordFile("first") + "'");
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // dir must stay declared before db: members are initialized in the order of declaration, and
    // the initializer of db calls dir.file().
    TempDir dir;
    std::string db = dir.file("c.db");
    int passwordFiles = 0;
};

TEST_F(CvsdbCommandTest, InitCreatesADatabaseOnlyItsOwnerCanRead) {
    init();
    struct stat info {};
    ASSERT_EQ(::stat(db.c_str(), &info), 0);
    // The mask 0777 drops the file type bits from st_mode. The comparison is exact, so a missing
    // owner right fails the test as well as a right for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // This object stays open across the second init below, and the last check of the test asks it
    // again: the refused init must not have touched the password "first".
    auto lib = std::make_unique<SqliteCvsdb>(db, CvsdbOptions{});
    EXPECT_EQ(lib->dbCheckSupervisorPassword("first"), 0);
    EXPECT_EQ(lib->dbCheckSupervisorPassword("second"), dbcode::Invalid);

    const CommandRun again =
        run("--database '" + db + "' init --password-file '" + passwordFile("other") + "'");
    EXPECT_NE(again.status, 0);
    EXPECT_THAT(again.err, HasSubstr("exists already"));
    EXPECT_EQ(lib->dbCheckSupervisorPassword("first"), 0);
}

// The service's first start needs a database that its account may write and whose check record
// it trusts: init --owner, made by root, hands over the file and its record.
TEST_F(CvsdbCommandTest, InitOwnerHandsTheNewDatabaseToTheServiceAccount) {
    // Needs the right to act as another account, so the test is skipped with the reason where that
    // is not possible.
    if (const std::string why = OtherAccount_Unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // The other account must be able to pass through the directory to reach the file by its path;
    // without this the open below could fail although the file itself was handed over correctly.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const CommandRun made = run("--database '" + db + "' init --owner nobody --password-file '" +
                                passwordFile("first") + "'");
    ASSERT_EQ(made.status, 0) << made.err;
    // The check record has to change hands together with the database, so owner and mode are
    // checked on both. The mask 0077 keeps the bits of group and others: 0600 leaves 0, while 0640
    // would leave 040.
    for (const std::string& file : {db, SqliteCheckRecord_Path(db)}) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_uid, kWriterAccount) << file;
        EXPECT_EQ(info.st_mode & 0077, 0u) << file << ": nobody else may read it";
    }
    // The lambda runs as the new owner, because root could open the file in any case and would
    // prove nothing. It returns an empty text for success and otherwise the reason; an empty
    // optional means that it never ran, which value_or turns into a failure of its own.
    const std::optional<std::string> used = OtherAccount_Run(kWriterAccount, [this]() {
        const int fd = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            return std::string("the database cannot be written");
        }
        ::close(fd);
        return std::string(SqliteCheckRecord_Matches(db) ? "" : "the check record is not trusted");
    });
    EXPECT_EQ(used.value_or("the account could not run"), "");

    // Refused before anything is made: an unknown account, and a server's database.
    const struct {
        std::string arguments;
        const char* said;
    } refused[] = {
        {"--database '" + dir.file("u.db") + "' init --owner no-such-account", "no-such-account"},
        {"--database 'postgresql://zal@localhost/corvane' init --owner nobody", "PostgreSQL"},
    };
    // Exit status 1 is expected exactly, and the text must name the cause: the unknown account in
    // one case, the kind of database in the other.
    for (const auto& c : refused) {
        const CommandRun r = run(c.arguments + " --password-file '" + passwordFile("x") + "'");
        EXPECT_EQ(r.status, 1) << c.arguments;
        EXPECT_THAT(r.err, HasSubstr(c.said)) << c.arguments;
    }
    // access with F_OK fails when no file is there, so a nonzero result is the wanted one.
    EXPECT_NE(::access(dir.file("u.db").c_str(), F_OK), 0) << "a file was made for no account";
}

TEST_F(CvsdbCommandTest, InitUsesCorvaneDbInTheWindowsDirectoryByDefault) {
    // No --database here: the command falls back to the directory in ZAL_WINDIR, which run() sets
    // to the test's own directory, so no database outside it is touched.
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
    // The password files are written while this table is built. 0640 opens the file to the group
    // and 0604 to others, so each bit is refused on its own. An empty password and one of 21
    // characters lie just outside the range of 1 to 20, and "init" without a file would have to
    // ask at a terminal.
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
        // The password is refused before a file is made, so db must still be missing after each
        // case. A file left behind would also make the next case fail with another message, as
        // init does not write over an existing one.
        EXPECT_FALSE(std::ifstream(db).good()) << c.arguments;
    }
    // An overlong password is never echoed back.
    const CommandRun r = run("--database '" + db + "' init --password-file '" +
                             passwordFile("\xE2\x82\xAC-secret-\xF0\x9F\x98\x80") + "'");
    // This password has 10 characters, well within the limit of 20. The euro sign exists in
    // Windows-1252, but the last character, U+1F600, does not, and that is the reason for the
    // refusal. The message must give the reason without quoting the text.
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.err, Not(HasSubstr("secret")));
}

TEST_F(CvsdbCommandTest, PasswdReplacesTheSupervisorPassword) {
    init();
    const CommandRun r =
        run("--database '" + db + "' passwd --password-file '" + passwordFile("second") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // Opened after the command has finished, so the password is read from what was stored. Both
    // checks are needed: the new password must work and the old one must have stopped working.
    auto lib = std::make_unique<SqliteCvsdb>(db, CvsdbOptions{});
    EXPECT_EQ(lib->dbCheckSupervisorPassword("second"), 0);
    EXPECT_EQ(lib->dbCheckSupervisorPassword("first"), dbcode::Invalid);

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

    // The order matters: Stock is new and comes before Sales, which is taken. Names added one by
    // one without a transaction would leave Stock behind, and the listing below would show it.
    const CommandRun taken = run("--database '" + db + "' add department Stock Sales");
    EXPECT_NE(taken.status, 0);
    EXPECT_THAT(taken.err, HasSubstr("department \"Sales\" exists already"));
    const CommandRun list = run("--database '" + db + "' list departments");
    ASSERT_EQ(list.status, 0) << list.err;
    // The names were added as Sales, R&D, Entwürfe and come back sorted, so the listing does not
    // follow the order of insertion. The same shows below with English and Deutsch.
    EXPECT_EQ(list.out,
              "name\nEntw\xC3\xBC"
              "rfe\nR&D\nSales\n");  // Stock was not added
    EXPECT_EQ(run("--database '" + db + "' list languages").out, "name\nDeutsch\nEnglish\n");
    EXPECT_EQ(run("--database '" + db + "' list access-levels").out, "name\nStaff\n");
    EXPECT_EQ(run("--database '" + db + "' list user-groups").out, "name\nGroup A\n");

    // In turn: an empty name, one of 21 characters, a control character, a character that
    // Windows-1252 lacks, a name given twice in one call, an unknown table and a table without
    // names. The listing after the loop proves that none of them, not even a single X, was stored.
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
        // The block ends the library object before the command reads the database from another
        // process.
        auto lib = std::make_unique<SqliteCvsdb>(db, CvsdbOptions{});
        DbHandle persons = 0;
        DbHandle ids = 0;
        ASSERT_EQ(lib->prOpenAcess(&persons, kDbAccessReadWrite), 0);
        ASSERT_EQ(lib->idOpenAcess(&ids, kDbAccessReadWrite), 0);
        // The library takes Windows-1252, where ü is the single byte FC; the command prints UTF-8,
        // so the listing below expects C3 BC.
        ASSERT_EQ(lib->prSetName("M\xFCller", persons), 0);
        ASSERT_EQ(lib->prSetPcode("P1", persons), 0);
        ASSERT_EQ(lib->prSetDepartment("Sales", persons), 0);
        ASSERT_EQ(lib->prSetAreaAccess1(1, persons), 0);
        ASSERT_EQ(lib->prSetPassword("Hidden-77", persons), 0);
        ASSERT_EQ(lib->prSetComment("a\\b", persons), 0);
        ASSERT_EQ(lib->prAdd(persons), 0);
        // Only the name is set for the second person. Her empty columns in the expected output
        // show that prAdd leaves nothing of Müller's department, password or comment in the edit
        // buffer.
        ASSERT_EQ(lib->prSetName("Zoe", persons), 0);
        ASSERT_EQ(lib->prAdd(persons), 0);
        ASSERT_EQ(lib->idSetOwner("M\xFCller", ids), 0);
        ASSERT_EQ(lib->idSetType(6, ids), 0);
        ASSERT_EQ(lib->idSetNumber(4711, ids), 0);
        ASSERT_EQ(lib->idSetPIN("0815", ids), 0);
        ASSERT_EQ(lib->idSetValidity(1, ids), 0);
        // tmMakeTime takes day, month, year, hour, minute, second: 2, 3, 2024, 4, 5, 0 is listed
        // as 2024-03-02 04:05. The listing leaves out the seconds.
        ASSERT_EQ(lib->idSetValidityPeriod(tmMakeTime(2, 3, 2024, 4, 5, 0),
                                           tmMakeTime(31, 12, 2030, 23, 59, 0), ids),
                  0);
        ASSERT_EQ(lib->idAdd(ids), 0);
    }
    const CommandRun persons = run("--database '" + db + "' list persons");
    ASSERT_EQ(persons.status, 0) << persons.err;
    // The stored comment is a\b, three characters. The listing doubles the backslash, and the
    // literal here doubles each of them once more. The password shows up only as "yes" or "no" in
    // has_password.
    EXPECT_EQ(persons.out,
              "name\tpcode\tdepartment\taccess_level\tuser_group\tlanguage\tarea_access1\t"
              "area_access2\thas_password\tcomment\n"
              "M\xC3\xBCller\tP1\tSales\t\t\t\t1\t0\tyes\ta\\\\b\n"
              "Zoe\t\t\t\t\t\t0\t0\tno\t\n");
    // A stored hash would carry the name of its algorithm, so this catches a hash in the output as
    // well as the exact comparison above does, with a clearer message.
    EXPECT_THAT(persons.out, Not(HasSubstr("argon2")));
    const CommandRun ids = run("--database '" + db + "' list ids");
    ASSERT_EQ(ids.status, 0) << ids.err;
    EXPECT_EQ(ids.out,
              "owner\ttype\tnumber\tpin\tvalidity\tvalid_from\tvalid_to\n"
              "M\xC3\xBCller\t6\t4711\t0815\t1\t2024-03-02 04:05\t2030-12-31 23:59\n");
}

// A listing of `location` (a file or a server database made by init) goes out row by row, never
// held whole; an output that fails stops it.
void ExpectListStreams(const std::string& location) {
    {
        auto lib = Cvsdb_Create(location);
        DbHandle persons = 0;
        ASSERT_EQ(lib->prOpenAcess(&persons, kDbAccessReadWrite), 0);
        for (const char* name : {"Ann", "Ben", "Cay"}) {
            ASSERT_EQ(lib->prSetName(name, persons), 0);
            ASSERT_EQ(lib->prAdd(persons), 0);
        }
    }
    std::vector<std::string> lines;
    // Starts with an old text so that the check below proves that a successful listing clears it.
    std::string error = "old";
    ASSERT_TRUE(CvsdbAdmin_List(
        location, ListKind::Persons,
        [&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        },
        error))
        << error;
    EXPECT_TRUE(error.empty());
    // The header and three persons, one call of the callback per line. The line feed is part of
    // each line, as the comparisons below expect.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Ann\t\t\t\t\t\t0\t0\tno\t\n");
    EXPECT_EQ(lines[3], "Cay\t\t\t\t\t\t0\t0\tno\t\n");

    int emitted = 0;
    // The first call, for the header, returns true as 1 < 2; the second, for Ann, returns false.
    // Ben and Cay must not be offered any more. The empty error text is how a caller tells a
    // failed output from a failed read.
    EXPECT_FALSE(CvsdbAdmin_List(
        location, ListKind::Persons, [&](std::string_view) { return ++emitted < 2; }, error));
    EXPECT_EQ(emitted, 2) << "nothing is read after the output failed";
    EXPECT_TRUE(error.empty());
    // The connection is still usable after a listing stopped halfway.
    std::string all;
    ASSERT_TRUE(CvsdbAdmin_List(location, ListKind::Persons, all, error)) << error;
    EXPECT_EQ(all.size(), lines[0].size() + lines[1].size() + lines[2].size() + lines[3].size());

    // Writing to /dev/full fails with a full disk. A listing this short may fit into an output
    // buffer, so the failure may show only when the buffer is flushed, and the command has to
    // notice it there too.
    const std::string command = "'" ZAL_CVSDB_COMMAND "' --database '" + location +
                                "' list persons >/dev/full 2>/dev/null </dev/null";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) != 0) << "a full output is a failure";
}

TEST_F(CvsdbCommandTest, ListEmitsEachRowAsItIsReadAndStopsWhenTheOutputFails) {
    init();
    ExpectListStreams(db);
}

// `cvsdb list runs` on `location`, a file or a server database made by init: empty, then with a
// finished run and an unfinished one that a process holds, whose name needs escaping.
void ExpectRunsListed(const std::function<CommandRun(const std::string&)>& run,
                      const std::string& location) {
    // The command runner comes in as a function because run() is a protected member of the fixture
    // and this is a free function. The ASSERT macros here need a void return type.
    const std::string list = "--database '" + location + "' list runs";
    EXPECT_EQ(run(list).out,
              "id\tname\tsize\tsha256\tstarted\tupdated\tfinished\tlast_line\tlines\t"
              "rejected\thost\tpid\n");
    {
        auto lib = Cvsdb_Create(location);
        // Builds a run with fixed values so that the whole listing can be compared as text.
        // updatedAt is 61 seconds after the start, which turns 03:15:00 into 03:16:01 and so shows
        // a carry into the minutes.
        const auto make = [](const char* sha, const char* name, std::int32_t pid) {
            DbRun run;
            std::snprintf(run.sha256, sizeof run.sha256, "%s", sha);
            run.size = 4096;
            std::snprintf(run.name, sizeof run.name, "%s", name);
            std::snprintf(run.host, sizeof run.host, "%s", "gate-1");
            run.pid = pid;
            run.startedAt = 1766373300;  // 2025-12-22 03:15:00 UTC
            run.updatedAt = run.startedAt + 61;
            run.lastLine = 120;
            run.lineCount = 120;
            run.errorCount = 3;
            return run;
        };
        DbRun done = make("aa", "/srv/zal/NewData.ZAL", 4242);
        ASSERT_EQ(lib->dbRunClaim(&done, nullptr), dbcode::Ok);
        // One second after the update, listed as 03:16:02. dbRunEnd also releases the run: 4242 no
        // longer appears in the listing, while 777 of the open run remains after the library
        // object is gone.
        done.finishedAt = done.updatedAt + 1;
        ASSERT_EQ(lib->dbRunEnd(done), dbcode::Ok);
        DbRun open = make("bb", "/srv/zal/Tab\tName.ZAL", 777);
        ASSERT_EQ(lib->dbRunClaim(&open, nullptr), dbcode::Ok);
    }
    const CommandRun runs = run(list);
    ASSERT_EQ(runs.status, 0) << runs.err;
    // The name of the second run holds a real tab, which must come out as a backslash and a t;
    // otherwise it would split the row into one column too many.
    EXPECT_EQ(runs.out,
              "id\tname\tsize\tsha256\tstarted\tupdated\tfinished\tlast_line\tlines\t"
              "rejected\thost\tpid\n"
              "1\t/srv/zal/NewData.ZAL\t4096\taa\t2025-12-22 03:15:00 UTC\t"
              "2025-12-22 03:16:01 UTC\t2025-12-22 03:16:02 UTC\t120\t120\t3\tgate-1\t\n"
              "2\t/srv/zal/Tab\\tName.ZAL\t4096\tbb\t2025-12-22 03:15:00 UTC\t"
              "2025-12-22 03:16:01 UTC\tunfinished\t120\t120\t3\tgate-1\t777\n");
}

TEST_F(CvsdbCommandTest, ListRunsShowsTheRunJournal) {
    init();
    ExpectRunsListed([this](const std::string& args) { return run(args); }, db);
}

TEST_F(CvsdbCommandTest, ListRefusesMissingAndForeignFiles) {
    const CommandRun missing = run("--database '" + db + "' list persons");
    EXPECT_NE(missing.status, 0);
    EXPECT_THAT(missing.err, HasSubstr("does not exist"));
    // Not even the header may go out before the database has been opened successfully.
    EXPECT_TRUE(missing.out.empty());

    const std::string foreign = dir.file("foreign.db");
    RawExec(foreign, "CREATE TABLE t (x)");
    // The whole content is kept and compared afterwards, so the refused command may not change a
    // single byte of a file that belongs to another program.
    const std::string before = ReadWholeFile(foreign);
    const CommandRun r = run("--database '" + foreign + "' list persons");
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.err, HasSubstr("another program"));
    EXPECT_EQ(ReadWholeFile(foreign), before);

    EXPECT_NE(run("--database '" + db + "' list everything").status, 0);
    EXPECT_NE(run("").status, 0);
}

// Persons with and without a password, an ID and a run of the journal, through the library on
// `location` (a file or a server database), which holds department "Sales".
void Fill(const std::string& location) {
    auto lib = Cvsdb_Create(location);
    DbHandle persons = 0;
    DbHandle ids = 0;
    ASSERT_EQ(lib->prOpenAcess(&persons, kDbAccessReadWrite), 0);
    ASSERT_EQ(lib->idOpenAcess(&ids, kDbAccessReadWrite), 0);
    ASSERT_EQ(lib->prSetName("M\xFCller", persons), 0);
    ASSERT_EQ(lib->prSetPcode("P1", persons), 0);
    ASSERT_EQ(lib->prSetDepartment("Sales", persons), 0);
    ASSERT_EQ(lib->prSetPassword("Hidden-77", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    ASSERT_EQ(lib->prSetName("Zoe", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    ASSERT_EQ(lib->idSetOwner("M\xFCller", ids), 0);
    ASSERT_EQ(lib->idSetType(6, ids), 0);
    ASSERT_EQ(lib->idSetNumber(4711, ids), 0);
    ASSERT_EQ(lib->idSetPIN("0815", ids), 0);
    ASSERT_EQ(lib->idAdd(ids), 0);
    DbRun run;
    // 64 characters are the full length of a SHA-256 in hexadecimal. The copy test finds this run
    // again by this text together with the size 42.
    std::snprintf(run.sha256, sizeof run.sha256, "%s", std::string(64, 'c').c_str());
    run.size = 42;
    std::snprintf(run.name, sizeof run.name, "/in/Gr\xFC\xDF.ZAL");  // not UTF-8
    run.lastLine = 7;
    run.startedAt = 1'700'000'000;
    run.updatedAt = run.startedAt;
    run.finishedAt = run.startedAt + 5;
    std::snprintf(run.host, sizeof run.host, "ws1");
    run.pid = 99;
    run.fileDevice = 2049;
    // The highest bit is set, so the value does not fit a signed 64-bit column as a positive
    // number; kept there with the same bits it reads as -4294967295. It must come back unchanged
    // from both kinds of database.
    run.fileInode = 0xFFFF'FFFF'0000'0001ull;
    // This and the next time differ by one nanosecond. Swapped columns would show, and so would a
    // detour through a double, which cannot tell the two apart at this size.
    run.fileMtimeNs = 1'700'000'000'000'000'001;
    run.fileCtimeNs = 1'700'000'000'000'000'002;
    ASSERT_EQ(lib->dbRunClaim(&run, nullptr), 0);
    // The journal calls follow the life of a run: claimed, two rejected lines, ended, then marked
    // as backed up one second after its end. The copy test expects two rows in run_reject from
    // this.
    ASSERT_EQ(lib->dbRunReject(run, 3, 5353), 0);
    ASSERT_EQ(lib->dbRunReject(run, 6, 5410), 0);
    ASSERT_EQ(lib->dbRunEnd(run), 0);
    run.backedUpAt = run.finishedAt + 1;
    ASSERT_EQ(lib->dbRunBackedUp(run), 0);
}

// A server database: dropped when the test ends.
struct ServerDatabase {
    ServerDatabase() {
        // A constructor cannot use the ASSERT macros, as they return a value, so a failure is
        // recorded with EXPECT and the test goes on with an empty connection string.
        conninfo = PgTestServer_CreateDatabase(error);
        EXPECT_FALSE(conninfo.empty()) << error;
    }
    // Objects that a test declares after this one are destroyed before it, so a library object
    // still open at the end of the test goes away before the database is dropped.
    ~ServerDatabase() { PgTestServer_Drop(conninfo); }
    std::string error;
    std::string conninfo;
};

TEST_F(CvsdbCommandTest, InitAddListAndPasswdOnAServer) {
    const ServerDatabase server;
    const std::string database = "--database '" + server.conninfo + "' ";
    const CommandRun created =
        run(database + "init --password-file '" + passwordFile("first") + "'");
    ASSERT_EQ(created.status, 0) << created.err;
    // A second init finds the schema and changes nothing.
    const CommandRun again = run(database + "init --password-file '" + passwordFile("x") + "'");
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, HasSubstr("holds a database of this product already"));
    ASSERT_EQ(run(database + "add department Sales 'R&D'").status, 0);
    EXPECT_THAT(run(database + "add department Sales").err, HasSubstr("exists already"));
    EXPECT_EQ(run(database + "list departments").out, "name\nR&D\nSales\n");
    Fill(server.conninfo);
    EXPECT_EQ(run(database + "list persons").out,
              "name\tpcode\tdepartment\taccess_level\tuser_group\tlanguage\tarea_access1\t"
              "area_access2\thas_password\tcomment\n"
              "M\xC3\xBCller\tP1\tSales\t\t\t\t0\t0\tyes\t\n"
              "Zoe\t\t\t\t\t\t0\t0\tno\t\n");
    EXPECT_EQ(Cvsdb_Create(server.conninfo)->dbCheckSupervisorPassword("first"), 0);
    ASSERT_EQ(run(database + "passwd --password-file '" + passwordFile("second") + "'").status, 0);
    // Each check builds a new library object, so the answer comes from the server after passwd and
    // not from an object that was open before.
    EXPECT_EQ(Cvsdb_Create(server.conninfo)->dbCheckSupervisorPassword("first"), dbcode::Invalid);
    EXPECT_EQ(Cvsdb_Create(server.conninfo)->dbCheckSupervisorPassword("second"), 0);
}

TEST_F(CvsdbCommandTest, ListRunsShowsTheRunJournalOfAServer) {
    const ServerDatabase server;
    ASSERT_EQ(run("--database '" + server.conninfo + "' init --password-file '" +
                  passwordFile("first") + "'")
                  .status,
              0);
    ExpectRunsListed([this](const std::string& args) { return run(args); }, server.conninfo);
}

TEST_F(CvsdbCommandTest, ListOfAServerEmitsEachRowAsItIsReadAndStopsWhenTheOutputFails) {
    const ServerDatabase server;
    ASSERT_EQ(run("--database '" + server.conninfo + "' init --password-file '" +
                  passwordFile("first") + "'")
                  .status,
              0);
    ExpectListStreams(server.conninfo);
}

TEST_F(CvsdbCommandTest, ServersAreRefusedWithoutTheSchemaOrWithAPasswordInTheSetting) {
    const ServerDatabase server;
    // The database exists but init never ran on it, so the schema is absent; a reading command
    // must say how to create it instead of creating it itself.
    const CommandRun empty = run("--database '" + server.conninfo + "' list persons");
    EXPECT_EQ(empty.status, 1);
    EXPECT_THAT(empty.err, HasSubstr("cvsdb init creates it"));
    // Refused before any connection is tried.
    const std::string withPassword = "postgresql://postgres:Top-Secret-1@/x?host=/nowhere";
    // The host is a socket directory that should not exist, so an attempt to connect would end in
    // a different message. The one about .pgpass shows that the setting was refused first, and the
    // password in it must not be repeated.
    const CommandRun refused = run("--database '" + withPassword + "' list persons");
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr(".pgpass"));
    EXPECT_THAT(refused.err, Not(HasSubstr("Top-Secret-1")));
}

TEST_F(CvsdbCommandTest, CopyMovesEverythingToAServerAndBack) {
    init();
    ASSERT_EQ(run("--database '" + db + "' add department Sales").status, 0);
    ASSERT_EQ(run("--database '" + db + "' add language English").status, 0);
    Fill(db);
    const ServerDatabase server;
    const CommandRun copied = run("copy --from '" + db + "' --to '" + server.conninfo + "'");
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_THAT(copied.err, HasSubstr("copied 2 rows of person"));
    EXPECT_THAT(copied.err, HasSubstr("copied 1 rows of run"));
    EXPECT_THAT(copied.err, HasSubstr("copied 2 rows of run_reject"));

    // The same listings, the same hashes, the journal with its bytes, the supervisor.
    for (const char* what : {"persons", "ids", "departments", "languages"}) {
        SCOPED_TRACE(what);
        const CommandRun here = run("--database '" + db + "' list " + what);
        const CommandRun there = run("--database '" + server.conninfo + "' list " + what);
        ASSERT_EQ(there.status, 0) << there.err;
        EXPECT_EQ(there.out, here.out);
    }
    const std::string hashes = "SELECT name, password_hash FROM person ORDER BY id";
    // Equal hashes show that they were carried over as they are; hashing a password again would
    // use a new salt and give a different text.
    EXPECT_EQ(PgRawRows(server.conninfo, hashes), RawRows(db, hashes));
    auto lib = Cvsdb_Create(server.conninfo);
    EXPECT_EQ(lib->dbCheckSupervisorPassword("first"), 0);
    DbRun found;
    ASSERT_EQ(lib->dbRunFind(std::string(64, 'c').c_str(), 42, &found), 0);
    EXPECT_STREQ(found.name, "/in/Gr\xFC\xDF.ZAL");
    EXPECT_EQ(found.lastLine, 7u);
    EXPECT_EQ(found.fileInode, 0xFFFF'FFFF'0000'0001ull);
    EXPECT_EQ(found.fileCtimeNs, 1'700'000'000'000'000'002);
    EXPECT_EQ(found.backedUpAt, found.finishedAt + 1);
    std::vector<std::uint32_t> rejected;
    ASSERT_EQ(lib->dbRunRejects(found.id, 0,
                                [&](const DbReject& reject) {
                                    rejected.push_back(reject.line * 10000u + reject.message);
                                    return true;
                                }),
              0);
    EXPECT_EQ(rejected, (std::vector<std::uint32_t>{35353, 65410}));
    // New rows get ids of their own after the copied ones.
    DbHandle persons = 0;
    // The copied rows brought their ids along, so the server's own numbering has to continue after
    // them. If it started again at 1, this prAdd would collide with a copied person.
    ASSERT_EQ(lib->prOpenAcess(&persons, kDbAccessReadWrite), 0);
    ASSERT_EQ(lib->prSetName("New", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    // Closes the connection before the commands below work on the same server database.
    lib.reset();

    // A target that holds rows is refused and left as it was.
    const CommandRun twice = run("copy --from '" + db + "' --to '" + server.conninfo + "'");
    EXPECT_EQ(twice.status, 1);
    EXPECT_THAT(twice.err, HasSubstr("is not empty"));
    // Müller and Zoe from the copy and New added above; the refused second copy neither added nor
    // removed a row.
    EXPECT_EQ(PgRawRows(server.conninfo, "SELECT count(*) FROM person"),
              std::vector<std::string>{"3"});

    // And back into a new file.
    const std::string back = dir.file("back.db");
    const CommandRun returned = run("copy --from '" + server.conninfo + "' --to '" + back + "'");
    ASSERT_EQ(returned.status, 0) << returned.err;
    // The way back is compared with the server, not with db, because the server has the person New
    // in addition. The journal did not change in between, so after both copies it must still equal
    // the one in db.
    EXPECT_EQ(run("--database '" + back + "' list persons").out,
              run("--database '" + server.conninfo + "' list persons").out);
    for (const char* journal : {"SELECT name, file_device, file_inode, file_mtime_ns, "
                                "file_ctime_ns, backed_up_at FROM run",
                                "SELECT run_id, line, message FROM run_reject ORDER BY line"}) {
        EXPECT_EQ(RawRows(back, journal), RawRows(db, journal));
    }
}

TEST_F(CvsdbCommandTest, CopyIntoADatabaseThatInitPreparedTakesTheSourcesSupervisor) {
    init();
    const ServerDatabase server;
    ASSERT_EQ(run("--database '" + server.conninfo + "' init --password-file '" +
                  passwordFile("server-pw") + "'")
                  .status,
              0);
    // Here the source is given by --database instead of --from. The server holds a supervisor
    // password and no other rows, which still counts as empty, so the copy goes ahead and "first"
    // takes the place of "server-pw".
    const CommandRun copied = run("--database '" + db + "' copy --to '" + server.conninfo + "'");
    ASSERT_EQ(copied.status, 0) << copied.err;
    auto lib = Cvsdb_Create(server.conninfo);
    EXPECT_EQ(lib->dbCheckSupervisorPassword("first"), 0);
    EXPECT_EQ(lib->dbCheckSupervisorPassword("server-pw"), dbcode::Invalid);
}

}  // namespace
