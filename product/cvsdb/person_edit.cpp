// The personnel table of the library's rules: its select, setters, commits and cancel, and the
// passwords hashed ahead.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/cp1252.h"
#include "product/cvsdb/cvsdb_rules.h"
#include "product/cvsdb/password_hash.h"
#include "product/cvsdb/password_pool.h"
#include "product/cvsdb/value_rules.h"

namespace {

// The start of a setter of an optional text, where an empty text means none. A refused text gives
// its code, an empty one clears `field` and gives dbcode::Ok: either ends the call. Nothing when a
// value is to be set.
template <typename Field>
std::optional<DbCode> NoneOrRefused(const char* text, std::optional<Field>& field) {
    // The check comes before any write, so a refused text leaves the field as it was.
    if (const DbCode code = Value_CheckText(text, kNameWidth, false); code != dbcode::Ok) {
        return code;
    }
    if (text[0] == '\0') {
        field.reset();
        return dbcode::Ok;
    }
    return std::nullopt;
}

// Gives the reason why a record is incomplete, or null when it can be stored; the name is the one
// field demanded here.
const char* PersonMissing(const PersonRecord& person) {
    return person.name.empty() ? "the new person has no name" : nullptr;
}

}  // namespace

// The select, the setters, the add, update, delete and cancel below all hand this table to the
// shared record functions, so the person's buffer, completeness check, store function and history
// are named in one place.
const CvsdbRules::RecordTable<PersonRecord> CvsdbRules::kPersonTable = {
    .kind = Kind::Personnel,
    .buffer = &Table::person,
    .initial = &CvsdbRules::newPerson,
    .addCall = "prAdd",
    .updateCall = "prUpdate",
    .deleteCall = "prDelete",
    .record = "person",
    .missing = &PersonMissing,
    .store = &CvsdbStore::storePerson,
    .history = &CvsdbRules::personHistory,
};

// The name is checked before selectRecord is entered, and the check's code goes in as an argument.
// The lookup uses the UTF-8 form, because prSetName puts names into the record in that form.
DbCode CvsdbRules::prSelectByName(const char* name, DbHandle handle) {
    return selectRecord<PersonRecord>(handle, kPersonTable, Value_CheckText(name, kNameWidth, true),
                                      [&](PersonRecord& person, StoredRow& row) {
                                          return store_->selectPerson(Cp1252_ToUtf8(name), person,
                                                                      row);
                                      });
}

// Width first, then uniqueness, and the buffer is written last, so a refused name leaves the
// earlier one in place. Unlike the optional texts, the name has no branch that clears it.
DbCode CvsdbRules::prSetName(const char* text, DbHandle handle) {
    return setRecord(handle, kPersonTable, [&](PersonBuffer& edit) {
        if (const DbCode code = Value_CheckText(text, kNameWidth, true); code != dbcode::Ok) {
            return code;
        }
        std::string utf8 = Cp1252_ToUtf8(text);
        std::optional<std::int64_t> holder;
        if (const DbCode code = checkUnique(store_->personWithName(utf8, holder), holder, edit);
            code != dbcode::Ok) {
            return code;
        }
        edit.record().name = std::move(utf8);
        return dbcode::Ok;
    });
}

DbCode CvsdbRules::prSetPcode(const char* text, DbHandle handle) {
    return setRecord(handle, kPersonTable, [&](PersonBuffer& edit) {
        // A reference into the edit buffer, so that NoneOrRefused clears the field itself. An
        // empty text returns before the uniqueness check, so having no code never collides with
        // another person who has none.
        std::optional<std::string>& pcode = edit.record().pcode;
        if (const auto done = NoneOrRefused(text, pcode)) {
            return *done;
        }
        std::string utf8 = Cp1252_ToUtf8(text);
        std::optional<std::int64_t> holder;
        if (const DbCode code = checkUnique(store_->personWithPcode(utf8, holder), holder, edit);
            code != dbcode::Ok) {
            return code;
        }
        pcode = std::move(utf8);
        return dbcode::Ok;
    });
}

// Shared by the four setters below: the caller passes a text, the record keeps the id that the
// lookup table holds for it. The member pointer picks the field, so each setter must pair its
// table with the matching field.
DbCode CvsdbRules::setLookup(const char* text, LookupTable lookup,
                             std::optional<std::int64_t> PersonRecord::*member, DbHandle handle) {
    return setRecord(handle, kPersonTable, [&](PersonBuffer& edit) {
        std::optional<std::int64_t>& field = edit.record().*member;
        if (const auto done = NoneOrRefused(text, field)) {
            return *done;
        }
        std::optional<std::int64_t> id;
        // Three outcomes: a store failure returns its own code, a text without an entry gives
        // NotFound, and a found id is stored. In the first two the field keeps its earlier value.
        if (const DbCode code = fromStore(store_->lookup(lookup, Cp1252_ToUtf8(text), id));
            code != dbcode::Ok) {
            return code;
        }
        if (!id) {
            return dbcode::NotFound;
        }
        field = id;
        return dbcode::Ok;
    });
}

DbCode CvsdbRules::prSetDepartment(const char* text, DbHandle handle) {
    return setLookup(text, LookupTable::Department, &PersonRecord::department, handle);
}

