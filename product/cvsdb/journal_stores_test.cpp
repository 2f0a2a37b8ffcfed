// The run journal on both stores: one unfinished run per content across libraries (machines),
// claims that only their holder can move on, journal writes kept or undone with their line, the
// rejected lines of a run, the identity of the file it read, and the journal of the previous
// schema brought up to date when it is opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "product/cvsdb/database_schema.h"
#include "product/cvsdb/pg_schema.h"

#include "testing/cvsdb_test_fixture.h"

namespace {

class CvsdbJournalTest : public CvsdbStoreTest {
  protected:
    // A run of the content "ab..." (64 hex digits) of 100 bytes, claimed by `host` and `pid`.
    static DbRun Run(const char* host, std::int32_t pid) {
        DbRun run;
        std::snprintf(run.sha256, sizeof run.sha256, "%s", std::string(64, 'a').c_str());
        run.size = 100;
        // A path may hold bytes that are not UTF-8; the journal keeps them as they are.
        std::snprintf(run.name, sizeof run.name, "/srv/in/New\xE4ta.ZAL");
        run.startedAt = 1'700'000'000;
        run.updatedAt = run.startedAt;
        std::snprintf(run.host, sizeof run.host, "%s", host);
        run.pid = pid;
        return run;
    }

    // The rejected lines of run `runId` after `afterLine` as "line:message", read through `from`.
    static std::vector<std::string> Rejects(CvsdbLibrary& from, std::int64_t runId,
                                            std::uint32_t afterLine = 0) {
        std::vector<std::string> found;
        EXPECT_EQ(from.dbRunRejects(runId, afterLine,
                                    [&](const DbReject& reject) {
                                        found.push_back(std::to_string(reject.line) + ":" +
                                                        std::to_string(reject.message));
                                        return true;
                                    }),
                  0);
        return found;
    }
    std::vector<std::string> Rejects(std::int64_t runId, std::uint32_t afterLine = 0) {
        return Rejects(*lib, runId, afterLine);
    }

    // Adds a person in a line of its own, with the line's rejected entry; keeps or undoes it.
    void LineWithReject(const DbRun& run, const char* name, std::uint32_t line, bool keep) {
        ASSERT_EQ(lib->dbBeginLine(), 0);
        ASSERT_EQ(lib->prSetName(name, persons), 0);
        ASSERT_EQ(lib->prAdd(persons), 0);
        ASSERT_EQ(lib->dbRunReject(run, line, 5300 + line), 0);
        ASSERT_EQ(keep ? lib->dbCommitLine() : lib->dbRollbackLine(), 0);
    }
};

TEST_P(CvsdbJournalTest, OneUnfinishedRunPerContentAcrossLibraries) {
    auto second = makeLibrary();  // another workstation on the same database
    DbRun mine = Run("ws1", 11);
    ASSERT_EQ(lib->dbRunClaim(&mine, nullptr), 0);
    EXPECT_NE(mine.id, 0);
    DbRun theirs = Run("ws2", 22);
    EXPECT_EQ(second->dbRunClaim(&theirs, nullptr), dbcode::InUse);

    DbRun found;
    ASSERT_EQ(second->dbRunFind(mine.sha256, mine.size, &found), 0);
    EXPECT_EQ(found.id, mine.id);
    EXPECT_STREQ(found.host, "ws1");
    EXPECT_STREQ(found.name, "/srv/in/New\xE4ta.ZAL");
    EXPECT_EQ(found.finishedAt, 0);
    EXPECT_EQ(second->dbRunFind(mine.sha256, mine.size + 1, &found), dbcode::NotFound);

    // The holder moves on; another one cannot, and a take-over of a stale view fails.
    mine.lastLine = 3;
    mine.lineCount = 3;
    mine.updatedAt += 60;
    ASSERT_EQ(lib->dbRunProgress(mine), 0);
    EXPECT_EQ(second->dbRunProgress(theirs), dbcode::Changed);
    ASSERT_EQ(second->dbRunFind(mine.sha256, mine.size, &found), 0);
    EXPECT_EQ(found.lastLine, 3u);
    DbRun stale = found;
    stale.updatedAt -= 60;
    EXPECT_EQ(second->dbRunClaim(&theirs, &stale), dbcode::Changed);
    ASSERT_EQ(second->dbRunClaim(&theirs, &found), 0);
    EXPECT_EQ(theirs.id, mine.id);
    EXPECT_EQ(lib->dbRunProgress(mine), dbcode::Changed);

    // Once finished, the content may be claimed anew; the find then gives the new one.
    theirs.finishedAt = theirs.updatedAt + 1;
    ASSERT_EQ(second->dbRunEnd(theirs), 0);
    ASSERT_EQ(lib->dbRunFind(mine.sha256, mine.size, &found), 0);
    EXPECT_EQ(found.finishedAt, theirs.finishedAt);
    EXPECT_EQ(found.pid, 0);
    DbRun again = Run("ws1", 12);
    ASSERT_EQ(lib->dbRunClaim(&again, nullptr), 0);
    ASSERT_EQ(second->dbRunFind(mine.sha256, mine.size, &found), 0);
    EXPECT_EQ(found.id, again.id);
}

TEST_P(CvsdbJournalTest, ProgressInALineIsKeptOrUndoneWithTheLine) {
    DbRun run = Run("ws1", 11);
    ASSERT_EQ(lib->dbRunClaim(&run, nullptr), 0);
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "committed" : "rolled back");
        ASSERT_EQ(lib->dbBeginLine(), 0);
        ASSERT_EQ(lib->prSetName(keep ? "Kept" : "Undone", persons), 0);
        ASSERT_EQ(lib->prAdd(persons), 0);
        ++run.lastLine;
        ASSERT_EQ(lib->dbRunProgress(run), 0);
        ASSERT_EQ(keep ? lib->dbCommitLine() : lib->dbRollbackLine(), 0);
    }
    EXPECT_EQ(rows("SELECT name FROM person"), std::vector<std::string>{"Kept"});
    EXPECT_EQ(rows("SELECT last_line FROM run"), std::vector<std::string>{"1"});
}

