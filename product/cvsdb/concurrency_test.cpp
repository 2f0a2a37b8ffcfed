// Another program on the same database: locks past the timeout give 4, records changed or
// removed between select and commit give 19, on both stores.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/cvsdb_test_fixture.h"

namespace {

// A second connection that holds the write lock until it is destroyed.
class WriteLock {
  public:
    explicit WriteLock(const std::string& path, bool exclusive = false) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        if (exclusive) {
            // An exclusive locking mode with a write keeps even readers out.
            sqlite3_exec(db_, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
        }
        const int rc =
            sqlite3_exec(db_,
                         exclusive ? "BEGIN EXCLUSIVE; UPDATE department SET name = name"
                                   : "BEGIN IMMEDIATE; UPDATE department SET name = name",
                         nullptr, nullptr, nullptr);
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db_);
    }
    ~WriteLock() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }

  private:
    sqlite3* db_ = nullptr;
};

class CvsdbConcurrencyTest : public CvsdbTest {
  protected:
    void SetUp() override {
        CvsdbTest::SetUp();
        ASSERT_EQ(addPerson("A", "P-1"), 0);
        ASSERT_EQ(addId("A", 1, 10), 0);
        // The library under test waits only briefly.
        lib = makeLibrary(50);
        ASSERT_EQ(lib->prOpenAcess(&persons, kDbAccessReadWrite), 0);
        ASSERT_EQ(lib->idOpenAcess(&ids, kDbAccessReadWrite), 0);
        other = makeLibrary(2000);
        ASSERT_EQ(other->prOpenAcess(&otherPersons, kDbAccessReadWrite), 0);
        ASSERT_EQ(other->idOpenAcess(&otherIds, kDbAccessReadWrite), 0);
    }

    std::unique_ptr<CvsdbRules> other;
    DbHandle otherPersons = 0;
    DbHandle otherIds = 0;
};

// The same on both stores.
class CvsdbRaceTest : public CvsdbConcurrencyTest, public ::testing::WithParamInterface<StoreKind> {
  protected:
    StoreKind store() const override { return GetParam(); }
};

// Another connection to a PostgreSQL database that holds the row lock of person `name` (an
// update in an open transaction) until it is destroyed.
class PgRowLock {
  public:
    PgRowLock(const std::string& conninfo, const char* name)
        : conn_(PQconnectdb(conninfo.c_str())) {
        const char* values[] = {name};
        PQclear(PQexec(conn_, "BEGIN"));
        PGresult* result =
            PQexecParams(conn_, "UPDATE person SET comment = comment WHERE name = $1", 1, nullptr,
                         values, nullptr, nullptr, 0);
        EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(conn_);
        PQclear(result);
    }
    ~PgRowLock() {
        PQclear(PQexec(conn_, "ROLLBACK"));
        PQfinish(conn_);
    }
    PgRowLock(const PgRowLock&) = delete;
    PgRowLock& operator=(const PgRowLock&) = delete;

  private:
    PGconn* conn_;
};

class CvsdbPgLockTest : public CvsdbConcurrencyTest {
  protected:
    StoreKind store() const override { return StoreKind::Postgres; }
};

TEST_F(CvsdbPgLockTest, ARowLockHeldPastTheBusyTimeoutGives4AndTheLineGoesOn) {
    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    ASSERT_EQ(lib->prSetComment("mine", persons), 0);
    {
        const PgRowLock lock(path, "A");
        EXPECT_EQ(lib->prUpdate(persons), dbcode::Busy);
        // Inside a line the select locks its row, so it is the call that waits and is refused;
        // the line's other changes stay.
        ASSERT_EQ(lib->dbBeginLine(), 0);
        ASSERT_EQ(lib->prSetName("B", persons), 0);
        ASSERT_EQ(lib->prAdd(persons), 0);
        EXPECT_EQ(lib->prSelectByName("A", persons), dbcode::Busy);
        EXPECT_EQ(lib->dbCommitLine(), 0);
    }
    EXPECT_EQ(rows("SELECT name, comment FROM person ORDER BY name"),
              (std::vector<std::string>{"A|", "B|"}));
    // Once the lock is gone the update goes through.
    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    ASSERT_EQ(lib->prSetComment("mine", persons), 0);
    EXPECT_EQ(lib->prUpdate(persons), 0);
}

