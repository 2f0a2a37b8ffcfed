// The ID table of SqliteCvsdb: its record and SQL, its select, setters, getters, commits and
// cancel.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cp1252.h"
#include "product/cvsdb/sqlite_connection.h"
#include "product/cvsdb/sqlite_cvsdb.h"
#include "product/cvsdb/value_rules.h"

namespace {

constexpr const char* kSelectSql =
    "SELECT i.id, i.person_id, p.name, i.type, i.number, i.pin, i.validity, i.valid_from, "
    "i.valid_to, i.version FROM person_id i JOIN person p ON p.id = i.person_id "
    "WHERE i.number = ?1 AND i.type = ?2";
constexpr const char* kOwnerSql = "SELECT id, name FROM person WHERE name = ?1";
constexpr const char* kPairOwnerSql = "SELECT id FROM person_id WHERE type = ?1 AND number = ?2";
constexpr const char* kInsertSql =
    "INSERT INTO person_id (person_id, type, number, pin, validity, valid_from, valid_to, "
    "version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)";
constexpr const char* kUpdateSql =
    "UPDATE person_id SET person_id = ?1, type = ?2, number = ?3, pin = ?4, validity = ?5, "
    "valid_from = ?6, valid_to = ?7, version = version + 1 WHERE id = ?8 AND version = ?9";
constexpr const char* kDeleteSql = "DELETE FROM person_id WHERE id = ?1 AND version = ?2";

// Templates, so that they need not name the private record types.
template <typename Record>
const char* IdMissing(const Record& id) {
    return !id.owner || !id.type || !id.number ? "the new ID lacks its owner, type or number"
                                               : nullptr;
}

template <typename Record, typename Row>
void ReadId(const Query& query, Record& id, Row& row) {
    row.rowId = query.integer(0);
    id.owner = query.integer(1);
    id.ownerName = query.text(2);
    id.type = static_cast<std::int16_t>(query.integer(3));
    id.number = static_cast<std::int32_t>(query.integer(4));
    id.pin = query.text(5);
    id.validity = static_cast<std::int16_t>(query.integer(6));
    id.validFrom = static_cast<TimeValue>(query.integer(7));
    id.validTo = static_cast<TimeValue>(query.integer(8));
    row.version = query.integer(9);
}

// Only a complete record is stored (IdMissing).
template <typename Record>
void BindIdFields(Query& query, const Record& id) {
    query.bind(1, *id.owner);
    query.bind(2, std::int64_t{*id.type});
    query.bind(3, std::int64_t{*id.number});
    query.bind(4, std::string_view(id.pin));
    query.bind(5, std::int64_t{id.validity});
    query.bind(6, std::int64_t{id.validFrom});
    query.bind(7, std::int64_t{id.validTo});
}

}  // namespace

const SqliteCvsdb::RecordTable<SqliteCvsdb::IdRecord> SqliteCvsdb::kIdTable = {
    .kind = Kind::Id,
    .buffer = &Table::id,
    .initial = &SqliteCvsdb::newId,
    .addCall = "idAdd",
    .updateCall = "idUpdate",
    .deleteCall = "idDelete",
    .record = "ID",
    .missing = &IdMissing<IdRecord>,
    .selectSql = kSelectSql,
    .read = &ReadId<IdRecord, StoredRow>,
    .insertSql = kInsertSql,
    .updateSql = kUpdateSql,
    .deleteSql = kDeleteSql,
    .fieldCount = 7,
    .bindFields = &BindIdFields<IdRecord>,
};

SqliteCvsdb::IdRecord SqliteCvsdb::newId() const {
    IdRecord id;
    id.validFrom = now();
    id.validTo = Cvsdb_FarEnd();
    return id;
}

DbCode SqliteCvsdb::idSelectByNumberAndType(std::int32_t number, std::int16_t type,
                                            DbHandle handle) {
    const DbCode keyCheck =
        Value_IsIdNumber(number) && Value_IsIdType(type) ? dbcode::Ok : dbcode::Invalid;
    return selectRecord(handle, kIdTable, keyCheck, [number, type](Query& query) {
        query.bind(1, std::int64_t{number});
        query.bind(2, std::int64_t{type});
    });
}

DbCode SqliteCvsdb::idSetOwner(const char* name, DbHandle handle) {
    return setRecord(handle, kIdTable, [&](IdBuffer& edit) {
        if (const DbCode code = Value_CheckText(name, kNameWidth, true); code != dbcode::Ok) {
            return code;
        }
        if (const DbCode code = beginRead(); code != dbcode::Ok) {
            return code;
        }
        Query query(*connection_, kOwnerSql);
        query.bind(1, std::string_view(Cp1252_ToUtf8(name)));
        const int rc = query.step();
        if (rc == SQLITE_DONE) {
            return dbcode::NotFound;
        }
        if (rc != SQLITE_ROW) {
            return fail(rc);
        }
        edit.record().owner = query.integer(0);
        edit.record().ownerName = query.text(1);
        return dbcode::Ok;
    });
}

