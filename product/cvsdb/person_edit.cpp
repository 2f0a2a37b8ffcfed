// The personnel table of SqliteCvsdb: its record and SQL, its select, setters, commits and cancel.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/cp1252.h"
#include "product/cvsdb/password_hash.h"
#include "product/cvsdb/password_pool.h"
#include "product/cvsdb/sqlite_connection.h"
#include "product/cvsdb/sqlite_cvsdb.h"
#include "product/cvsdb/value_rules.h"

namespace {

constexpr const char* kSelectSql =
    "SELECT id, name, pcode, department_id, access_level_id, user_group_id, language_id, "
    "area_access1, area_access2, password_hash, comment, version FROM person WHERE name = ?1";
constexpr const char* kNameOwnerSql = "SELECT id FROM person WHERE name = ?1";
constexpr const char* kPcodeOwnerSql = "SELECT id FROM person WHERE pcode = ?1";
constexpr const char* kInsertSql =
    "INSERT INTO person (name, pcode, department_id, access_level_id, user_group_id, "
    "language_id, area_access1, area_access2, password_hash, comment, version) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 1)";
constexpr const char* kUpdateSql =
    "UPDATE person SET name = ?1, pcode = ?2, department_id = ?3, access_level_id = ?4, "
    "user_group_id = ?5, language_id = ?6, area_access1 = ?7, area_access2 = ?8, "
    "password_hash = ?9, comment = ?10, version = version + 1 WHERE id = ?11 AND version = ?12";
constexpr const char* kDeleteSql = "DELETE FROM person WHERE id = ?1 AND version = ?2";

// One look-up statement per lookup table, in the order of the `lookup` index.
const char* const kLookupSql[] = {
    "SELECT id FROM department WHERE name = ?1",
    "SELECT id FROM access_level WHERE name = ?1",
    "SELECT id FROM user_group WHERE name = ?1",
    "SELECT id FROM language WHERE name = ?1",
};
enum Lookup { kDepartment = 0, kAccessLevel = 1, kUserGroup = 2, kLanguage = 3 };
constexpr const char* kDataVersionSql = "PRAGMA data_version";
// Names kept per lookup table at most.
constexpr std::size_t kLookupCacheRoom = 256;

// The start of a setter of an optional text, where an empty text means none. A refused text gives
// its code, an empty one clears `field` and gives dbcode::Ok: either ends the call. Nothing when a
// value is to be set.
template <typename Field>
std::optional<DbCode> NoneOrRefused(const char* text, std::optional<Field>& field) {
    if (const DbCode code = Value_CheckText(text, kNameWidth, false); code != dbcode::Ok) {
        return code;
    }
    if (text[0] == '\0') {
        field.reset();
        return dbcode::Ok;
    }
    return std::nullopt;
}

// Templates, so that they need not name the private record types.
template <typename Record>
const char* PersonMissing(const Record& person) {
    return person.name.empty() ? "the new person has no name" : nullptr;
}

template <typename Record, typename Row>
void ReadPerson(const Query& query, Record& person, Row& row) {
    row.rowId = query.integer(0);
    person.name = query.text(1);
    person.pcode = query.optionalText(2);
    person.department = query.optionalInteger(3);
    person.accessLevel = query.optionalInteger(4);
    person.userGroup = query.optionalInteger(5);
    person.language = query.optionalInteger(6);
    person.areaAccess1 = static_cast<std::int16_t>(query.integer(7));
    person.areaAccess2 = static_cast<std::int16_t>(query.integer(8));
    person.passwordHash = query.optionalText(9);
    person.comment = query.text(10);
    row.version = query.integer(11);
}

template <typename Record>
void BindPersonFields(Query& query, const Record& person) {
    query.bind(1, std::string_view(person.name));
    query.bind(2, person.pcode);
    query.bind(3, person.department);
    query.bind(4, person.accessLevel);
    query.bind(5, person.userGroup);
    query.bind(6, person.language);
    query.bind(7, std::int64_t{person.areaAccess1});
    query.bind(8, std::int64_t{person.areaAccess2});
    query.bind(9, person.passwordHash);
    query.bind(10, std::string_view(person.comment));
}

}  // namespace

const SqliteCvsdb::RecordTable<SqliteCvsdb::PersonRecord> SqliteCvsdb::kPersonTable = {
    .kind = Kind::Personnel,
    .buffer = &Table::person,
    .initial = &SqliteCvsdb::newPerson,
    .addCall = "prAdd",
    .updateCall = "prUpdate",
    .deleteCall = "prDelete",
    .record = "person",
    .missing = &PersonMissing<PersonRecord>,
    .selectSql = kSelectSql,
    .read = &ReadPerson<PersonRecord, StoredRow>,
    .insertSql = kInsertSql,
    .updateSql = kUpdateSql,
    .deleteSql = kDeleteSql,
    .fieldCount = 10,
    .bindFields = &BindPersonFields<PersonRecord>,
};

DbCode SqliteCvsdb::prSelectByName(const char* name, DbHandle handle) {
    return selectRecord(
        handle, kPersonTable, Value_CheckText(name, kNameWidth, true),
        [name](Query& query) { query.bind(1, std::string_view(Cp1252_ToUtf8(name))); });
}