TEST_P(CvsdbJournalTest, RejectedLinesAreKeptOrUndoneWithTheirLineAndGroup) {
    DbRun run = Run("ws1", 11);
    ASSERT_EQ(lib->dbRunClaim(&run, nullptr), 0);

    // Outside a line and a group: a small transaction of its own.
    ASSERT_EQ(lib->dbRunReject(run, 1, 5301), 0);
    // In a line: kept or undone with it.
    LineWithReject(run, "Two", 2, true);
    LineWithReject(run, "Three", 3, false);
    // In a group: outside a line it joins the group, inside one the line.
    ASSERT_EQ(lib->dbBeginGroup(), 0);
    ASSERT_EQ(lib->dbRunReject(run, 4, 5304), 0);
    LineWithReject(run, "Five", 5, true);
    LineWithReject(run, "Six", 6, false);
    run.lastLine = 6;
    ASSERT_EQ(lib->dbRunProgress(run), 0);
    ASSERT_EQ(lib->dbCommitGroup(), 0);
    // A group undone takes its entries with it.
    ASSERT_EQ(lib->dbBeginGroup(), 0);
    ASSERT_EQ(lib->dbRunReject(run, 7, 5307), 0);
    LineWithReject(run, "Eight", 8, true);
    ASSERT_EQ(lib->dbRollbackGroup(), 0);

    // A group of entries alone is kept or undone whole, too.
    for (bool keep : {true, false}) {
        ASSERT_EQ(lib->dbBeginGroup(), 0);
        ASSERT_EQ(lib->dbRunReject(run, keep ? 10 : 11, keep ? 5310 : 5311), 0);
        ASSERT_EQ(keep ? lib->dbCommitGroup() : lib->dbRollbackGroup(), 0);
    }
    // A dry run keeps none.
    ASSERT_EQ(lib->dbBeginDryRun(), 0);
    ASSERT_EQ(lib->dbBeginGroup(), 0);
    ASSERT_EQ(lib->dbRunReject(run, 12, 5312), 0);
    ASSERT_EQ(lib->dbCommitGroup(), 0);
    ASSERT_EQ(lib->dbRunReject(run, 13, 5313), 0);
    ASSERT_EQ(lib->dbEndDryRun(), 0);

    EXPECT_EQ(Rejects(run.id),
              (std::vector<std::string>{"1:5301", "2:5302", "4:5304", "5:5305", "10:5310"}));
    EXPECT_EQ(rows("SELECT name FROM person ORDER BY name"),
              (std::vector<std::string>{"Five", "Two"}));
    EXPECT_EQ(rows("SELECT last_line FROM run"), std::vector<std::string>{"6"});
    // Another library (workstation) reads the same entries.
    auto second = makeLibrary();
    EXPECT_EQ(Rejects(*second, run.id, 2),
              (std::vector<std::string>{"4:5304", "5:5305", "10:5310"}));
}

