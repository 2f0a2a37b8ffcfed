// The personnel table of SqliteCvsdb: select, setters, commits and cancel.
#include <string_view>

#include "platform/cp1252.h"
#include "product/cvsdb/password_hash.h"
#include "product/cvsdb/sqlite_connection.h"
#include "product/cvsdb/sqlite_cvsdb.h"
#include "product/cvsdb/value_rules.h"

namespace {

const char* const kSelectSql =
    "SELECT id, name, pcode, department_id, access_level_id, user_group_id, language_id, "
    "area_access1, area_access2, password_hash, comment, version FROM person WHERE name = ?1";
const char* const kNameOwnerSql = "SELECT id FROM person WHERE name = ?1";
const char* const kPcodeOwnerSql = "SELECT id FROM person WHERE pcode = ?1";
const char* const kInsertSql =
    "INSERT INTO person (name, pcode, department_id, access_level_id, user_group_id, "
    "language_id, area_access1, area_access2, password_hash, comment, version) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 1)";
const char* const kUpdateSql =
    "UPDATE person SET name = ?1, pcode = ?2, department_id = ?3, access_level_id = ?4, "
    "user_group_id = ?5, language_id = ?6, area_access1 = ?7, area_access2 = ?8, "
    "password_hash = ?9, comment = ?10, version = version + 1 WHERE id = ?11 AND version = ?12";
const char* const kDeleteSql = "DELETE FROM person WHERE id = ?1 AND version = ?2";

// One look-up statement per lookup table, in the order of the `lookup` index.
const char* const kLookupSql[] = {
    "SELECT id FROM department WHERE name = ?1",
    "SELECT id FROM access_level WHERE name = ?1",
    "SELECT id FROM user_group WHERE name = ?1",
    "SELECT id FROM language WHERE name = ?1",
};
enum Lookup { kDepartment = 0, kAccessLevel = 1, kUserGroup = 2, kLanguage = 3 };
const char* const kDataVersionSql = "PRAGMA data_version";
// Names kept per lookup table at most.
constexpr std::size_t kLookupCacheRoom = 256;

}  // namespace

SqliteCvsdb::PersonEdit* SqliteCvsdb::beginPersonEdit(DbHandle handle) {
    Table* table = find(handle, Kind::Personnel);
    if (table == nullptr) {
        return nullptr;
    }
    PersonEdit& edit = table->person;
    if (edit.state == EditState::Empty || edit.restartOnSet) {
        edit = PersonEdit{};
        edit.state = EditState::New;
    }
    return &edit;
}

DbCode SqliteCvsdb::prSelectByName(const char* name, DbHandle handle) {
    Table* table = find(handle, Kind::Personnel);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    const SettleOnReturn settle{*this};  // a failed select leaves nothing pending
    PersonEdit& edit = table->person;
    edit = PersonEdit{};
    if (const DbCode code = Value_CheckText(name, kNameWidth, true); code != dbcode::Ok) {
        return code;
    }
    if (const DbCode code = beginRead(); code != dbcode::Ok) {
        return code;
    }
    Query query(*connection_, kSelectSql);
    query.bind(1, std::string_view(Cp1252_ToUtf8(name)));
    const int rc = query.step();
    if (rc == SQLITE_DONE) {
        return dbcode::NotFound;
    }
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    edit.state = EditState::Stored;
    edit.rowId = query.integer(0);
    edit.name = query.text(1);
    edit.pcode = query.optionalText(2);
    edit.department = query.optionalInteger(3);
    edit.accessLevel = query.optionalInteger(4);
    edit.userGroup = query.optionalInteger(5);
    edit.language = query.optionalInteger(6);
    edit.areaAccess1 = static_cast<std::int16_t>(query.integer(7));
    edit.areaAccess2 = static_cast<std::int16_t>(query.integer(8));
    edit.passwordHash = query.optionalText(9);
    edit.comment = query.text(10);
    edit.version = query.integer(11);
    return dbcode::Ok;
}