DbCode SqliteCvsdb::prSetName(const char* text, DbHandle handle) {
    return setRecord(handle, kPersonTable, [&](PersonBuffer& edit) {
        if (const DbCode code = Value_CheckText(text, kNameWidth, true); code != dbcode::Ok) {
            return code;
        }
        std::string utf8 = Cp1252_ToUtf8(text);
        if (const DbCode code = checkUnique(
                kNameOwnerSql, [&](Query& query) { query.bind(1, std::string_view(utf8)); }, edit);
            code != dbcode::Ok) {
            return code;
        }
        edit.record().name = std::move(utf8);
        return dbcode::Ok;
    });
}

DbCode SqliteCvsdb::prSetPcode(const char* text, DbHandle handle) {
    return setRecord(handle, kPersonTable, [&](PersonBuffer& edit) {
        std::optional<std::string>& pcode = edit.record().pcode;
        if (const auto done = NoneOrRefused(text, pcode)) {
            return *done;
        }
        std::string utf8 = Cp1252_ToUtf8(text);
        if (const DbCode code = checkUnique(
                kPcodeOwnerSql, [&](Query& query) { query.bind(1, std::string_view(utf8)); }, edit);
            code != dbcode::Ok) {
            return code;
        }
        pcode = std::move(utf8);
        return dbcode::Ok;
    });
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

DbCode SqliteCvsdb::setLookup(const char* text, int lookup,
                              std::optional<std::int64_t> PersonRecord::*member, DbHandle handle) {
    return setRecord(handle, kPersonTable, [&](PersonBuffer& edit) {
        std::optional<std::int64_t>& field = edit.record().*member;
        if (const auto done = NoneOrRefused(text, field)) {
            return *done;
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
    });
}

DbCode SqliteCvsdb::prSetDepartment(const char* text, DbHandle handle) {
    return setLookup(text, kDepartment, &PersonRecord::department, handle);
}

DbCode SqliteCvsdb::prSetAccessLevel(const char* text, DbHandle handle) {
    return setLookup(text, kAccessLevel, &PersonRecord::accessLevel, handle);
}

DbCode SqliteCvsdb::prSetUserGroup(const char* text, DbHandle handle) {
    return setLookup(text, kUserGroup, &PersonRecord::userGroup, handle);
}

DbCode SqliteCvsdb::prSetLanguage(const char* text, DbHandle handle) {
    return setLookup(text, kLanguage, &PersonRecord::language, handle);
}

DbCode SqliteCvsdb::prSetPassword(const char* text, DbHandle handle) {
    return setRecord(handle, kPersonTable, [&](PersonBuffer& edit) {
        std::optional<std::string>& passwordHash = edit.record().passwordHash;
        if (const auto done = NoneOrRefused(text, passwordHash)) {
            return *done;
        }
        std::string utf8 = Cp1252_ToUtf8(text);
        std::optional<std::string> hash;
        if (passwords_) {
            hash = passwords_->take(utf8);
        }
        if (!hash) {
            hash = Password_Hash(utf8, PasswordCost::Person);
        }
        Password_Wipe(utf8);
        if (!hash) {
            return note(dbcode::Refused, "the password hash cannot be computed");
        }
        passwordHash = std::move(*hash);
        return dbcode::Ok;
    });
}

bool SqliteCvsdb::prHashAhead(const char* password) {
    if (password == nullptr) {
        if (passwords_) {
            passwords_->clear();
        }
        return true;
    }
    std::optional<std::string> ignored;
    if (password[0] == '\0' || NoneOrRefused(password, ignored)) {
        return true;
    }
    if (!passwords_) {
        // Each worker needs the memory of one hash (19 MiB) while it runs; a finished entry is
        // only its two texts.
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        passwords_ = std::make_unique<PasswordPool>(threads, std::size_t{kDbHashAheadRoom});
    }
    passwords_->submit(Cp1252_ToUtf8(password));
    return true;
}

DbCode SqliteCvsdb::prSetComment(const char* text, DbHandle handle) {
    return setRecord(handle, kPersonTable, [&](PersonBuffer& edit) {
        if (const DbCode code = Value_CheckText(text, kCommentWidth, false); code != dbcode::Ok) {
            return code;
        }
        edit.record().comment = Cp1252_ToUtf8(text);
        return dbcode::Ok;
    });
}

DbCode SqliteCvsdb::setAreaAccess(std::int16_t value, std::int16_t PersonRecord::*member,
                                  DbHandle handle) {
    return setRecord(handle, kPersonTable, [&](PersonBuffer& edit) {
        if (value < 0 || value > 2) {
            return dbcode::Invalid;
        }
        edit.record().*member = value;
        return dbcode::Ok;
    });
}

DbCode SqliteCvsdb::prSetAreaAccess1(std::int16_t value, DbHandle handle) {
    return setAreaAccess(value, &PersonRecord::areaAccess1, handle);
}

DbCode SqliteCvsdb::prSetAreaAccess2(std::int16_t value, DbHandle handle) {
    return setAreaAccess(value, &PersonRecord::areaAccess2, handle);
}

DbCode SqliteCvsdb::prAdd(DbHandle handle) {
    return addRecord(handle, kPersonTable);
}

DbCode SqliteCvsdb::prUpdate(DbHandle handle) {
    return changeRecord(handle, kPersonTable, Change::Update);
}

DbCode SqliteCvsdb::prDelete(DbHandle handle) {
    return changeRecord(handle, kPersonTable, Change::Delete);
}

DbCode SqliteCvsdb::prCancel(DbHandle handle) {
    return cancelRecord(handle, kPersonTable);
}
