// The change history of the library's rules: what each commit of a person or an ID changed,
// recorded in the commit's own transaction, and the pruning of old entries.
#include <ctime>
#include <string>
#include <utility>

#include "product/cvsdb/cvsdb_rules.h"
#include "product/cvsdb/history_codec.h"

namespace {

// How often a commit in a line of its own runs at most (see withHistoryLine).
constexpr int kCommitAttempts = 3;

}  // namespace

void CvsdbRules::dbHistoryContext(std::int64_t runId, std::uint32_t line) {
    historyRun_ = runId;
    historyLine_ = line;
}

DbCode CvsdbRules::withHistoryLine(const std::function<DbCode()>& write) {
    if (!historyOn() || lineOpen_) {
        return write();
    }
    // A commit outside a line: the change and its entries get a line of their own, run again
    // like a single statement when the server undid it for a deadlock.
    for (int attempt = 1;; ++attempt) {
        if (const DbCode code = fromStore(store_->beginLine()); code != dbcode::Ok) {
            return code;
        }
        lineHistoryMark_ = pendingHistory_.size();
        DbCode code = write();
        if (code == dbcode::Ok && !groupOpen_) {
            code = flushHistory();
        }
        if (code == dbcode::Ok) {
            code = fromStore(store_->commitLine());
            if (code == dbcode::Ok) {
                return code;
            }
            dropLineHistory();
        } else {
            dropLineHistory();
            if (const DbCode undone = store_->rollbackLine(); undone != dbcode::Ok) {
                // In a group this failure has undone the whole group; that is the one to report.
                return fromStore(undone);
            }
        }
        if (!store_->lastFailureRetryable() || attempt >= kCommitAttempts) {
            return code;
        }
    }
}

DbCode CvsdbRules::writeHistory(HistoryRow row) {
    row.runId = historyRun_;
    row.line = historyLine_;
    row.at =
        options_.wallClock ? options_.wallClock() : static_cast<std::int64_t>(std::time(nullptr));
    pendingHistory_.push_back(std::move(row));
    return dbcode::Ok;
}

DbCode CvsdbRules::flushHistory() {
    if (pendingHistory_.empty()) {
        return dbcode::Ok;
    }
    const DbCode code = fromStore(store_->historyWrite(pendingHistory_));
    pendingHistory_.clear();
    lineHistoryMark_ = 0;
    return code;
}

DbCode CvsdbRules::readRemovedIds(std::int64_t owner) {
    removedIds_.clear();
    return fromStore(store_->idsOfOwner(owner, removedIds_));
}

DbCode CvsdbRules::personHistory(HistoryAction action, const PersonRecord* before,
                                 const PersonRecord* after) {
    const std::vector<HistoryChange> changes = History_PersonChanges(before, after);
    if (changes.empty()) {
        return dbcode::Ok;  // an update that changed nothing
    }
    if (action == HistoryAction::Delete) {
        // The IDs go first, so that a reader taking the entries back, newest first, re-creates
        // the person before its IDs.
        for (const IdRecord& id : removedIds_) {
            if (const DbCode code = idHistory(HistoryAction::Delete, &id, nullptr);
                code != dbcode::Ok) {
                return code;
            }
        }
        removedIds_.clear();
    }
    HistoryRow row;
    row.action = action;
    row.record = HistoryRecord::Person;
    row.subject = after ? after->name : before->name;
    row.changes = History_Encode(changes);
    // The hashes that only an undo reads: the removed one, or the old and the new of a
    // replaced password.
    if (action == HistoryAction::Delete) {
        row.secret = before->passwordHash;
    } else if (action == HistoryAction::Update && before->passwordHash != after->passwordHash) {
        row.secret = before->passwordHash.value_or("") + '\x1f' + after->passwordHash.value_or("");
    }
    return writeHistory(std::move(row));
}

DbCode CvsdbRules::idHistory(HistoryAction action, const IdRecord* before, const IdRecord* after) {
    const std::vector<HistoryChange> changes = History_IdChanges(before, after);
    if (changes.empty()) {
        return dbcode::Ok;
    }
    const IdRecord& now = after ? *after : *before;
    HistoryRow row;
    row.action = action;
    row.record = HistoryRecord::Id;
    row.subject = now.ownerName;
    row.idType = now.type;
    row.idNumber = now.number;
    row.changes = History_Encode(changes);
    return writeHistory(std::move(row));
}

DbCode CvsdbRules::dbHistoryPrune(std::int64_t olderThan) {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    // The prune is a transaction of its own; it would commit a pending edit's reads with it.
    if (lineOpen_ || groupOpen_ || editPending()) {
        return note(dbcode::Refused, "dbHistoryPrune: a line, a group or an edit is open");
    }
    StoreResult result;
    return fromStore(store_->historyPrune(olderThan, result));
}