DbCode SqliteCvsdb::checkPersonUnique(const char* sql, const std::string& value,
                                      const PersonEdit& edit) {
    if (const DbCode code = beginRead(); code != dbcode::Ok) {
        return code;
    }
    Query query(*connection_, sql);
    query.bind(1, std::string_view(value));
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

DbCode SqliteCvsdb::prSetName(const char* text, DbHandle handle) {
    PersonEdit* edit = beginPersonEdit(handle);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (const DbCode code = Value_CheckText(text, kNameWidth, true); code != dbcode::Ok) {
        return code;
    }
    std::string utf8 = Cp1252_ToUtf8(text);
    if (const DbCode code = checkPersonUnique(kNameOwnerSql, utf8, *edit); code != dbcode::Ok) {
        return code;
    }
    edit->name = std::move(utf8);
    return dbcode::Ok;
}

DbCode SqliteCvsdb::prSetPcode(const char* text, DbHandle handle) {
    PersonEdit* edit = beginPersonEdit(handle);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (const DbCode code = Value_CheckText(text, kNameWidth, false); code != dbcode::Ok) {
        return code;
    }
    if (text[0] == '\0') {
        edit->pcode.reset();
        return dbcode::Ok;
    }
    std::string utf8 = Cp1252_ToUtf8(text);
    if (const DbCode code = checkPersonUnique(kPcodeOwnerSql, utf8, *edit); code != dbcode::Ok) {
        return code;
    }
    edit->pcode = std::move(utf8);
    return dbcode::Ok;
}

DbCode SqliteCvsdb::checkLookupCache() {
    if (lookups_.checked) {
        return dbcode::Ok;
    }
    Query query(*connection_, kDataVersionSql);
    const int rc = query.step();
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    const std::int64_t version = query.integer(0);
    if (version != lookups_.dataVersion) {
        for (auto& names : lookups_.names) {
            names.clear();
        }
        lookups_.dataVersion = version;
    }
    lookups_.checked = true;
    return dbcode::Ok;
}

DbCode SqliteCvsdb::setLookup(const char* text, int lookup, std::optional<std::int64_t>& field,
                              DbHandle /*handle*/) {
    if (const DbCode code = Value_CheckText(text, kNameWidth, false); code != dbcode::Ok) {
        return code;
    }
    if (text[0] == '\0') {
        field.reset();
        return dbcode::Ok;
    }
    if (const DbCode code = beginRead(); code != dbcode::Ok) {
        return code;
    }
    if (const DbCode code = checkLookupCache(); code != dbcode::Ok) {
        return code;
    }
    auto& names = lookups_.names[static_cast<std::size_t>(lookup)];
    std::string utf8 = Cp1252_ToUtf8(text);
    if (const auto known = names.find(utf8); known != names.end()) {
        if (!known->second) {
            return dbcode::NotFound;
        }
        field = *known->second;
        return dbcode::Ok;
    }
    Query query(*connection_, kLookupSql[lookup]);
    query.bind(1, std::string_view(utf8));
    const int rc = query.step();
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        return fail(rc);
    }
    std::optional<std::int64_t> id;
    if (rc == SQLITE_ROW) {
        id = query.integer(0);
    }
    if (names.size() >= kLookupCacheRoom) {
        names.clear();  // a file full of different names gains nothing from the cache
    }
    names.emplace(std::move(utf8), id);
    if (!id) {
        return dbcode::NotFound;
    }
    field = id;
    return dbcode::Ok;
}

DbCode SqliteCvsdb::prSetDepartment(const char* text, DbHandle handle) {
    PersonEdit* edit = beginPersonEdit(handle);
    return edit ? setLookup(text, kDepartment, edit->department, handle) : cvsdbcode::BadHandle;
}

DbCode SqliteCvsdb::prSetAccessLevel(const char* text, DbHandle handle) {
    PersonEdit* edit = beginPersonEdit(handle);
    return edit ? setLookup(text, kAccessLevel, edit->accessLevel, handle) : cvsdbcode::BadHandle;
}

DbCode SqliteCvsdb::prSetUserGroup(const char* text, DbHandle handle) {
    PersonEdit* edit = beginPersonEdit(handle);
    return edit ? setLookup(text, kUserGroup, edit->userGroup, handle) : cvsdbcode::BadHandle;
}

DbCode SqliteCvsdb::prSetLanguage(const char* text, DbHandle handle) {
    PersonEdit* edit = beginPersonEdit(handle);
    return edit ? setLookup(text, kLanguage, edit->language, handle) : cvsdbcode::BadHandle;
}

