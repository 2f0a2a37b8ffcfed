// The ID table of SqliteCvsdb: select, setters, getters, commits and cancel.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/cp1252.h"
#include "product/cvsdb/sqlite_connection.h"
#include "product/cvsdb/sqlite_cvsdb.h"
#include "product/cvsdb/value_rules.h"

namespace {

const char* const kSelectSql =
    "SELECT i.id, i.person_id, p.name, i.type, i.number, i.pin, i.validity, i.valid_from, "
    "i.valid_to, i.version FROM person_id i JOIN person p ON p.id = i.person_id "
    "WHERE i.number = ?1 AND i.type = ?2";
const char* const kOwnerSql = "SELECT id, name FROM person WHERE name = ?1";
const char* const kPairOwnerSql = "SELECT id FROM person_id WHERE type = ?1 AND number = ?2";
const char* const kInsertSql =
    "INSERT INTO person_id (person_id, type, number, pin, validity, valid_from, valid_to, "
    "version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)";
const char* const kUpdateSql =
    "UPDATE person_id SET person_id = ?1, type = ?2, number = ?3, pin = ?4, validity = ?5, "
    "valid_from = ?6, valid_to = ?7, version = version + 1 WHERE id = ?8 AND version = ?9";
const char* const kDeleteSql = "DELETE FROM person_id WHERE id = ?1 AND version = ?2";

}  // namespace

void SqliteCvsdb::resetId(IdEdit& edit) const {
    edit = IdEdit{};
    edit.validFrom = now();
    edit.validTo = Cvsdb_FarEnd();
}

SqliteCvsdb::IdEdit* SqliteCvsdb::beginIdEdit(DbHandle handle) {
    Table* table = find(handle, Kind::Id);
    if (table == nullptr) {
        return nullptr;
    }
    IdEdit& edit = table->id;
    if (edit.state == EditState::Empty || edit.restartOnSet) {
        resetId(edit);
        edit.state = EditState::New;
    }
    return &edit;
}

DbCode SqliteCvsdb::idSelectByNumberAndType(std::int32_t number, std::int16_t type,
                                            DbHandle handle) {
    Table* table = find(handle, Kind::Id);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    const SettleOnReturn settle{*this};  // a failed select leaves nothing pending
    IdEdit& edit = table->id;
    edit = IdEdit{};
    if (!Value_IsIdNumber(number) || !Value_IsIdType(type)) {
        return dbcode::Invalid;
    }
    if (const DbCode code = beginRead(); code != dbcode::Ok) {
        return code;
    }
    Query query(*connection_, kSelectSql);
    query.bind(1, std::int64_t{number});
    query.bind(2, std::int64_t{type});
    const int rc = query.step();
    if (rc == SQLITE_DONE) {
        return dbcode::NotFound;
    }
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    edit.state = EditState::Stored;
    edit.rowId = query.integer(0);
    edit.owner = query.integer(1);
    edit.ownerName = query.text(2);
    edit.type = static_cast<std::int16_t>(query.integer(3));
    edit.number = static_cast<std::int32_t>(query.integer(4));
    edit.pin = query.text(5);
    edit.validity = static_cast<std::int16_t>(query.integer(6));
    edit.validFrom = static_cast<TimeValue>(query.integer(7));
    edit.validTo = static_cast<TimeValue>(query.integer(8));
    edit.version = query.integer(9);
    return dbcode::Ok;
}

DbCode SqliteCvsdb::idSetOwner(const char* name, DbHandle handle) {
    IdEdit* edit = beginIdEdit(handle);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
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
    edit->owner = query.integer(0);
    edit->ownerName = query.text(1);
    return dbcode::Ok;
}

DbCode SqliteCvsdb::checkIdUnique(const IdEdit& edit) {
    if (!edit.type || !edit.number) {
        return dbcode::Ok;
    }
    if (const DbCode code = beginRead(); code != dbcode::Ok) {
        return code;
    }
    Query query(*connection_, kPairOwnerSql);
    query.bind(1, std::int64_t{*edit.type});
    query.bind(2, std::int64_t{*edit.number});
    const int rc = query.step();
    if (rc == SQLITE_DONE) {
        return dbcode::Ok;
    }
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    const bool own = edit.state == EditState::Stored && query.integer(0) == edit.rowId;
    return own ? dbcode::Ok : dbcode::InUse;
}

DbCode SqliteCvsdb::idSetType(std::int16_t type, DbHandle handle) {
    IdEdit* edit = beginIdEdit(handle);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (!Value_IsIdType(type)) {
        return dbcode::Invalid;
    }
    const auto previous = edit->type;
    edit->type = type;
    if (const DbCode code = checkIdUnique(*edit); code != dbcode::Ok) {
        edit->type = previous;
        return code;
    }
    return dbcode::Ok;
}

DbCode SqliteCvsdb::idSetNumber(std::int32_t number, DbHandle handle) {
    IdEdit* edit = beginIdEdit(handle);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (!Value_IsIdNumber(number)) {
        return dbcode::Invalid;
    }
    const auto previous = edit->number;
    edit->number = number;
    if (const DbCode code = checkIdUnique(*edit); code != dbcode::Ok) {
        edit->number = previous;
        return code;
    }
    return dbcode::Ok;
}