TEST_P(CvsdbJournalTest, OnlyTheClaimantRecordsOrDropsRejectedLines) {
    auto second = makeLibrary();
    DbRun mine = Run("ws1", 11);
    ASSERT_EQ(lib->dbRunClaim(&mine, nullptr), 0);
    for (std::uint32_t line : {2u, 5u, 9u}) {
        ASSERT_EQ(lib->dbRunReject(mine, line, 5353), 0);
    }
    // A line written again replaces its entry.
    ASSERT_EQ(lib->dbRunReject(mine, 5, 5400), 0);

    DbRun stranger = mine;
    stranger.pid = 99;
    EXPECT_EQ(second->dbRunReject(stranger, 10, 5353), dbcode::Changed);
    EXPECT_EQ(second->dbRunDropRejects(stranger, 0), dbcode::Changed);
    EXPECT_EQ(Rejects(mine.id), (std::vector<std::string>{"2:5353", "5:5400", "9:5353"}));

    // The claimant drops the entries after a line; there may be none left to drop.
    ASSERT_EQ(lib->dbRunDropRejects(mine, 5), 0);
    EXPECT_EQ(Rejects(mine.id), (std::vector<std::string>{"2:5353", "5:5400"}));
    ASSERT_EQ(lib->dbRunDropRejects(mine, 5), 0);

    // A take-over keeps the entries up to its line done, and only those.
    ASSERT_EQ(lib->dbRunReject(mine, 7, 5353), 0);
    mine.lastLine = 5;
    mine.updatedAt += 1;
    ASSERT_EQ(lib->dbRunProgress(mine), 0);
    DbRun seen;
    ASSERT_EQ(second->dbRunFind(mine.sha256, mine.size, &seen), 0);
    DbRun resumed = Run("ws2", 22);
    resumed.lastLine = seen.lastLine;
    ASSERT_EQ(second->dbRunClaim(&resumed, &seen), 0);
    EXPECT_EQ(Rejects(mine.id), (std::vector<std::string>{"2:5353", "5:5400"}));
    EXPECT_EQ(lib->dbRunReject(mine, 8, 5353), dbcode::Changed) << "the claim has moved on";

    // A restart (a take-over from line 0) starts with none.
    ASSERT_EQ(second->dbRunFind(mine.sha256, mine.size, &seen), 0);
    DbRun restarted = Run("ws1", 12);
    ASSERT_EQ(lib->dbRunClaim(&restarted, &seen), 0);
    EXPECT_TRUE(Rejects(mine.id).empty());

    // A finished run takes no more entries.
    restarted.finishedAt = restarted.updatedAt + 1;
    ASSERT_EQ(lib->dbRunEnd(restarted), 0);
    EXPECT_EQ(lib->dbRunReject(restarted, 1, 5353), dbcode::Changed);
    EXPECT_TRUE(Rejects(mine.id).empty());
}

