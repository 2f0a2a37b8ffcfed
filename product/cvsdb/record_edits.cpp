// The calls that the personnel and the ID table of SqliteCvsdb share: select, add, update, delete
// and cancel, on the rules of edit_buffer.h, and the setters' check of a value that no two records
// may have. What differs between the two tables, their SQL and their fields, comes with the table
// (RecordTable: person_edit.cpp, id_edit.cpp).
#include <string>
#include <utility>

#include <fmt/format.h>

#include "product/cvsdb/sqlite_connection.h"
#include "product/cvsdb/sqlite_cvsdb.h"

template <typename Record>
DbCode SqliteCvsdb::selectRecord(DbHandle handle, const RecordTable<Record>& records,
                                 DbCode keyCheck, const std::function<void(Query&)>& bindKey) {
    return withBuffer(handle, records, [&](EditBuffer<Record, StoredRow>& edit) {
        const SettleOnReturn settle{*this};  // a failed select leaves nothing pending
        edit.clear();
        if (keyCheck != dbcode::Ok) {
            return keyCheck;
        }
        if (const DbCode code = beginRead(); code != dbcode::Ok) {
            return code;
        }
        Query query(*connection_, records.selectSql);
        bindKey(query);
        const int rc = query.step();
        if (rc == SQLITE_DONE) {
            return dbcode::NotFound;
        }
        if (rc != SQLITE_ROW) {
            return fail(rc);
        }
        Record record;
        StoredRow row;
        records.read(query, record, row);
        edit.load(std::move(record), row);
        return dbcode::Ok;
    });
}

template <typename Record>
DbCode SqliteCvsdb::addRecord(DbHandle handle, const RecordTable<Record>& records) {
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
        std::int64_t changes = 0;
        std::int64_t rowId = 0;
        const DbCode code = storeRow(
            records.insertSql, [&](Query& query) { records.bindFields(query, edit.record()); },
            changes, rowId);
        if (code != dbcode::Ok) {
            return code;
        }
        edit.stored(StoredRow{rowId, 1});
        return dbcode::Ok;
    });
}

template <typename Record>
DbCode SqliteCvsdb::changeRecord(DbHandle handle, const RecordTable<Record>& records,
                                 Change change) {
    return withBuffer(handle, records, [&](EditBuffer<Record, StoredRow>& edit) {
        const SettleOnReturn settle{*this};
        const bool update = change == Change::Update;
        const char* call = update ? records.updateCall : records.deleteCall;
        if (edit.state() != EditState::Stored) {
            return note(cvsdbcode::NothingToStore,
                        fmt::format("{}: no selected {} in the edit buffer", call, records.record));
        }
        edit.endEdit();
        const auto bind = [&](Query& query) {
            int next = 1;
            if (update) {
                records.bindFields(query, edit.record());
                next = records.fieldCount + 1;
            }
            query.bind(next, edit.origin().rowId);
            query.bind(next + 1, edit.origin().version);
        };
        std::int64_t changes = 0;
        std::int64_t rowId = 0;
        if (const DbCode code =
                storeRow(update ? records.updateSql : records.deleteSql, bind, changes, rowId);
            code != dbcode::Ok) {
            return code;
        }
        if (changes == 0) {
            return note(dbcode::Changed, fmt::format("{}: the {} was changed or removed meanwhile",
                                                     call, records.record));
        }
        if (update) {
            ++edit.origin().version;
        } else {
            edit.clear();
        }
        return dbcode::Ok;
    });
}

template <typename Record>
DbCode SqliteCvsdb::cancelRecord(DbHandle handle, const RecordTable<Record>& records) {
    return withBuffer(handle, records, [&](EditBuffer<Record, StoredRow>& edit) {
        edit.clear();
        settle();
        return dbcode::Ok;
    });
}

template <typename Record>
DbCode SqliteCvsdb::checkUnique(const char* sql, const std::function<void(Query&)>& bind,
                                const EditBuffer<Record, StoredRow>& edit) {
    if (const DbCode code = beginRead(); code != dbcode::Ok) {
        return code;
    }
    Query query(*connection_, sql);
    bind(query);
    const int rc = query.step();
    if (rc == SQLITE_DONE) {
        return dbcode::Ok;
    }
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    const bool own = edit.state() == EditState::Stored && query.integer(0) == edit.origin().rowId;
    return own ? dbcode::Ok : dbcode::InUse;
}

// The two tables.
template DbCode SqliteCvsdb::selectRecord(DbHandle, const RecordTable<PersonRecord>&, DbCode,
                                          const std::function<void(Query&)>&);
template DbCode SqliteCvsdb::addRecord(DbHandle, const RecordTable<PersonRecord>&);
template DbCode SqliteCvsdb::changeRecord(DbHandle, const RecordTable<PersonRecord>&, Change);
template DbCode SqliteCvsdb::cancelRecord(DbHandle, const RecordTable<PersonRecord>&);
template DbCode SqliteCvsdb::checkUnique(const char*, const std::function<void(Query&)>&,
                                         const PersonBuffer&);
template DbCode SqliteCvsdb::selectRecord(DbHandle, const RecordTable<IdRecord>&, DbCode,
                                          const std::function<void(Query&)>&);
template DbCode SqliteCvsdb::addRecord(DbHandle, const RecordTable<IdRecord>&);
template DbCode SqliteCvsdb::changeRecord(DbHandle, const RecordTable<IdRecord>&, Change);
template DbCode SqliteCvsdb::cancelRecord(DbHandle, const RecordTable<IdRecord>&);
template DbCode SqliteCvsdb::checkUnique(const char*, const std::function<void(Query&)>&,
                                         const IdBuffer&);
