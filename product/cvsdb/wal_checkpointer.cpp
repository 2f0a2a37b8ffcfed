#include "product/cvsdb/wal_checkpointer.h"

namespace {

// A log this many times the threshold means the helper's checkpoints cannot restart it (a
// reader keeps an old snapshot, or the helper lags): the writer copies it itself, as SQLite's
// own automatic checkpoint would, so that the log stays bounded.
constexpr int kLagFactor = 4;

}  // namespace

std::unique_ptr<WalCheckpointer> WalCheckpointer::Start(const std::string& path,
                                                        int thresholdFrames) {
    sqlite3* db = nullptr;
    // The connection belongs to the helper thread alone, so it needs no mutex of its own.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // Its checkpoints sync the log before they copy it and the file after, as the writer's do.
    if (sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<WalCheckpointer> checkpointer(new WalCheckpointer(db, thresholdFrames));
    checkpointer->thread_ = std::thread([raw = checkpointer.get()] { raw->run(); });
    return checkpointer;
}

WalCheckpointer::WalCheckpointer(sqlite3* db, int thresholdFrames)
    : db_(db), thresholdFrames_(thresholdFrames > 0 ? thresholdFrames : 1) {}

WalCheckpointer::~WalCheckpointer() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
    sqlite3_close(db_);
}

bool WalCheckpointer::committed(int logFrames) {
    if (logFrames < thresholdFrames_) {
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        requested_ = true;
    }
    wake_.notify_one();
    return logFrames >= kLagFactor * thresholdFrames_;
}

void WalCheckpointer::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !requested_ && !running_; });
}

void WalCheckpointer::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return requested_ || stopping_; });
        if (stopping_) {
            break;
        }
        requested_ = false;
        running_ = true;
        lock.unlock();
        // A busy or failed copy leaves the log as it is; the next commit past the threshold asks
        // again, and the writer's full checkpoint before a backup copies everything.
        (void)sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        running_ = false;
        if (!requested_) {
            idle_.notify_all();
        }
    }
    running_ = false;
    requested_ = false;
    idle_.notify_all();
}