TEST_P(CvsdbJournalTest, AGroupKeepsNoEntryOfARunThatIsNoLongerClaimed) {
    auto second = makeLibrary();
    DbRun mine = Run("ws1", 11);
    ASSERT_EQ(lib->dbRunClaim(&mine, nullptr), 0);
    DbRun seen;
    ASSERT_EQ(second->dbRunFind(mine.sha256, mine.size, &seen), 0);
    DbRun theirs = Run("ws2", 22);
    ASSERT_EQ(second->dbRunClaim(&theirs, &seen), 0);
    second.reset();

    ASSERT_EQ(lib->dbBeginGroup(), 0);
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(lib->prSetName("Kept?", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    ASSERT_EQ(lib->dbCommitLine(), 0);
    // Told at once, or (an entry sent with the group's next statement) by the group's commit.
    const DbCode rejected = lib->dbRunReject(mine, 2, 5353);
    const DbCode committed = lib->dbCommitGroup();
    if (rejected == dbcode::Ok) {
        EXPECT_NE(committed, dbcode::Ok);
        EXPECT_EQ(rows("SELECT count(*) FROM person WHERE name = 'Kept?'"),
                  std::vector<std::string>{"0"})
            << "nothing of the group is kept";
    } else {
        EXPECT_EQ(rejected, dbcode::Changed);
    }
    EXPECT_TRUE(Rejects(mine.id).empty());
    EXPECT_FALSE(lib->transactionOpen());
    // The library goes on after it.
    ASSERT_EQ(addPerson("After"), 0);
}

TEST_P(CvsdbJournalTest, ManyRejectedLinesAreReadInLineOrderPageByPage) {
    DbRun run = Run("ws1", 11);
    ASSERT_EQ(lib->dbRunClaim(&run, nullptr), 0);
    DbRun other = Run("ws1", 11);
    other.size = 200;
    ASSERT_EQ(lib->dbRunClaim(&other, nullptr), 0);
    // More than a page of the read, written from the last line down, beside another run's.
    constexpr std::uint32_t kLines = 9000;
    ASSERT_EQ(lib->dbBeginGroup(), 0);
    for (std::uint32_t line = kLines; line >= 1; --line) {
        ASSERT_EQ(lib->dbRunReject(run, line, static_cast<std::uint16_t>(5000 + line % 7)), 0);
    }
    ASSERT_EQ(lib->dbRunReject(other, 3, 5353), 0);
    ASSERT_EQ(lib->dbCommitGroup(), 0);

    std::uint32_t expected = 1;
    bool inOrder = true;
    ASSERT_EQ(lib->dbRunRejects(run.id, 0,
                                [&](const DbReject& reject) {
                                    inOrder = inOrder && reject.line == expected &&
                                              reject.message == 5000 + expected % 7;
                                    ++expected;
                                    return true;
                                }),
              0);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, kLines + 1);

    // The reader stops when the visitor says so, and starts after a given line.
    std::vector<std::uint32_t> firstThree;
    ASSERT_EQ(lib->dbRunRejects(run.id, 4095,
                                [&](const DbReject& reject) {
                                    firstThree.push_back(reject.line);
                                    return firstThree.size() < 3;
                                }),
              0);
    EXPECT_EQ(firstThree, (std::vector<std::uint32_t>{4096, 4097, 4098}));
    EXPECT_EQ(Rejects(other.id), std::vector<std::string>{"3:5353"});
    EXPECT_TRUE(Rejects(run.id + other.id + 1).empty()) << "no such run: none";
}

TEST_P(CvsdbJournalTest, TheFileIdentityAndItsBackupAreKept) {
    DbRun run = Run("ws1", 11);
    // Values that use every bit of their fields.
    run.fileDevice = 0x8000'0000'0000'0803ull;
    run.fileInode = 0xFFFF'FFFF'FFFF'FFFEull;
    run.fileMtimeNs = 1'700'000'000'123'456'789;
    run.fileCtimeNs = 1'700'000'001'987'654'321;
    ASSERT_EQ(lib->dbRunClaim(&run, nullptr), 0);
    DbRun found;
    ASSERT_EQ(lib->dbRunFind(run.sha256, run.size, &found), 0);
    EXPECT_EQ(found.fileDevice, run.fileDevice);
    EXPECT_EQ(found.fileInode, run.fileInode);
    EXPECT_EQ(found.fileMtimeNs, run.fileMtimeNs);
    EXPECT_EQ(found.fileCtimeNs, run.fileCtimeNs);
    EXPECT_EQ(found.backedUpAt, 0);
    // Unfinished: not a run that a file can be skipped for, and not to be marked backed up.
    EXPECT_EQ(lib->dbRunFindFile(run.fileDevice, run.fileInode, &found), dbcode::NotFound);
    run.backedUpAt = run.startedAt + 5;
    EXPECT_EQ(lib->dbRunBackedUp(run), dbcode::NotFound);

    // A take-over reads the file anew: its identity replaces the old one.
    DbRun resumed = Run("ws2", 22);
    resumed.fileDevice = 2049;
    resumed.fileInode = 77;
    resumed.fileMtimeNs = 5;
    resumed.fileCtimeNs = 6;
    ASSERT_EQ(lib->dbRunFind(run.sha256, run.size, &found), 0);
    ASSERT_EQ(lib->dbRunClaim(&resumed, &found), 0);
    resumed.finishedAt = resumed.updatedAt + 10;
    ASSERT_EQ(lib->dbRunEnd(resumed), 0);
    EXPECT_EQ(lib->dbRunFindFile(run.fileDevice, run.fileInode, &found), dbcode::NotFound);
    ASSERT_EQ(lib->dbRunFindFile(2049, 77, &found), 0);
    EXPECT_EQ(found.id, resumed.id);
    EXPECT_EQ(found.fileMtimeNs, 5);
    EXPECT_EQ(found.fileCtimeNs, 6);
    EXPECT_EQ(found.backedUpAt, 0) << "finished, not yet backed up";

    // A later delivery of other content in the same inode: the latest finished run is found.
    DbRun later = Run("ws1", 11);
    later.size = 300;
    later.fileDevice = 2049;
    later.fileInode = 77;
    later.fileMtimeNs = 50;
    ASSERT_EQ(lib->dbRunClaim(&later, nullptr), 0);
    later.finishedAt = resumed.finishedAt + 60;
    ASSERT_EQ(lib->dbRunEnd(later), 0);
    later.backedUpAt = later.finishedAt + 1;
    ASSERT_EQ(lib->dbRunBackedUp(later), 0);
    ASSERT_EQ(lib->dbRunFindFile(2049, 77, &found), 0);
    EXPECT_EQ(found.id, later.id);
    EXPECT_EQ(found.fileMtimeNs, 50);
    EXPECT_EQ(found.backedUpAt, later.backedUpAt);
    ASSERT_EQ(lib->dbRunFind(run.sha256, run.size, &found), 0);
    EXPECT_EQ(found.backedUpAt, 0) << "the other run stays as it was";
    DbRun unknown = later;
    unknown.id = later.id + 100;
    EXPECT_EQ(lib->dbRunBackedUp(unknown), dbcode::NotFound);
}

// A database of the schema before the rejected lines: a finished run of it.
TEST_P(CvsdbJournalTest, AJournalOfThePreviousSchemaIsBroughtUpToDateWhenOpened) {
    lib.reset();
    const char* const oldRun =
        "INSERT INTO run (sha256, size, name, last_line, line_count, error_count, log_size, "
        "started_at, updated_at, finished_at, host, pid) VALUES ('00ff', 10, 'x', 4, 4, 1, 99, "
        "1700000000, 1700000060, 1700000060, 'ws1', 0);";
    if (postgres()) {
        // The tables exactly as migration 1 created them.
        exec(std::string("DROP TABLE history; DROP TABLE run_reject; DROP INDEX run_by_file; "
                         "ALTER TABLE run DROP COLUMN kind; ALTER TABLE run DROP "
                         "COLUMN file_device, DROP COLUMN file_inode, DROP COLUMN "
                         "file_mtime_ns, DROP COLUMN file_ctime_ns, DROP COLUMN backed_up_at; "
                         "UPDATE cvsdb_schema SET version = 1; ") +
             oldRun);
    } else {
        // The run table as version 2 created it.
        exec(std::string("DROP TABLE history; DROP TABLE run_reject; DROP TABLE run; ") +
             kCvsdbRunTableSql + "PRAGMA user_version = 2; " + oldRun);
    }
    lib = makeLibrary();
    DbRun found;
    ASSERT_EQ(lib->dbRunFind("00ff", 10, &found), 0);
    EXPECT_EQ(found.lastLine, 4u);
    EXPECT_EQ(found.finishedAt, 1700000060);
    EXPECT_EQ(found.fileDevice, 0u);
    EXPECT_EQ(found.fileInode, 0u);
    EXPECT_EQ(found.backedUpAt, 0);

    // The new parts work on the migrated database.
    DbRun run = Run("ws1", 11);
    run.fileInode = 12;
    ASSERT_EQ(lib->dbRunClaim(&run, nullptr), 0);
    ASSERT_EQ(lib->dbRunReject(run, 3, 5353), 0);
    EXPECT_EQ(Rejects(run.id), std::vector<std::string>{"3:5353"});
    EXPECT_EQ(lib->dbCheckSupervisorPassword(kSupervisorPassword), 0);
    EXPECT_EQ(rows("SELECT kind FROM run ORDER BY id"),
              (std::vector<std::string>{"transfer", "transfer"}))
        << "a run of before the kinds is a transfer";
    ASSERT_EQ(lib->prOpenAcess(&persons, kDbAccessReadWrite), 0);
    lib->dbHistoryContext(run.id, 1);
    ASSERT_EQ(addPerson("New"), 0);
    EXPECT_EQ(rows("SELECT run_id, line, action, subject FROM history"),
              std::vector<std::string>{std::to_string(run.id) + "|1|1|New"});
    if (postgres()) {
        EXPECT_EQ(rows("SELECT version FROM cvsdb_schema"),
                  std::vector<std::string>{std::to_string(kPgSchemaVersion)});
    } else {
        EXPECT_EQ(rows("PRAGMA user_version"),
                  std::vector<std::string>{std::to_string(kCvsdbSchemaVersion)});
        EXPECT_EQ(rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_EQ(rows("PRAGMA foreign_key_check"), std::vector<std::string>{});
    }
    // A second library opens it as it is now.
    auto second = makeLibrary();
    EXPECT_EQ(Rejects(*second, run.id), std::vector<std::string>{"3:5353"});
}

INSTANTIATE_TEST_SUITE_P(Stores, CvsdbJournalTest, kBothStores, StoreKindName);

}  // namespace
