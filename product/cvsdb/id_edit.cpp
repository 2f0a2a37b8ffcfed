// The ID table of the library's rules: its select, setters, getters, commits and cancel.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cp1252.h"
#include "product/cvsdb/cvsdb_rules.h"
#include "product/cvsdb/value_rules.h"

namespace {

// Tells kIdTable whether a new ID is complete: null means nothing is lacking, otherwise the text
// names the fault. The fields are optionals, so the test is for presence and not for zero. A
// stored type of 0 would count as given. PIN and validity are not asked for here.
const char* IdMissing(const IdRecord& id) {
    return !id.owner || !id.type || !id.number ? "the new ID lacks its owner, type or number"
                                               : nullptr;
}

}  // namespace

const CvsdbRules::RecordTable<IdRecord> CvsdbRules::kIdTable = {
    .kind = Kind::Id,
    .buffer = &Table::id,
    .initial = &CvsdbRules::newId,
    .addCall = "idAdd",
    .updateCall = "idUpdate",
    .deleteCall = "idDelete",
    .record = "ID",
    .missing = &IdMissing,
    .store = &CvsdbStore::storeId,
    .history = &CvsdbRules::idHistory,
};

// Gives a new ID an open period, from the present moment to the far end, so a caller may leave out
// idSetValidityPeriod. Owner, type and number stay unset, which is what IdMissing looks for.
IdRecord CvsdbRules::newId() const {
    IdRecord id;
    id.validFrom = now();
    id.validTo = Cvsdb_FarEnd();
    return id;
}

DbCode CvsdbRules::idSelectByNumberAndType(std::int32_t number, std::int16_t type,
                                           DbHandle handle) {
    // Number and type form the key together, so one of them out of range makes the whole key
    // Invalid. The verdict goes to selectRecord along with the query.
    const DbCode keyCheck =
        Value_IsIdNumber(number) && Value_IsIdType(type) ? dbcode::Ok : dbcode::Invalid;
    return selectRecord<IdRecord>(handle, kIdTable, keyCheck, [&](IdRecord& id, StoredRow& row) {
        return store_->selectId(number, type, id, row);
    });
}

DbCode CvsdbRules::idSetOwner(const char* name, DbHandle handle) {
    return setRecord(handle, kIdTable, [&](IdBuffer& edit) {
        if (const DbCode code = Value_CheckText(name, kNameWidth, true); code != dbcode::Ok) {
            return code;
        }
        std::optional<std::int64_t> owner;
        std::string storedName;
        // Callers pass Windows-1252 text while the store compares UTF-8. A failure of the store is
        // returned as its own code, apart from the case below, where the query worked but found no
        // person.
        if (const DbCode code = fromStore(store_->owner(Cp1252_ToUtf8(name), owner, storedName));
            code != dbcode::Ok) {
            return code;
        }
        if (!owner) {
            return dbcode::NotFound;
        }
        // The owner and the name are replaced together and only after every check, so a refused
        // call leaves the earlier owner in place. The name is the one the store returned, which
        // lets idGetOwner answer without another query.
        edit.record().owner = owner;
        edit.record().ownerName = std::move(storedName);
        return dbcode::Ok;
    });
}

// An ID is unique by type and number together. While one half is unset there is nothing to
// compare, so the setter that comes second does the check: with type 2 set first and number 500
// next, the store is asked once, for the pair (2, 500).
DbCode CvsdbRules::checkIdUnique(const IdBuffer& edit) {
    const IdRecord& id = edit.record();
    if (!id.type || !id.number) {
        return dbcode::Ok;
    }
    std::optional<std::int64_t> holder;
    return checkUnique(store_->idWithTypeAndNumber(*id.type, *id.number, holder), holder, edit);
}

// Sets either half of the pair; `part` selects the field. The caller works out `valid`, because
// type and number have different range rules.
template <typename Value>
DbCode CvsdbRules::setIdPair(std::optional<Value> IdRecord::*part, Value value, bool valid,
                             DbHandle handle) {
    return setRecord(handle, kIdTable, [&](IdBuffer& edit) {
        if (!valid) {
            return dbcode::Invalid;
        }
        std::optional<Value>& field = edit.record().*part;
        // The new value must be in the buffer before the check, since checkIdUnique reads the pair
        // from there. Any failure puts the old value back, including "unset". If the buffer holds
        // number 500 and 600 is taken for the same type, the call fails and 500 remains.
        const std::optional<Value> previous = field;
        field = value;
        if (const DbCode code = checkIdUnique(edit); code != dbcode::Ok) {
            field = previous;
            return code;
        }
        return dbcode::Ok;
    });
}

