// WalCheckpointer: copies a writer's log (WAL) into the database file on a thread of its own, so
// that the commit that fills the log does not wait for that copy and its two syncs.
//
// The writer's connection calls committed() after each commit (its WAL hook) with the number of
// frames in the log. Once the log holds `thresholdFrames` or more, the helper thread runs a
// PASSIVE checkpoint on a second connection to the same file: it copies what no reader still
// needs and never waits for a lock, so the writer goes on committing meanwhile. The log starts
// over at the writer's next transaction after a checkpoint has copied all of it.
//
// Durability stays that of the writer's connection: a commit is in the log when it returns (it
// survives a killed process), and the writer's full checkpoint before a backup (after waitIdle())
// makes everything durable.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class WalCheckpointer {
  public:
    // Starts the helper on its own connection to `path`. nullptr when that connection cannot be
    // opened: the caller keeps SQLite's own checkpoint in the committing thread then.
    static std::unique_ptr<WalCheckpointer> Start(const std::string& path, int thresholdFrames);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // After a commit, with the frames now in the log. True when the log has grown so far past
    // the threshold that the helper does not keep up (the caller checkpoints itself then).
    bool committed(int logFrames);
    // Returns once no checkpoint of the helper runs or waits to run.
    void waitIdle();

  private:
    WalCheckpointer(sqlite3* db, int thresholdFrames);
    void run();

    sqlite3* db_;  // used by the helper thread only, after the start
    const int thresholdFrames_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool requested_ = false;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
