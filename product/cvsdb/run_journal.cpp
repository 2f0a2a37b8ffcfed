// The run journal of the library's rules. Each write runs in the open line, so that it is kept or
// undone with the line's changes, or else in the open group, or in a write transaction of its
// own; a journal write outside a line and a group while an edit is pending would commit that
// edit's reads with it, so it is refused.
#include <string>
#include <vector>

#include "product/cvsdb/cvsdb_rules.h"

namespace {

// How many rejected lines a read of the journal holds at once.
constexpr std::size_t kRejectPage = 4096;

}  // namespace

DbCode CvsdbRules::journalWritable() {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    if (!lineOpen_ && !groupOpen_ && editPending()) {
        return note(cvsdbcode::LineMisuse, "a journal write outside a line with an edit pending");
    }
    return dbcode::Ok;
}

DbCode CvsdbRules::journalWrite(RunWrite write, const DbRun& run, const DbRun* seen,
                                StoreResult& result) {
    if (const DbCode code = journalWritable(); code != dbcode::Ok) {
        return code;
    }
    return fromStore(store_->runWrite(write, run, seen, result));
}

DbCode CvsdbRules::journalRead(const std::function<DbCode()>& read) {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    SettleOnReturn settleOnReturn{*this};
    const DbCode code = read();
    return code == dbcode::Ok || code == dbcode::NotFound ? code : fromStore(code);
}

DbCode CvsdbRules::dbRunFind(const char* sha256, std::uint64_t size, DbRun* run) {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    SettleOnReturn settleOnReturn{*this};
    DbRun found;
    const DbCode code = store_->runFind(sha256 ? sha256 : "", size, found);
    if (code == dbcode::NotFound) {
        return code;
    }
    if (code != dbcode::Ok) {
        return fromStore(code);
    }
    *run = found;
    return dbcode::Ok;
}

DbCode CvsdbRules::dbRunClaim(DbRun* run, const DbRun* seen) {
    StoreResult result;
    if (seen == nullptr) {
        // The store refuses a second unfinished run of the same content.
        const DbCode code = journalWrite(RunWrite::Insert, *run, nullptr, result);
        if (code == dbcode::Ok) {
            run->id = result.rowId;
        }
        return code;
    }
    if (const DbCode code = journalWrite(RunWrite::TakeOver, *run, seen, result);
        code != dbcode::Ok) {
        return code;
    }
    if (result.changes == 0) {
        return note(dbcode::Changed, "the run was claimed by another program meanwhile");
    }
    run->id = seen->id;
    return dbcode::Ok;
}

DbCode CvsdbRules::dbRunProgress(const DbRun& run) {
    StoreResult result;
    const DbCode code = journalWrite(RunWrite::Progress, run, nullptr, result);
    if (code == dbcode::Ok && result.changes == 0) {
        return note(dbcode::Changed, "the run is no longer claimed by this program");
    }
    return code;
}

DbCode CvsdbRules::dbRunEnd(const DbRun& run) {
    StoreResult result;
    const DbCode code = journalWrite(RunWrite::End, run, nullptr, result);
    if (code == dbcode::Ok && result.changes == 0) {
        return note(dbcode::Changed, "the run is no longer claimed by this program");
    }
    return code;
}

DbCode CvsdbRules::dbRunReject(const DbRun& run, std::uint32_t line, std::uint16_t message) {
    if (const DbCode code = journalWritable(); code != dbcode::Ok) {
        return code;
    }
    StoreResult result;
    if (const DbCode code = fromStore(store_->runReject(run, line, message, result));
        code != dbcode::Ok) {
        return code;
    }
    if (result.changes == 0) {
        return note(dbcode::Changed, "the run is no longer claimed by this program");
    }
    return dbcode::Ok;
}

DbCode CvsdbRules::dbRunDropRejects(const DbRun& run, std::uint32_t afterLine) {
    if (const DbCode code = journalWritable(); code != dbcode::Ok) {
        return code;
    }
    StoreResult result;
    if (const DbCode code = fromStore(store_->runDropRejects(run, afterLine, result));
        code != dbcode::Ok) {
        return code;
    }
    if (result.changes == 0) {
        return note(dbcode::Changed, "the run is no longer claimed by this program");
    }
    return dbcode::Ok;
}

DbCode CvsdbRules::dbRunRejects(std::int64_t runId, std::uint32_t afterLine,
                                const DbRejectVisitor& visit) {
    // Page by page, so that a run with many rejected lines never sits in memory whole.
    std::vector<DbReject> page;
    std::uint32_t after = afterLine;
    for (;;) {
        page.clear();
        const DbCode code =
            journalRead([&] { return store_->runRejects(runId, after, kRejectPage, page); });
        if (code != dbcode::Ok) {
            return code;
        }
        for (const DbReject& reject : page) {
            if (!visit(reject)) {
                return dbcode::Ok;
            }
        }
        if (page.size() < kRejectPage) {
            return dbcode::Ok;
        }
        after = page.back().line;
    }
}

DbCode CvsdbRules::dbRunFindFile(std::uint64_t device, std::uint64_t inode, DbRun* run) {
    DbRun found;
    const DbCode code = journalRead([&] { return store_->runFindFile(device, inode, found); });
    if (code == dbcode::Ok) {
        *run = found;
    }
    return code;
}

DbCode CvsdbRules::dbRunBackedUp(const DbRun& run) {
    if (const DbCode code = journalWritable(); code != dbcode::Ok) {
        return code;
    }
    StoreResult result;
    if (const DbCode code = fromStore(store_->runBackedUp(run, result)); code != dbcode::Ok) {
        return code;
    }
    if (result.changes == 0) {
        return note(dbcode::NotFound, "the journal holds no finished run of this id");
    }
    return dbcode::Ok;
}