DbCode CvsdbRules::idSetType(std::int16_t type, DbHandle handle) {
    return setIdPair(&IdRecord::type, type, Value_IsIdType(type), handle);
}

DbCode CvsdbRules::idSetNumber(std::int32_t number, DbHandle handle) {
    return setIdPair(&IdRecord::number, number, Value_IsIdNumber(number), handle);
}

DbCode CvsdbRules::idSetPIN(const char* pin, DbHandle handle) {
    return setRecord(handle, kIdTable, [&](IdBuffer& edit) {
        // A null pointer gets a different code from a malformed PIN, and it must be caught before
        // the text is examined. The PIN is then stored as given, without the UTF-8 conversion that
        // names go through.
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

DbCode CvsdbRules::idSetValidity(std::int16_t validity, DbHandle handle) {
    return setRecord(handle, kIdTable, [&](IdBuffer& edit) {
        if (validity != 0 && validity != 1) {
            return dbcode::Invalid;
        }
        edit.record().validity = validity;
        return dbcode::Ok;
    });
}

DbCode CvsdbRules::idSetValidityPeriod(TimeValue from, TimeValue to, DbHandle handle) {
    return setRecord(handle, kIdTable, [&](IdBuffer& edit) {
        // Zero counts as a time not given. The two period getters also return 0 for a bad handle,
        // so a period set here cannot be mistaken for that.
        if (from == 0 || to == 0) {
            return dbcode::NotAccepted;
        }
        // Equal limits pass: from 1000 to 1000 is accepted, from 1001 to 1000 is Invalid. Both
        // limits are written together after this test, so a refused call does not leave half a
        // period.
        if (from > to) {
            return dbcode::Invalid;
        }
        edit.record().validFrom = from;
        edit.record().validTo = to;
        return dbcode::Ok;
    });
}

DbCode CvsdbRules::idGetOwner(char* name, DbHandle handle) {
    const IdBuffer* edit = buffer(handle, kIdTable);
    if (edit == nullptr) {
        return cvsdbcode::BadHandle;
    }
    if (name == nullptr) {
        return dbcode::NotAccepted;
    }
    // Cleared before the state is tested, so the caller has a terminated string even when the edit
    // buffer is empty. With a bad handle the caller's memory is not touched.
    name[0] = '\0';
    if (edit->state() == EditState::Empty) {
        return note(cvsdbcode::NothingToStore, "idGetOwner: the edit buffer is empty");
    }
    const std::string text = Cp1252_FromUtf8(edit->record().ownerName);
    // The caller must provide kDbNameBuffer bytes. A longer name is cut to leave room for the
    // terminator. The cut comes after the conversion to a single-byte code page, so it cannot
    // split a character.
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(kDbNameBuffer - 1));
    std::memcpy(name, text.data(), length);
    name[length] = '\0';
    return dbcode::Ok;
}

TimeValue CvsdbRules::idGetValidFrom(DbHandle handle) {
    const IdBuffer* edit = buffer(handle, kIdTable);
    if (edit == nullptr) {
        return 0;
    }
    // An empty buffer answers with what newId would put in, so the value moves with the clock
    // until a record is being edited.
    return edit->state() == EditState::Empty ? now() : edit->record().validFrom;
}

TimeValue CvsdbRules::idGetValidTo(DbHandle handle) {
    const IdBuffer* edit = buffer(handle, kIdTable);
    if (edit == nullptr) {
        return 0;
    }
    return edit->state() == EditState::Empty ? Cvsdb_FarEnd() : edit->record().validTo;
}

DbCode CvsdbRules::idAdd(DbHandle handle) {
    return addRecord(handle, kIdTable);
}

DbCode CvsdbRules::idUpdate(DbHandle handle) {
    return changeRecord(handle, kIdTable, StoreChange::Update);
}

DbCode CvsdbRules::idDelete(DbHandle handle) {
    return changeRecord(handle, kIdTable, StoreChange::Delete);
}

DbCode CvsdbRules::idCancel(DbHandle handle) {
    return cancelRecord(handle, kIdTable);
}