DbCode SqliteCvsdb::checkIdUnique(const IdBuffer& edit) {
    const IdRecord& id = edit.record();
    if (!id.type || !id.number) {
        return dbcode::Ok;
    }
    return checkUnique(
        kPairOwnerSql,
        [&id](Query& query) {
            query.bind(1, std::int64_t{*id.type});
            query.bind(2, std::int64_t{*id.number});
        },
        edit);
}

template <typename Value>
DbCode SqliteCvsdb::setIdPair(std::optional<Value> IdRecord::*part, Value value, bool valid,
                              DbHandle handle) {
    return setRecord(handle, kIdTable, [&](IdBuffer& edit) {
        if (!valid) {
            return dbcode::Invalid;
        }
        std::optional<Value>& field = edit.record().*part;
        const std::optional<Value> previous = field;
        field = value;
        if (const DbCode code = checkIdUnique(edit); code != dbcode::Ok) {
            field = previous;
            return code;
        }
        return dbcode::Ok;
    });
}

DbCode SqliteCvsdb::idSetType(std::int16_t type, DbHandle handle) {
    return setIdPair(&IdRecord::type, type, Value_IsIdType(type), handle);
}

DbCode SqliteCvsdb::idSetNumber(std::int32_t number, DbHandle handle) {
    return setIdPair(&IdRecord::number, number, Value_IsIdNumber(number), handle);
}

DbCode SqliteCvsdb::idSetPIN(const char* pin, DbHandle handle) {
    return setRecord(handle, kIdTable, [&](IdBuffer& edit) {
        if (pin == nullptr) {
            return dbcode::NotAccepted;
        }
        if (!Value_IsPin(pin)) {
            return dbcode::Invalid;
        }
        edit.record().pin = pin;
        return dbcode::Ok;
    });
}

DbCode SqliteCvsdb::idSetValidity(std::int16_t validity, DbHandle handle) {
    return setRecord(handle, kIdTable, [&](IdBuffer& edit) {
        if (validity != 0 && validity != 1) {
            return dbcode::Invalid;
        }
        edit.record().validity = validity;
        return dbcode::Ok;
    });
}

DbCode SqliteCvsdb::idSetValidityPeriod(TimeValue from, TimeValue to, DbHandle handle) {
    return setRecord(handle, kIdTable, [&](IdBuffer& edit) {
        if (from == 0 || to == 0) {
            return dbcode::NotAccepted;
        }
        if (from > to) {
            return dbcode::Invalid;
        }
        edit.record().validFrom = from;
        edit.record().validTo = to;
        return dbcode::Ok;
    });
}

DbCode SqliteCvsdb::idGetOwner(char* name, DbHandle handle) {
    const IdBuffer* edit = buffer(handle, kIdTable);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (name == nullptr) {
        return dbcode::NotAccepted;
    }
    name[0] = '\0';
    if (edit->state() == EditState::Empty) {
        return note(cvsdbcode::NothingToStore, "idGetOwner: the edit buffer is empty");
    }
    const std::string text = Cp1252_FromUtf8(edit->record().ownerName);
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(kDbNameBuffer - 1));
    std::memcpy(name, text.data(), length);
    name[length] = '\0';
    return dbcode::Ok;
}

TimeValue SqliteCvsdb::idGetValidFrom(DbHandle handle) {
    const IdBuffer* edit = buffer(handle, kIdTable);
    if (edit == nullptr) {
        return 0;
    }
    return edit->state() == EditState::Empty ? now() : edit->record().validFrom;
}

TimeValue SqliteCvsdb::idGetValidTo(DbHandle handle) {
    const IdBuffer* edit = buffer(handle, kIdTable);
    if (edit == nullptr) {
        return 0;
    }
    return edit->state() == EditState::Empty ? Cvsdb_FarEnd() : edit->record().validTo;
}

DbCode SqliteCvsdb::idAdd(DbHandle handle) {
    return addRecord(handle, kIdTable);
}

DbCode SqliteCvsdb::idUpdate(DbHandle handle) {
    return changeRecord(handle, kIdTable, Change::Update);
}

DbCode SqliteCvsdb::idDelete(DbHandle handle) {
    return changeRecord(handle, kIdTable, Change::Delete);
}

DbCode SqliteCvsdb::idCancel(DbHandle handle) {
    return cancelRecord(handle, kIdTable);
}
