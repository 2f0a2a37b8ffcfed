// The run journal of the SQLite database: runs found by content, claimed once, advanced and ended
// only by their claimant, kept or undone with the line they are written in, and the run table
// added to a file of schema version 1 when it is opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "product/cvsdb/cvsdb.h"
#include "product/cvsdb/database_schema.h"
#include "testing/cvsdb_test_fixture.h"

namespace {

const char* const kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

DbRun NewRun(const char* host, std::int32_t pid) {
    DbRun run;
    std::snprintf(run.sha256, sizeof run.sha256, "%s", kDigest);
    run.size = 1234;
    std::snprintf(run.name, sizeof run.name, "%s", "/srv/zal/NewData.ZAL");
    std::snprintf(run.host, sizeof run.host, "%s", host);
    run.pid = pid;
    run.startedAt = 1700000000;
    run.updatedAt = run.startedAt;
    return run;
}

class RunJournalTest : public ::testing::Test {
  protected:
    void SetUp() override { path = dir.write("journal.db", ReadWholeFile(TemplateDatabase())); }

    TempDir dir;
    std::string path;
};

TEST_F(RunJournalTest, ARunIsFoundClaimedAdvancedAndEnded) {
    auto lib = Cvsdb_Create(path);
    DbRun found;
    EXPECT_EQ(lib->dbRunFind(kDigest, 1234, &found), dbcode::NotFound);

    DbRun mine = NewRun("host-a", 100);
    ASSERT_EQ(lib->dbRunClaim(&mine, nullptr), dbcode::Ok);
    EXPECT_NE(mine.id, 0);
    DbRun twice = NewRun("host-a", 101);
    EXPECT_EQ(lib->dbRunClaim(&twice, nullptr), dbcode::InUse) << "one unfinished run a content";
    EXPECT_EQ(lib->dbRunFind(kDigest, 1235, &found), dbcode::NotFound) << "the size counts too";

    mine.lastLine = 7;
    mine.lineCount = 7;
    mine.errorCount = 2;
    mine.logSize = 345;
    mine.updatedAt += 10;
    ASSERT_EQ(lib->dbRunProgress(mine), dbcode::Ok);
    ASSERT_EQ(lib->dbRunFind(kDigest, 1234, &found), dbcode::Ok);
    EXPECT_EQ(found.id, mine.id);
    EXPECT_EQ(found.lastLine, 7u);
    EXPECT_EQ(found.errorCount, 2u);
    EXPECT_EQ(found.logSize, 345u);
    EXPECT_EQ(found.updatedAt, mine.updatedAt);
    EXPECT_STREQ(found.name, "/srv/zal/NewData.ZAL");
    EXPECT_EQ(found.finishedAt, 0);

    DbRun other = mine;
    other.pid = 200;
    EXPECT_EQ(lib->dbRunProgress(other), dbcode::Changed) << "only the claimant advances it";
    EXPECT_EQ(lib->dbRunEnd(other), dbcode::Changed);

    DbRun end = mine;
    end.lineCount = 9;
    end.finishedAt = 1700000100;
    ASSERT_EQ(lib->dbRunEnd(end), dbcode::Ok);
    ASSERT_EQ(lib->dbRunFind(kDigest, 1234, &found), dbcode::Ok);
    EXPECT_EQ(found.finishedAt, 1700000100);
    EXPECT_EQ(found.lineCount, 9u);
    EXPECT_EQ(found.pid, 0) << "the claim is dropped";
    EXPECT_EQ(lib->dbRunProgress(mine), dbcode::Changed) << "a finished run is not advanced";

    // The same content again: a new run, which is the one found while unfinished.
    DbRun next = NewRun("host-b", 300);
    ASSERT_EQ(lib->dbRunClaim(&next, nullptr), dbcode::Ok);
    ASSERT_EQ(lib->dbRunFind(kDigest, 1234, &found), dbcode::Ok);
    EXPECT_EQ(found.id, next.id);
}

TEST_F(RunJournalTest, AJournalWriteInALineIsUndoneWithIt) {
    auto lib = Cvsdb_Create(path);
    DbRun mine = NewRun("host-a", 100);
    ASSERT_EQ(lib->dbRunClaim(&mine, nullptr), dbcode::Ok);
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        mine.lastLine += 1;
        ASSERT_EQ(lib->dbBeginLine(), dbcode::Ok);
        ASSERT_EQ(lib->dbRunProgress(mine), dbcode::Ok);
        ASSERT_EQ(commit ? lib->dbCommitLine() : lib->dbRollbackLine(), dbcode::Ok);
        DbRun found;
        ASSERT_EQ(lib->dbRunFind(kDigest, 1234, &found), dbcode::Ok);
        EXPECT_EQ(found.lastLine, commit ? 2u : 0u);
    }
}

