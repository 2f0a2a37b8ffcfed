/*
 * Runs worker threads that turn queued passwords into hashes while the calling thread goes on. One
 * mutex guards the queue, and each entry goes from waiting to started to finished. The hashing
 * itself is done outside the lock on a copy, so a worker finds its entry again by number
 * afterwards. One condition wakes workers for new entries or the stop, the other wakes the caller
 * when a hash is done.
 */
#include "product/cvsdb/password_pool.h"

#include <algorithm>

#include "product/cvsdb/password_hash.h"

PasswordPool::PasswordPool(unsigned threads, std::size_t capacity)
    : capacity_(std::max<std::size_t>(1, capacity)) {
    const unsigned count = std::max(1u, threads);
    workers_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

PasswordPool::~PasswordPool() {
    {
        // The flag is set under the mutex so that a worker between its test and its wait cannot
        // miss the wake-up.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    // Only after the joins is no worker left that could still write a hash. Entries that were not
    // started are wiped here without being hashed.
    clear();
}

void PasswordPool::wipe(Entry& entry) {
    Password_Wipe(entry.password);
    if (entry.hash) {
        Password_Wipe(*entry.hash);
        entry.hash.reset();
    }
}

void PasswordPool::clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& entry : entries_) {
        wipe(entry);
    }
    entries_.clear();
}

void PasswordPool::submit(std::string utf8) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Only the front is looked at, even if later entries are finished. With room for 2 and both
    // places taken, a third submit drops the first entry once it is finished, and waits until
    // then.
    while (entries_.size() >= capacity_) {
        if (entries_.front().finished) {
            wipe(entries_.front());
            entries_.pop_front();
        } else {
            finished_.wait(lock);
        }
    }
    Entry entry;
    entry.number = nextNumber_++;
    entry.password = std::move(utf8);
    entries_.push_back(std::move(entry));
    lock.unlock();
    queued_.notify_one();
}

std::optional<std::string> PasswordPool::take(const std::string& utf8) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The search runs from the oldest entry, so a text submitted twice is handed out in submit
    // order.
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.password == utf8; });
    if (found == entries_.end()) {
        return std::nullopt;
    }
    // The lines of the older entries are past: they did not set their passwords.
    for (auto it = entries_.begin(); it != found; ++it) {
        wipe(*it);
    }
    entries_.erase(entries_.begin(), found);
    // Only this thread removes entries, so the one taken stays at the front.
    finished_.wait(lock, [this] { return entries_.front().finished; });
    Entry& entry = entries_.front();
    std::optional<std::string> hash = std::move(entry.hash);
    // A moved-from optional still holds a string, so it is reset explicitly.
    entry.hash.reset();
    wipe(entry);
    entries_.pop_front();
    return hash;
}

void PasswordPool::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        auto next = entries_.end();
        // The search is part of the condition and runs under the lock, so `next` is still valid
        // when the wait returns. It is computed anew at each wake-up, because the queue may have
        // changed.
        queued_.wait(lock, [&] {
            next = std::find_if(entries_.begin(), entries_.end(),
                                [](const Entry& entry) { return !entry.started; });
            return stopping_ || next != entries_.end();
        });
        // Stopping goes before waiting entries, so the destructor waits for the hashes under way
        // but not for the rest of the queue.
        if (stopping_) {
            return;
        }
        // Marked before the lock is released, so that no other worker takes the same entry. The
        // number and the copied text are needed because the entry may be gone once the lock is
        // open.
        next->started = true;
        const std::uint64_t number = next->number;
        std::string password = next->password;
        lock.unlock();
        std::optional<std::string> hash = Password_Hash(password, PasswordCost::Person);
        Password_Wipe(password);
        lock.lock();
        // The entry may have been dropped meanwhile; its hash then goes unused.
        const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const Entry& e) { return e.number == number; });
        if (entry != entries_.end()) {
            entry->hash = std::move(hash);
            entry->finished = true;
        } else if (hash) {
            Password_Wipe(*hash);
        }
        // Sent even when the entry was dropped; the waiting side tests its own condition again.
        finished_.notify_all();
    }
}
