// Person passwords hashed ahead of their lines, on worker threads.
//
// The transfer run names the password of an upcoming line (submit) before the line is applied;
// a worker computes its hash meanwhile, and the prSetPassword of that line takes it (take)
// instead of hashing on the run's thread. An entry is found only by the exact text it was
// submitted with, so a hash always belongs to the password it is stored for; a line that never
// sets its password (rejected, say) only wastes the hashing. Entries are kept in submit order: a
// take drops every older entry (their lines are past), and a full pool drops its oldest finished
// one. Every password text and hash that is dropped is wiped.
//
// One thread (the library's caller) submits and takes; the workers only hash.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class PasswordPool {
  public:
    // `threads` workers (at least 1); at most `capacity` entries (at least 1) are kept.
    PasswordPool(unsigned threads, std::size_t capacity);
    ~PasswordPool();
    PasswordPool(const PasswordPool&) = delete;
    PasswordPool& operator=(const PasswordPool&) = delete;

    // Queues the UTF-8 password for hashing at the person cost (password_hash.h). When the pool
    // is full, drops its oldest finished entry, or waits until the oldest one is finished.
    void submit(std::string utf8);

    // The hash of the oldest entry submitted with exactly `utf8`, waiting while it is computed;
    // the entries submitted before it are dropped. Nothing when there is no such entry, or when
    // its hash could not be computed: the caller then hashes the password itself.
    std::optional<std::string> take(const std::string& utf8);

    // Drops every entry.
    void clear();

  private:
    struct Entry {
        std::uint64_t number = 0;
        std::string password;
        std::optional<std::string> hash;
        bool started = false;
        bool finished = false;
    };

    void work();
    static void wipe(Entry& entry);

    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable queued_;    // an entry waits for a worker, or the pool stops
    std::condition_variable finished_;  // a worker finished an entry
    std::deque<Entry> entries_;         // in submit order
    std::uint64_t nextNumber_ = 1;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
