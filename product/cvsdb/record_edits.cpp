// The calls that the personnel and the ID table share: select, add, update, delete and cancel, on
// the rules of edit_buffer.h, and the setters' check of a value that no two records may have.
// What differs between the two tables, their fields and the store's write of them, comes with
// the table (RecordTable: person_edit.cpp, id_edit.cpp).
#include <string>
#include <utility>

#include <fmt/format.h>

#include "product/cvsdb/cvsdb_rules.h"

// Runs every record call on the handle's edit buffer through withBuffer, and reaches the store's
// write and the history entry through member pointers in the RecordTable. A select loads the
// buffer together with the row's id and version, which a later update or delete hands back to the
// store as the origin. Add needs a buffer in state New, update and delete one in state Stored. The
// write and its history entry run in one withHistoryLine, and the buffer is marked stored, updated
// or cleared only once that gives Ok.
template <typename Record>
DbCode CvsdbRules::selectRecord(DbHandle handle, const RecordTable<Record>& records,
                                DbCode keyCheck,
                                const std::function<DbCode(Record&, StoredRow&)>& load) {
    return withBuffer(handle, records, [&](EditBuffer<Record, StoredRow>& edit) {
        const SettleOnReturn settle{*this};  // a failed select leaves nothing pending
        // Cleared before the key check, so that a bad key or a failed load does not leave the
        // previous record behind for an update or delete to hit.
        edit.clear();
        if (keyCheck != dbcode::Ok) {
            return keyCheck;
        }
        Record record;
        StoredRow row;
        const DbCode code = load(record, row);
        // A missing record is an ordinary answer and is returned as it is; other failures go
        // through fromStore.
        if (code == dbcode::NotFound) {
            return code;
        }
        if (code != dbcode::Ok) {
            return fromStore(code);
        }
        edit.load(std::move(record), row);
        return dbcode::Ok;
    });
}

template <typename Record>
DbCode CvsdbRules::addRecord(DbHandle handle, const RecordTable<Record>& records) {
    return withBuffer(handle, records, [&](EditBuffer<Record, StoredRow>& edit) {
        const SettleOnReturn settle{*this};
        if (edit.state() != EditState::New) {
            return note(cvsdbcode::NothingToStore, fmt::format("{}: no new {} in the edit buffer",
                                                               records.addCall, records.record));
        }
        edit.endEdit();
        if (const char* missing = records.missing(edit.record()); missing != nullptr) {
            return note(cvsdbcode::Incomplete, fmt::format("{}: {}", records.addCall, missing));
        }
        StoreResult result;
        const DbCode code = withHistoryLine([&] {
            // One return serves two cases: a failed write gives its code, and a good write with
            // history off gives the Ok that `stored` holds.
            if (const DbCode stored = fromStore(
                    (store_.get()->*records.store)(StoreChange::Insert, edit.record(), {}, result));
                stored != dbcode::Ok || !historyOn()) {
                return stored;
            }
            return (this->*records.history)(HistoryAction::Add, nullptr, &edit.record());
        });
        if (code != dbcode::Ok) {
            return code;
        }
        // A new row counts as version 1, so this buffer can be updated or deleted next without a
        // select.
        edit.stored(StoredRow{result.rowId, 1, {}});
        return dbcode::Ok;
    });
}

