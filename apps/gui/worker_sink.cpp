#include "apps/gui/worker_sink.h"

#include <utility>

#include <QMetaObject>
#include <QObject>

WorkerSink::WorkerSink(TransferSink& display, QObject* context, TransferRun& run,
                       std::function<bool()> askAbort, std::size_t entriesKept)
    : display_(display),
      context_(context),
      run_(run),
      askAbort_(std::move(askAbort)),
      entriesKept_(entriesKept < 1 ? 1 : entriesKept) {}

void WorkerSink::showCounts(std::uint32_t lineCount, std::uint32_t errorCount) {
    // A count past the one of the last pump: a line is in hand.
    if (lineCount != lineAtPump_ && lineSince_.load(std::memory_order_relaxed) == 0) {
        lineSince_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_.counts = true;
    pending_.lineCount = lineCount;
    pending_.errorCount = errorCount;
}

void WorkerSink::showStatus(const char* text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_.status = true;
    pending_.statusText.assign(text);
}

void WorkerSink::showNote(const char* text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_.note = true;
    pending_.noteText.assign(text);
}

void WorkerSink::addError(const char* entry) {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_.entries.emplace_back(entry);
    // The list would drop the older ones as soon as these are appended.
    while (pending_.entries.size() > entriesKept_) {
        pending_.entries.pop_front();
    }
}

void WorkerSink::reportFailure(MessageId id) {
    onGui([&] {
        flush();
        display_.reportFailure(id);
    });
}

void WorkerSink::reportFailureText(MessageId id, const char* text) {
    onGui([&] {
        flush();
        display_.reportFailureText(id, text);
    });
}

bool WorkerSink::pumpMessages(int) {
    lineSince_.store(0, std::memory_order_relaxed);
    lineAtPump_ = run_.lineCount;
    if (closed_.load()) {
        aborted_ = true;
        return true;
    }
    if (pumpHook_) {
        const std::uint32_t line = run_.lineCount;
        onGui([&] {
            flush();
            pumpHook_(line);
        });
    }
    if (!abortPending_.load(std::memory_order_relaxed)) {
        return aborted_;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (abortAsk_ == AbortAsk::Requested && !aborted_) {
        abortAsk_ = AbortAsk::WorkerAsking;
        lock.unlock();
        bool abort = false;
        onGui([&] {
            flush();
            abort = askAbort_();
        });
        lock.lock();
        abortAnswer_ = abort;
        abortAsk_ = AbortAsk::Answered;
    }
    // The question that the GUI thread asked by itself is waited for here, between two lines.
    answered_.wait(lock, [this] { return abortAsk_ != AbortAsk::GuiAsking || closed_.load(); });
    if (abortAsk_ == AbortAsk::Answered && abortAnswer_) {
        aborted_ = true;
    }
    // A request during the drain has nothing left to stop.
    abortAsk_ = AbortAsk::None;
    abortPending_.store(false, std::memory_order_relaxed);
    return aborted_;
}

void WorkerSink::workDone() {
    lineSince_.store(0, std::memory_order_relaxed);
}

bool WorkerSink::requestAbort() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A No that the worker has not taken yet is no answer to this request.
    const bool declined = abortAsk_ == AbortAsk::Answered && !abortAnswer_;
    if (abortAsk_ != AbortAsk::None && !declined) {
        return false;
    }
    abortAsk_ = AbortAsk::Requested;
    abortPending_.store(true, std::memory_order_relaxed);
    return true;
}

void WorkerSink::askAbortNow() {
    if (inCall_) {
        return;  // an error box of the worker is up: the worker asks at its next pump
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (abortAsk_ != AbortAsk::Requested || closed_.load()) {
            return;
        }
        abortAsk_ = AbortAsk::GuiAsking;
    }
    flush();
    const bool abort = askAbort_();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        abortAnswer_ = abort;
        abortAsk_ = AbortAsk::Answered;
    }
    answered_.notify_all();
}

void WorkerSink::flush() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::swap(pending_, flushing_);
    }
    if (flushing_.counts) {
        display_.showCounts(flushing_.lineCount, flushing_.errorCount);
    }
    for (const std::string& entry : flushing_.entries) {
        display_.addError(entry.c_str());
    }
    if (flushing_.status) {
        display_.showStatus(flushing_.statusText.c_str());
    }
    if (flushing_.note) {
        runNote_ = flushing_.noteText;
    }
    const std::int64_t since = lineSince_.load(std::memory_order_relaxed);
    const bool slow = slowAfter_.count() > 0 && since != 0 &&
                      Clock::now() - Clock::time_point(Clock::duration(since)) >= slowAfter_;
    if (slow && !slowShown_) {
        display_.showNote(slowNote_.c_str());
    } else if (!slow && (slowShown_ || flushing_.note)) {
        display_.showNote(runNote_.c_str());
    }
    slowShown_ = slow;
    // Emptied for the next swap; the texts keep their room.
    flushing_.counts = false;
    flushing_.status = false;
    flushing_.note = false;
    flushing_.entries.clear();
}

void WorkerSink::close() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_.store(true);
    }
    answered_.notify_all();
}

void WorkerSink::onGui(const std::function<void()>& call) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_.load()) {
        return;
    }
    const std::uint64_t ticket = ++callsPosted_;
    lock.unlock();
    // A call still queued when the context goes away is dropped with it; the sink was closed
    // before that, and the worker no longer waits for it.
    QMetaObject::invokeMethod(
        context_,
        [this, &call, ticket] {
            if (!closed_.load()) {
                inCall_ = true;
                call();
                inCall_ = false;
            }
            {
                const std::lock_guard<std::mutex> done(mutex_);
                callsDone_ = ticket;
            }
            answered_.notify_all();
        },
        Qt::QueuedConnection);
    lock.lock();
    answered_.wait(lock, [&] { return callsDone_ >= ticket || closed_.load(); });
}
