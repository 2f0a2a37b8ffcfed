// The run journal of the library's rules. Each write runs in the open line, so that it is kept or
// undone with the line's changes, or else in the open group, or in a write transaction of its
// own; a journal write outside a line and a group while an edit is pending would commit that
// edit's reads with it, so it is refused.
#include <string>

#include "product/cvsdb/cvsdb_rules.h"

DbCode CvsdbRules::journalWrite(RunWrite write, const DbRun& run, const DbRun* seen,
                                StoreResult& result) {
    if (const DbCode code = ensureOpen(); code != dbcode::Ok) {
        return code;
    }
    if (!lineOpen_ && !groupOpen_ && editPending()) {
        return note(cvsdbcode::LineMisuse, "a journal write outside a line with an edit pending");
    }
    return fromStore(store_->runWrite(write, run, seen, result));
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