template <typename Record>
DbCode CvsdbRules::changeRecord(DbHandle handle, const RecordTable<Record>& records,
                                StoreChange change) {
    return withBuffer(handle, records, [&](EditBuffer<Record, StoredRow>& edit) {
        const SettleOnReturn settle{*this};
        const bool update = change == StoreChange::Update;
        const char* call = update ? records.updateCall : records.deleteCall;
        if (edit.state() != EditState::Stored) {
            return note(cvsdbcode::NothingToStore,
                        fmt::format("{}: no selected {} in the edit buffer", call, records.record));
        }
        edit.endEdit();
        StoreResult result;
        const DbCode code = withHistoryLine([&] {
            // Read before the delete, while the person's row is still there. Only a personnel
            // delete with history on needs it, and a failed read returns before anything is
            // written.
            if (historyOn() && !update && records.kind == Kind::Personnel) {
                if (const DbCode read = readRemovedIds(edit.origin().rowId); read != dbcode::Ok) {
                    return read;
                }
            }
            if (const DbCode stored = fromStore(
                    (store_.get()->*records.store)(change, edit.record(), edit.origin(), result));
                stored != dbcode::Ok) {
                return stored;
            }
            // The store found no row to change. For example, if the record was selected at version
            // 3 and another program has since stored version 4, a write for version 3 changes
            // nothing. Returning here also skips the history entry.
            if (result.changes == 0) {
                return note(dbcode::Changed,
                            fmt::format("{}: the {} was changed or removed meanwhile", call,
                                        records.record));
            }
            if (!historyOn()) {
                return dbcode::Ok;
            }
            return update
                       ? (this->*records.history)(HistoryAction::Update, &edit.loaded(),
                                                  &edit.record())
                       : (this->*records.history)(HistoryAction::Delete, &edit.loaded(), nullptr);
        });
        // The origin keeps its old version after a failure, so another attempt is checked against
        // the same row state.
        if (code != dbcode::Ok) {
            return code;
        }
        if (update) {
            // Keeps step with the stored row: after an update from version 3 the buffer holds 4.
            // Without this the next update from the same buffer would give dbcode::Changed.
            ++edit.origin().version;
            edit.updated();
        } else {
            edit.clear();
        }
        return dbcode::Ok;
    });
}

template <typename Record>
DbCode CvsdbRules::cancelRecord(DbHandle handle, const RecordTable<Record>& records) {
    return withBuffer(handle, records, [&](EditBuffer<Record, StoredRow>& edit) {
        edit.clear();
        settle();
        return dbcode::Ok;
    });
}

template <typename Record>
DbCode CvsdbRules::checkUnique(DbCode code, const std::optional<std::int64_t>& holder,
                               const EditBuffer<Record, StoredRow>& edit) {
    if (code != dbcode::Ok) {
        return fromStore(code);
    }
    if (!holder) {
        return dbcode::Ok;
    }
    // A record may keep its own value: with a buffer selected from row 7, holder 7 gives Ok and
    // holder 9 gives InUse. A buffer not in state Stored has no row of its own, so any holder
    // means InUse.
    const bool own = edit.state() == EditState::Stored && *holder == edit.origin().rowId;
    return own ? dbcode::Ok : dbcode::InUse;
}

// The two tables.
template DbCode CvsdbRules::selectRecord(DbHandle, const RecordTable<PersonRecord>&, DbCode,
                                         const std::function<DbCode(PersonRecord&, StoredRow&)>&);
// The template bodies are in this source file, so other files can link only to the instantiations
// listed here; a further record type needs its own set.
template DbCode CvsdbRules::addRecord(DbHandle, const RecordTable<PersonRecord>&);
template DbCode CvsdbRules::changeRecord(DbHandle, const RecordTable<PersonRecord>&, StoreChange);
template DbCode CvsdbRules::cancelRecord(DbHandle, const RecordTable<PersonRecord>&);
template DbCode CvsdbRules::checkUnique(DbCode, const std::optional<std::int64_t>&,
                                        const PersonBuffer&);
template DbCode CvsdbRules::selectRecord(DbHandle, const RecordTable<IdRecord>&, DbCode,
                                         const std::function<DbCode(IdRecord&, StoredRow&)>&);
template DbCode CvsdbRules::addRecord(DbHandle, const RecordTable<IdRecord>&);
template DbCode CvsdbRules::changeRecord(DbHandle, const RecordTable<IdRecord>&, StoreChange);
template DbCode CvsdbRules::cancelRecord(DbHandle, const RecordTable<IdRecord>&);
template DbCode CvsdbRules::checkUnique(DbCode, const std::optional<std::int64_t>&,
                                        const IdBuffer&);