// Another program that runs into a deadlock with the library's insert of the ID (2, 20) of "A":
// it holds the row of "A" (FOR UPDATE) and, once the library's insert waits for that row (its
// foreign key check), inserts the same ID itself, which waits for the library's insert: a real
// deadlock. Its own deadlock check comes late (deadlock_timeout), so the server's check in the
// library's connection finds it and fails the library's statement; that ends the other
// program's wait, whose insert goes through, and then it rolls back. A retry of the library's
// statement then finds everything free.
class PgDeadlockPartner {
  public:
    explicit PgDeadlockPartner(const std::string& conninfo)
        : conn_(PQconnectdb(conninfo.c_str())), watch_(PQconnectdb(conninfo.c_str())) {
        exec("BEGIN");
        exec("SET LOCAL deadlock_timeout = '60s'");
        exec("SELECT id FROM person WHERE name = 'A' FOR UPDATE");
        pid_ = std::to_string(PQbackendPID(conn_));
        thread_ = std::thread([this] { partner(); });
    }
    ~PgDeadlockPartner() {
        if (thread_.joinable()) {
            thread_.join();
        }
        PQfinish(watch_);
        PQfinish(conn_);
    }
    PgDeadlockPartner(const PgDeadlockPartner&) = delete;
    PgDeadlockPartner& operator=(const PgDeadlockPartner&) = delete;

    // Waits for the end; the outcome of the partner's own insert ("" when it went through).
    std::string finish() {
        thread_.join();
        return insertError_;
    }

  private:
    void exec(const char* sql) {
        PGresult* result = PQexec(conn_, sql);
        const ExecStatusType status = PQresultStatus(result);
        EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            << sql << ": " << PQerrorMessage(conn_);
        PQclear(result);
    }

    // Whether another connection to the database waits for a lock.
    bool libraryWaits() {
        const char* values[] = {pid_.c_str()};
        PGresult* result = PQexecParams(
            watch_,
            "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
            "wait_event_type = 'Lock' AND pid <> $1::int AND pid <> pg_backend_pid()",
            1, nullptr, values, nullptr, nullptr, 0);
        const bool waits = PQresultStatus(result) == PGRES_TUPLES_OK &&
                           std::string(PQgetvalue(result, 0, 0)) != "0";
        PQclear(result);
        return waits;
    }

    void partner() {
        // Bounded, so that a library that never waits fails the test instead of hanging it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!libraryWaits()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                insertError_ = "the library never waited for the row of A";
                exec("ROLLBACK");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        PGresult* result = PQexec(conn_,
                                  "INSERT INTO person_id (person_id, type, number, pin, validity, "
                                  "valid_from, valid_to, version) SELECT id, 2, 20, '', 0, 0, 0, "
                                  "1 FROM person WHERE name = 'A'");
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            insertError_ = PQerrorMessage(conn_);
        }
        PQclear(result);
        exec("ROLLBACK");
    }

    PGconn* conn_;
    PGconn* watch_;
    std::string pid_;
    std::string insertError_;
    std::thread thread_;
};

// A deadlock is retried where the statement can run again alone: a commit outside a line, and
// one in a savepoint of its own (a commit outside a line that joins a group).
TEST_F(CvsdbPgLockTest, ADeadlockIsRetriedAndTheCommitGoesThrough) {
    for (const bool inGroup : {false, true}) {
        SCOPED_TRACE(inGroup ? "outside a line in a group" : "outside a line");
        exec("DELETE FROM person_id WHERE type = 2");
        // Waits longer for a lock than the server waits before it looks for a deadlock.
        lib = makeLibrary(20000);
        ASSERT_EQ(lib->idOpenAcess(&ids, kDbAccessReadWrite), 0);
        if (inGroup) {
            ASSERT_EQ(lib->dbBeginGroup(), 0);
        }
        ASSERT_EQ(lib->idSetOwner("A", ids), 0);
        ASSERT_EQ(lib->idSetType(2, ids), 0);
        ASSERT_EQ(lib->idSetNumber(20, ids), 0);
        PgDeadlockPartner partner(path);
        EXPECT_EQ(lib->idAdd(ids), 0);
        EXPECT_EQ(partner.finish(), "") << "the partner, not the library, met the deadlock";
        EXPECT_EQ(lib->dbCommitGroup(), 0);
        EXPECT_EQ(rows("SELECT p.name FROM person_id i JOIN person p ON p.id = i.person_id "
                       "WHERE i.type = 2 AND i.number = 20"),
                  std::vector<std::string>{"A"});
    }
}