// A second connection, as a second program has it, cannot take a claim that the first holds,
// and takes over the run only as it saw it.
TEST_F(RunJournalTest, ASecondConnectionTakesOverOnlyTheClaimAsItSawIt) {
    auto first = Cvsdb_Create(path);
    auto second = Cvsdb_Create(path);
    DbRun mine = NewRun("host-a", 100);
    ASSERT_EQ(first->dbRunClaim(&mine, nullptr), dbcode::Ok);

    DbRun theirs = NewRun("host-b", 200);
    EXPECT_EQ(second->dbRunClaim(&theirs, nullptr), dbcode::InUse);
    DbRun seen;
    ASSERT_EQ(second->dbRunFind(kDigest, 1234, &seen), dbcode::Ok);
    EXPECT_EQ(seen.pid, 100);

    // The first run goes on meanwhile: what the second saw is stale, so it takes nothing.
    mine.lastLine = 3;
    mine.updatedAt += 5;
    ASSERT_EQ(first->dbRunProgress(mine), dbcode::Ok);
    EXPECT_EQ(second->dbRunClaim(&theirs, &seen), dbcode::Changed);

    // Seen afresh (the first run has died, say), the claim is taken over, and the first run can
    // write no more.
    ASSERT_EQ(second->dbRunFind(kDigest, 1234, &seen), dbcode::Ok);
    theirs.lastLine = seen.lastLine;
    ASSERT_EQ(second->dbRunClaim(&theirs, &seen), dbcode::Ok);
    EXPECT_EQ(theirs.id, mine.id);
    mine.lastLine = 4;
    EXPECT_EQ(first->dbRunProgress(mine), dbcode::Changed);
    EXPECT_EQ(first->dbRunEnd(mine), dbcode::Changed);
    DbRun found;
    ASSERT_EQ(first->dbRunFind(kDigest, 1234, &found), dbcode::Ok);
    EXPECT_EQ(found.pid, 200);
    EXPECT_STREQ(found.host, "host-b");
    EXPECT_EQ(found.lastLine, 3u);
}

TEST_F(RunJournalTest, AFileOfSchemaVersion1GetsTheRunTableWhenOpened) {
    RawExec(path,
            "DROP TABLE history; DROP TABLE run_reject; DROP TABLE run; PRAGMA user_version = 1;");
    ASSERT_EQ(RawRows(path, "PRAGMA user_version"), std::vector<std::string>{"1"});
    const std::vector<std::string> persons = RawRows(path, "SELECT count(*) FROM person");
    {
        auto lib = Cvsdb_Create(path);
        DbRun found;
        EXPECT_EQ(lib->dbRunFind(kDigest, 1234, &found), dbcode::NotFound);
        DbRun mine = NewRun("host-a", 100);
        EXPECT_EQ(lib->dbRunClaim(&mine, nullptr), dbcode::Ok);
        EXPECT_EQ(lib->dbCheckSupervisorPassword(kSupervisorPassword), 0);
    }
    EXPECT_EQ(RawRows(path, "PRAGMA user_version"),
              std::vector<std::string>{std::to_string(kCvsdbSchemaVersion)});
    EXPECT_EQ(RawRows(path, "SELECT count(*) FROM run_reject"), std::vector<std::string>{"0"});
    EXPECT_EQ(RawRows(path, "SELECT host, pid, finished_at FROM run"),
              std::vector<std::string>{"host-a|100|NULL"});
    EXPECT_EQ(RawRows(path, "SELECT count(*) FROM person"), persons);
    EXPECT_EQ(RawRows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

}  // namespace