DbCode CvsdbRules::prSetAccessLevel(const char* text, DbHandle handle) {
    return setLookup(text, LookupTable::AccessLevel, &PersonRecord::accessLevel, handle);
}

DbCode CvsdbRules::prSetUserGroup(const char* text, DbHandle handle) {
    return setLookup(text, LookupTable::UserGroup, &PersonRecord::userGroup, handle);
}

DbCode CvsdbRules::prSetLanguage(const char* text, DbHandle handle) {
    return setLookup(text, LookupTable::Language, &PersonRecord::language, handle);
}

// The record receives a hash, not the password; an empty text removes the hash. The hash comes
// from the pool when the password was announced through prHashAhead, and is computed on this
// thread otherwise.
DbCode CvsdbRules::prSetPassword(const char* text, DbHandle handle) {
    return setRecord(handle, kPersonTable, [&](PersonBuffer& edit) {
        std::optional<std::string>& passwordHash = edit.record().passwordHash;
        if (const auto done = NoneOrRefused(text, passwordHash)) {
            return *done;
        }
        std::string utf8 = Cp1252_ToUtf8(text);
        std::optional<std::string> hash;
        if (passwords_) {
            // The pool finds an entry by its exact text, so this conversion and the one in
            // prHashAhead must stay the same. The call may wait for a worker, and it drops the
            // entries submitted earlier, so passwords gain from the pool when they are set in the
            // order they were announced.
            hash = passwords_->take(utf8);
        }
        if (!hash) {
            // Reached without a pool, without an entry for this text, or when the worker could not
            // compute the hash. The cost is the one the pool uses, so both ways give equally
            // strong hashes.
            hash = Password_Hash(utf8, PasswordCost::Person);
        }
        // Wiped before the hash is tested, so that the failing exit leaves no clear copy in utf8
        // either.
        Password_Wipe(utf8);
        if (!hash) {
            return note(dbcode::Refused, "the password hash cannot be computed");
        }
        passwordHash = std::move(*hash);
        return dbcode::Ok;
    });
}

// Touches no record and needs no handle; it is a hint that changes the speed of prSetPassword, not
// its result. A null password empties the pool but keeps it and its threads for later use. The
// return is true on every path, also when nothing is queued.
bool CvsdbRules::prHashAhead(const char* password) {
    if (password == nullptr) {
        if (passwords_) {
            passwords_->clear();
        }
        return true;
    }
    std::optional<std::string> ignored;
    // prSetPassword ends early on an empty or refused text and would not take its hash, so hashing
    // it would be wasted. The optional passed along serves only to reuse the check.
    if (password[0] == '\0' || NoneOrRefused(password, ignored)) {
        return true;
    }
    // The pool and its threads start with the first usable password, so a caller that never
    // announces one pays nothing.
    if (!passwords_) {
        // Each worker needs the memory of one hash (19 MiB) while it runs; a finished entry is
        // only its two texts.
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        // hardware_concurrency may return 0 when the number of cores is unknown; the maximum with
        // 1 still gives one worker.
        passwords_ = std::make_unique<PasswordPool>(threads, std::size_t{kDbHashAheadRoom});
    }
    // This can block: a full pool whose oldest entry is unfinished makes the caller wait for it.
    passwords_->submit(Cp1252_ToUtf8(password));
    return true;
}

// The comment does not go through NoneOrRefused: an empty text is stored like any other instead of
// resetting the field.
DbCode CvsdbRules::prSetComment(const char* text, DbHandle handle) {
    return setRecord(handle, kPersonTable, [&](PersonBuffer& edit) {
        if (const DbCode code = Value_CheckText(text, kCommentWidth, false); code != dbcode::Ok) {
            return code;
        }
        edit.record().comment = Cp1252_ToUtf8(text);
        return dbcode::Ok;
    });
}

// Accepts 0, 1 and 2. A value such as -1 or 3 gives Invalid and leaves the field as it was.
DbCode CvsdbRules::setAreaAccess(std::int16_t value, std::int16_t PersonRecord::*member,
                                 DbHandle handle) {
    return setRecord(handle, kPersonTable, [&](PersonBuffer& edit) {
        if (value < 0 || value > 2) {
            return dbcode::Invalid;
        }
        edit.record().*member = value;
        return dbcode::Ok;
    });
}

DbCode CvsdbRules::prSetAreaAccess1(std::int16_t value, DbHandle handle) {
    return setAreaAccess(value, &PersonRecord::areaAccess1, handle);
}

DbCode CvsdbRules::prSetAreaAccess2(std::int16_t value, DbHandle handle) {
    return setAreaAccess(value, &PersonRecord::areaAccess2, handle);
}

DbCode CvsdbRules::prAdd(DbHandle handle) {
    return addRecord(handle, kPersonTable);
}

// Update and delete share changeRecord; the StoreChange value is all that tells them apart.
DbCode CvsdbRules::prUpdate(DbHandle handle) {
    return changeRecord(handle, kPersonTable, StoreChange::Update);
}

DbCode CvsdbRules::prDelete(DbHandle handle) {
    return changeRecord(handle, kPersonTable, StoreChange::Delete);
}

DbCode CvsdbRules::prCancel(DbHandle handle) {
    return cancelRecord(handle, kPersonTable);
}