DbCode SqliteCvsdb::prSetPassword(const char* text, DbHandle handle) {
    PersonEdit* edit = beginPersonEdit(handle);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (const DbCode code = Value_CheckText(text, kNameWidth, false); code != dbcode::Ok) {
        return code;
    }
    if (text[0] == '\0') {
        edit->passwordHash.reset();
        return dbcode::Ok;
    }
    std::string utf8 = Cp1252_ToUtf8(text);
    auto hash = Password_Hash(utf8, PasswordCost::Person);
    Password_Wipe(utf8);
    if (!hash) {
        return note(dbcode::Refused, "the password hash cannot be computed");
    }
    edit->passwordHash = std::move(*hash);
    return dbcode::Ok;
}

DbCode SqliteCvsdb::prSetComment(const char* text, DbHandle handle) {
    PersonEdit* edit = beginPersonEdit(handle);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (const DbCode code = Value_CheckText(text, kCommentWidth, false); code != dbcode::Ok) {
        return code;
    }
    edit->comment = Cp1252_ToUtf8(text);
    return dbcode::Ok;
}

DbCode SqliteCvsdb::prSetAreaAccess1(std::int16_t value, DbHandle handle) {
    PersonEdit* edit = beginPersonEdit(handle);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (value < 0 || value > 2) {
        return dbcode::Invalid;
    }
    edit->areaAccess1 = value;
    return dbcode::Ok;
}

DbCode SqliteCvsdb::prSetAreaAccess2(std::int16_t value, DbHandle handle) {
    PersonEdit* edit = beginPersonEdit(handle);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (value < 0 || value > 2) {
        return dbcode::Invalid;
    }
    edit->areaAccess2 = value;
    return dbcode::Ok;
}

namespace {

template <typename Edit>
void BindPersonFields(Query& query, const Edit& edit) {
    query.bind(1, std::string_view(edit.name));
    query.bind(2, edit.pcode);
    query.bind(3, edit.department);
    query.bind(4, edit.accessLevel);
    query.bind(5, edit.userGroup);
    query.bind(6, edit.language);
    query.bind(7, std::int64_t{edit.areaAccess1});
    query.bind(8, std::int64_t{edit.areaAccess2});
    query.bind(9, edit.passwordHash);
    query.bind(10, std::string_view(edit.comment));
}

}  // namespace

DbCode SqliteCvsdb::prAdd(DbHandle handle) {
    Table* table = find(handle, Kind::Personnel);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    const SettleOnReturn settle{*this};
    PersonEdit& edit = table->person;
    if (edit.state != EditState::New) {
        return note(cvsdbcode::NothingToStore, "prAdd: no new person in the edit buffer");
    }
    edit.restartOnSet = true;
    if (edit.name.empty()) {
        return note(cvsdbcode::Incomplete, "prAdd: the new person has no name");
    }
    std::int64_t changes = 0;
    std::int64_t rowId = 0;
    const DbCode code = storeRow(
        kInsertSql, [&edit](Query& query) { BindPersonFields(query, edit); }, changes, rowId);
    if (code != dbcode::Ok) {
        return code;
    }
    edit.rowId = rowId;
    edit.version = 1;
    edit.state = EditState::Stored;
    return dbcode::Ok;
}

DbCode SqliteCvsdb::prUpdate(DbHandle handle) {
    Table* table = find(handle, Kind::Personnel);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    const SettleOnReturn settle{*this};
    PersonEdit& edit = table->person;
    const DbCode code = storeSelected(
        edit.state, edit.restartOnSet, kUpdateSql,
        [&edit](Query& query) {
            BindPersonFields(query, edit);
            query.bind(11, edit.rowId);
            query.bind(12, edit.version);
        },
        "prUpdate", "person");
    if (code == dbcode::Ok) {
        ++edit.version;
    }
    return code;
}

DbCode SqliteCvsdb::prDelete(DbHandle handle) {
    Table* table = find(handle, Kind::Personnel);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    const SettleOnReturn settle{*this};
    PersonEdit& edit = table->person;
    const DbCode code = storeSelected(
        edit.state, edit.restartOnSet, kDeleteSql,
        [&edit](Query& query) {
            query.bind(1, edit.rowId);
            query.bind(2, edit.version);
        },
        "prDelete", "person");
    if (code == dbcode::Ok) {
        edit = PersonEdit{};
    }
    return code;
}

DbCode SqliteCvsdb::prCancel(DbHandle handle) {
    Table* table = find(handle, Kind::Personnel);
    if (table == nullptr) {
        return cvsdbcode::BadHandle;
    }
    table->person = PersonEdit{};
    settle();
    return dbcode::Ok;
}