DbCode SqliteCvsdb::idSetPIN(const char* pin, DbHandle handle) {
    IdEdit* edit = beginIdEdit(handle);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (pin == nullptr) {
        return dbcode::NotAccepted;
    }
    if (!Value_IsPin(pin)) {
        return dbcode::Invalid;
    }
    edit->pin = pin;
    return dbcode::Ok;
}

DbCode SqliteCvsdb::idSetValidity(std::int16_t validity, DbHandle handle) {
    IdEdit* edit = beginIdEdit(handle);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (validity != 0 && validity != 1) {
        return dbcode::Invalid;
    }
    edit->validity = validity;
    return dbcode::Ok;
}

DbCode SqliteCvsdb::idSetValidityPeriod(TimeValue from, TimeValue to, DbHandle handle) {
    IdEdit* edit = beginIdEdit(handle);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (from == 0 || to == 0) {
        return dbcode::NotAccepted;
    }
    if (from > to) {
        return dbcode::Invalid;
    }
    edit->validFrom = from;
    edit->validTo = to;
    return dbcode::Ok;
}

DbCode SqliteCvsdb::idGetOwner(char* name, DbHandle handle) {
    Table* table = find(handle, Kind::Id);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (name == nullptr) {
        return dbcode::NotAccepted;
    }
    name[0] = '\0';
    const IdEdit& edit = table->id;
    if (edit.state == EditState::Empty) {
        return note(cvsdbcode::NothingToStore, "idGetOwner: the edit buffer is empty");
    }
    const std::string text = Cp1252_FromUtf8(edit.ownerName);
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(kDbNameBuffer - 1));
    std::memcpy(name, text.data(), length);
    name[length] = '\0';
    return dbcode::Ok;
}

TimeValue SqliteCvsdb::idGetValidFrom(DbHandle handle) {
    Table* table = find(handle, Kind::Id);
    if (table == nullptr) {
        return 0;
    }
    return table->id.state == EditState::Empty ? now() : table->id.validFrom;
}

TimeValue SqliteCvsdb::idGetValidTo(DbHandle handle) {
    Table* table = find(handle, Kind::Id);
    if (table == nullptr) {
        return 0;
    }
    return table->id.state == EditState::Empty ? Cvsdb_FarEnd() : table->id.validTo;
}

namespace {

template <typename Edit>
void BindIdFields(Query& query, const Edit& edit) {
    query.bind(1, *edit.owner);
    query.bind(2, std::int64_t{*edit.type});
    query.bind(3, std::int64_t{*edit.number});
    query.bind(4, std::string_view(edit.pin));
    query.bind(5, std::int64_t{edit.validity});
    query.bind(6, std::int64_t{edit.validFrom});
    query.bind(7, std::int64_t{edit.validTo});
}

}  // namespace

DbCode SqliteCvsdb::idAdd(DbHandle handle) {
    Table* table = find(handle, Kind::Id);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    const SettleOnReturn settle{*this};
    IdEdit& edit = table->id;
    if (edit.state != EditState::New) {
        return note(cvsdbcode::NothingToStore, "idAdd: no new ID in the edit buffer");
    }
    edit.restartOnSet = true;
    if (!edit.owner || !edit.type || !edit.number) {
        return note(cvsdbcode::Incomplete, "idAdd: the new ID lacks its owner, type or number");
    }
    std::int64_t changes = 0;
    std::int64_t rowId = 0;
    const DbCode code = storeRow(
        kInsertSql, [&edit](Query& query) { BindIdFields(query, edit); }, changes, rowId);
    if (code != dbcode::Ok) {
        return code;
    }
    edit.rowId = rowId;
    edit.version = 1;
    edit.state = EditState::Stored;
    return dbcode::Ok;
}

DbCode SqliteCvsdb::idUpdate(DbHandle handle) {
    Table* table = find(handle, Kind::Id);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    const SettleOnReturn settle{*this};
    IdEdit& edit = table->id;
    const DbCode code = storeSelected(
        edit.state, edit.restartOnSet, kUpdateSql,
        [&edit](Query& query) {
            BindIdFields(query, edit);
            query.bind(8, edit.rowId);
            query.bind(9, edit.version);
        },
        "idUpdate", "ID");
    if (code == dbcode::Ok) {
        ++edit.version;
    }
    return code;
}

DbCode SqliteCvsdb::idDelete(DbHandle handle) {
    Table* table = find(handle, Kind::Id);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    const SettleOnReturn settle{*this};
    IdEdit& edit = table->id;
    const DbCode code = storeSelected(
        edit.state, edit.restartOnSet, kDeleteSql,
        [&edit](Query& query) {
            query.bind(1, edit.rowId);
            query.bind(2, edit.version);
        },
        "idDelete", "ID");
    if (code == dbcode::Ok) {
        edit = IdEdit{};
    }
    return code;
}

DbCode SqliteCvsdb::idCancel(DbHandle handle) {
    Table* table = find(handle, Kind::Id);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    table->id = IdEdit{};
    settle();
    return dbcode::Ok;
}