TEST_F(CvsdbConcurrencyTest, CommitsGive4WhileAnotherConnectionHoldsTheWriteLock) {
    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    ASSERT_EQ(lib->prSetComment("x", persons), 0);
    ASSERT_EQ(lib->idSelectByNumberAndType(10, 1, ids), 0);
    {
        WriteLock lock(path);
        EXPECT_EQ(lib->prUpdate(persons), dbcode::Busy);
        EXPECT_EQ(lib->idUpdate(ids), dbcode::Busy);
        ASSERT_EQ(lib->prSetName("B", persons), 0);  // readers are not blocked in WAL mode
        EXPECT_EQ(lib->prAdd(persons), dbcode::Busy);
    }
    // Once the lock is gone the same edit goes through.
    EXPECT_EQ(lib->prAdd(persons), 0);
    EXPECT_EQ(rows("SELECT name FROM person ORDER BY name"), (std::vector<std::string>{"A", "B"}));
}

TEST_F(CvsdbConcurrencyTest, ALineGives4WhileAnotherConnectionHoldsTheWriteLock) {
    {
        WriteLock lock(path);
        EXPECT_EQ(lib->dbBeginLine(), dbcode::Busy);
        EXPECT_FALSE(lib->transactionOpen());
        EXPECT_EQ(lib->dbCommitLine(), cvsdbcode::LineMisuse) << "no line was opened";
    }
    ASSERT_EQ(lib->dbBeginLine(), 0);
    ASSERT_EQ(lib->prSetName("B", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    EXPECT_EQ(lib->dbCommitLine(), 0);
    EXPECT_EQ(rows("SELECT name FROM person ORDER BY name"), (std::vector<std::string>{"A", "B"}));
}

// A lock that is released within the busy timeout is waited for, in a line and outside one,
// even when the edit's reads began before the other program took the lock.
TEST_F(CvsdbConcurrencyTest, WritesWaitForALockThatAnotherProgramReleasesInTime) {
    lib.reset();
    other.reset();
    struct Case {
        const char* what;
        bool inLine;
    };
    for (const Case c : {Case{"outside a line", false}, Case{"in a line", true}}) {
        SCOPED_TRACE(c.what);
        WriteLockHolderProcess holder(path, c.inLine ? "Depot 2" : "Depot 1", 1000);
        ASSERT_TRUE(holder.holding());
        auto waiting = makeLibrary(5000);
        DbHandle table = 0;
        ASSERT_EQ(waiting->prOpenAcess(&table, kDbAccessReadWrite), 0);
        if (c.inLine) {
            ASSERT_EQ(waiting->dbBeginLine(), 0);
        }
        ASSERT_EQ(waiting->prSelectByName("A", table), 0);
        ASSERT_EQ(waiting->prSetComment(c.what, table), 0);
        if (!c.inLine) {
            // The edit's reads ran beside the other program's write.
            ASSERT_FALSE(WriteLockIsFree(path));
        }
        EXPECT_EQ(waiting->prUpdate(table), 0);
        if (c.inLine) {
            EXPECT_EQ(waiting->dbCommitLine(), 0);
        }
        EXPECT_TRUE(holder.finish());
        EXPECT_EQ(rows("SELECT comment FROM person"), std::vector<std::string>{c.what});
    }
    EXPECT_EQ(rows("SELECT count(*) FROM department WHERE name LIKE 'Depot %'"),
              std::vector<std::string>{"2"});
}

TEST_F(CvsdbConcurrencyTest, OpenGives4WhileAnotherProgramLocksTheFileExclusively) {
    // An exclusive lock can only be taken while no other connection has the file open.
    lib.reset();
    other.reset();
    auto late = makeLibrary(50);
    DbHandle table = 0;
    {
        WriteLock lock(path, true);
        EXPECT_EQ(late->prOpenAcess(&table, kDbAccessReadWrite), dbcode::Busy);
        EXPECT_EQ(late->dbCheckSupervisorPassword(kSupervisorPassword), dbcode::Busy);
    }
    // A busy file is not refused for good: the next call opens it.
    ASSERT_EQ(late->prOpenAcess(&table, kDbAccessReadWrite), 0);
    EXPECT_EQ(late->prSelectByName("A", table), 0);
}

TEST_P(CvsdbRaceTest, UpdateOfARecordChangedMeanwhileGives19) {
    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    ASSERT_EQ(other->prSelectByName("A", otherPersons), 0);
    ASSERT_EQ(other->prSetComment("theirs", otherPersons), 0);
    ASSERT_EQ(other->prUpdate(otherPersons), 0);

    ASSERT_EQ(lib->prSetComment("mine", persons), 0);
    EXPECT_EQ(lib->prUpdate(persons), dbcode::Changed);
    EXPECT_EQ(rows("SELECT comment FROM person"), std::vector<std::string>{"theirs"});
    // A fresh select sees the new version and may update it.
    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    ASSERT_EQ(lib->prSetComment("mine", persons), 0);
    EXPECT_EQ(lib->prUpdate(persons), 0);
}

TEST_P(CvsdbRaceTest, CommitsOfRecordsRemovedMeanwhileGive19) {
    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    ASSERT_EQ(lib->idSelectByNumberAndType(10, 1, ids), 0);
    ASSERT_EQ(other->prSelectByName("A", otherPersons), 0);
    ASSERT_EQ(other->prDelete(otherPersons), 0);  // takes the ID with it

    EXPECT_EQ(lib->idUpdate(ids), dbcode::Changed);
    ASSERT_EQ(lib->idSelectByNumberAndType(10, 1, ids), dbcode::NotFound);
    EXPECT_EQ(lib->prDelete(persons), dbcode::Changed);
}

TEST_P(CvsdbRaceTest, DeleteOfARecordChangedMeanwhileGives19) {
    ASSERT_EQ(lib->idSelectByNumberAndType(10, 1, ids), 0);
    ASSERT_EQ(other->idSelectByNumberAndType(10, 1, otherIds), 0);
    ASSERT_EQ(other->idSetPIN("1234", otherIds), 0);
    ASSERT_EQ(other->idUpdate(otherIds), 0);
    EXPECT_EQ(lib->idDelete(ids), dbcode::Changed);
    EXPECT_EQ(rows("SELECT pin FROM person_id"), std::vector<std::string>{"1234"});
}

TEST_P(CvsdbRaceTest, CommitWhoseReferencedRecordWasRemovedGives19) {
    // The owner is found, then removed by another program before the ID is stored.
    ASSERT_EQ(lib->idSetOwner("A", ids), 0);
    ASSERT_EQ(lib->idSetType(2, ids), 0);
    ASSERT_EQ(lib->idSetNumber(20, ids), 0);
    exec(postgres() ? "DELETE FROM person WHERE name = 'A'"
                    : "PRAGMA foreign_keys = ON; DELETE FROM person WHERE name = 'A'");
    EXPECT_EQ(lib->idAdd(ids), dbcode::Changed);

    ASSERT_EQ(lib->prSetName("B", persons), 0);
    ASSERT_EQ(lib->prSetDepartment("Stock", persons), 0);
    exec("DELETE FROM department WHERE name = 'Stock'");
    EXPECT_EQ(lib->prAdd(persons), dbcode::Changed);
}

TEST_P(CvsdbRaceTest, CommitThatLosesTheRaceForAValueGives23) {
    ASSERT_EQ(lib->prSetName("B", persons), 0);
    ASSERT_EQ(other->prSetName("B", otherPersons), 0);
    ASSERT_EQ(other->prAdd(otherPersons), 0);
    EXPECT_EQ(lib->prAdd(persons), dbcode::InUse);
}

INSTANTIATE_TEST_SUITE_P(Stores, CvsdbRaceTest, kBothStores, StoreKindName);

}  // namespace
