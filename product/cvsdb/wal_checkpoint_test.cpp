// The checkpoint of a writer's log off the committing thread: what is committed survives a killed
// process, and the full checkpoint before a backup leaves everything in the database file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "product/cvsdb/sqlite_connection.h"
#include "testing/temp_dir.h"

namespace {

// Well past the 16 MiB of log after which the helper checkpoints, several times over.
constexpr int kCommits = 40;
constexpr int kBlobBytes = 1024 * 1024;

// Commits kCommits rows of kBlobBytes each, one transaction a row, into a scratch table.
void CommitRows(SqliteConnection& connection) {
    ASSERT_EQ(connection.exec("CREATE TABLE scratch(b BLOB NOT NULL)"), dbcode::Ok);
    const std::string insert =
        "INSERT INTO scratch(b) VALUES (randomblob(" + std::to_string(kBlobBytes) + "))";
    for (int i = 0; i < kCommits; ++i) {
        ASSERT_EQ(sqlite3_exec(connection.handle(), insert.c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(connection.handle());
    }
}

// The rows of the scratch table as a fresh connection finds the file, and its integrity check.
std::string Contents(const std::string& path) {
    sqlite3* db = nullptr;
    std::string found;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        const std::string sql =
            "SELECT (SELECT count(*) FROM scratch WHERE length(b) = " + std::to_string(kBlobBytes) +
            ") || ' ' || (SELECT group_concat(integrity_check) FROM "
            "pragma_integrity_check)";
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "NULL";
                return 0;
            },
            &found, nullptr);
    }
    sqlite3_close(db);
    return found;
}

}  // namespace

TEST(WalCheckpointTest, EveryCommitSurvivesAProcessKilledAfterIt) {
    TempDir dir;
    const std::string path = dir.path() + "/killed.db";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::unique_ptr<SqliteConnection> connection;
        std::string reason;
        if (SqliteConnection::Create(path, 1000, connection, reason) != dbcode::Ok) {
            _exit(2);
        }
        CommitRows(*connection);
        // Killed with the connection and its helper still open, wherever the helper is.
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << WEXITSTATUS(status);
    EXPECT_EQ(Contents(path), std::to_string(kCommits) + " ok");
}

TEST(WalCheckpointTest, TheFlushLeavesEveryCommitInTheDatabaseFileItself) {
    TempDir dir;
    const std::string path = dir.path() + "/flushed.db";
    std::unique_ptr<SqliteConnection> connection;
    std::string reason;
    ASSERT_EQ(SqliteConnection::Create(path, 1000, connection, reason), dbcode::Ok) << reason;
    CommitRows(*connection);
    ASSERT_EQ(connection->Checkpoint(), dbcode::Ok) << connection->lastError();
    // A backup copies the database file alone, while the writer still has it open.
    const std::string copy = dir.path() + "/copy.db";
    std::filesystem::copy_file(path, copy);
    EXPECT_EQ(Contents(copy), std::to_string(kCommits) + " ok");
    connection.reset();
    EXPECT_EQ(Contents(path), std::to_string(kCommits) + " ok");
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}
