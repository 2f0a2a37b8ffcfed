#include "testing/fake_cvsdb_library.h"

#include <algorithm>
#include <cstring>

#include "product/cvsdb/value_rules.h"

namespace {

// Lets setters treat a null pointer as an empty text, since building a std::string from null is
// undefined. A null name is then refused as empty, while a null department clears the field.
std::string Text(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

// --- Test set-up and accessors ----------------------------------------------------------------

void FakeCvsdbLibrary::putPerson(Person person) {
    // Stores directly, without the setters' checks on width, code or lookup names, so a test can
    // build states that the setters would refuse. A person already stored under the name is
    // replaced.
    std::string key = person.name;
    persons_[key] = std::move(person);
}

void FakeCvsdbLibrary::putId(Id id) {
    // The owner is not looked up, so an ID may be stored before its person or without one.
    const IdKey key{id.type, id.number};
    ids_[key] = std::move(id);
}

void FakeCvsdbLibrary::setNames(Lookup kind, std::vector<std::string> names) {
    // Replaces the whole list of this kind. A kind that was not set at all accepts any name in
    // setLookup, whereas a kind set to an empty list refuses every name but the empty one.
    lookups_[kind] = std::set<std::string>(names.begin(), names.end());
}

void FakeCvsdbLibrary::setNewIdPeriod(TimeValue from, TimeValue to) {
    newIdValidFrom_ = from;
    newIdValidTo_ = to;
}

void FakeCvsdbLibrary::failNext(std::string operation, DbCode code) {
    // Codes queue up per operation and are used in order, one per call. Queueing Ok and then an
    // error makes the second call fail. The name must match the operation's text exactly, or the
    // code is not used.
    injections_[std::move(operation)].push_back(code);
}

const FakeCvsdbLibrary::Person* FakeCvsdbLibrary::person(std::string_view name) const {
    // The pointer leads into the stored map and is null when there is no such person. It must not
    // be kept past a delete, a rename or an undo, which erase or replace the entries.
    const auto it = persons_.find(std::string(name));
    return it == persons_.end() ? nullptr : &it->second;
}

const FakeCvsdbLibrary::Id* FakeCvsdbLibrary::id(std::int16_t type, std::int32_t number) const {
    const auto it = ids_.find({type, number});
    return it == ids_.end() ? nullptr : &it->second;
}

std::vector<FakeCvsdbLibrary::Person> FakeCvsdbLibrary::persons() const {
    // Returns copies in key order, so the result is sorted by name whatever the order of
    // insertion.
    std::vector<Person> all;
    for (const auto& [name, person] : persons_) {
        all.push_back(person);
    }
    return all;
}

std::vector<FakeCvsdbLibrary::Id> FakeCvsdbLibrary::ids() const {
    std::vector<Id> all;
    for (const auto& [key, id] : ids_) {
        all.push_back(id);
    }
    return all;
}

int FakeCvsdbLibrary::calls(std::string_view operation) const {
    // Attempts are counted, including calls that an injected code or a closed handle turned away.
    const auto it = calls_.find(operation);
    return it == calls_.end() ? 0 : it->second;
}

// --- Helpers ------------------------------------------------------------------------------------

std::optional<DbCode> FakeCvsdbLibrary::refused(const char* operation, bool handleOpen) {
    // The common start of an operation: an empty result means go on, anything else is the code to
    // return. The injected code is looked at before the handle, so it wins even on a closed handle
    // and is used up by that call.
    DbCode code = dbcode::Ok;
    if (injected(operation, code)) {
        return code;
    }
    if (!handleOpen) {
        return kBadHandle;
    }
    return std::nullopt;
}

bool FakeCvsdbLibrary::injected(const char* operation, DbCode& code) {
    // Counted before anything can return, so `calls` also sees the operations that fail here.
    ++calls_[operation];
    const auto it = injections_.find(std::string_view(operation));
    if (it == injections_.end() || it->second.empty()) {
        return false;
    }
    code = it->second.front();
    it->second.erase(it->second.begin());
    return code != dbcode::Ok;  // an injected 0 lets this call go on as usual
}

template <typename EditT>
std::optional<DbCode> FakeCvsdbLibrary::refusedCommit(const char* operation, bool handleOpen,
                                                      EditT& edit, EditState needed) {
    DbCode code = dbcode::Ok;
    if (injected(operation, code)) {
        edit.restart = true;
        return code;
    }
    if (!handleOpen) {
        return kBadHandle;
    }
    if (edit.state != needed) {
        return kNothingToStore;
    }
    edit.restart = true;
    return std::nullopt;
}

bool FakeCvsdbLibrary::nameTakenByOther(const std::string& name) const {
    // The name of the record being edited does not count as taken, so setting a selected person's
    // own name again succeeds.
    return persons_.count(name) != 0 && !personEdit_.holds(name);
}

bool FakeCvsdbLibrary::pcodeTakenByOther(const std::string& pcode) const {
    // Several persons may be without a code, so the empty code is not subject to uniqueness.
    if (pcode.empty()) {
        return false;
    }
    for (const auto& [name, person] : persons_) {
        if (!personEdit_.holds(name) && person.pcode == pcode) {
            return true;
        }
    }
    return false;
}

bool FakeCvsdbLibrary::idKeyTakenByOther(const IdKey& key) const {
    return ids_.count(key) != 0 && !idEdit_.holds(key);
}

DbCode FakeCvsdbLibrary::setPersonText(const char* text, std::size_t width,
                                       std::string Person::*field, DbHandle table,
                                       const char* operation) {
    if (const auto refusal = refused(operation, personnelOpen(table))) {
        return *refusal;
    }
    Person& buffer = personBuffer();
    if (const DbCode code = Value_CheckText(text, width, false); code != dbcode::Ok) {
        return code;
    }
    buffer.*field = text;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::setLookup(Lookup kind, const char* text, std::string Person::*field,
                                   DbHandle table, const char* operation) {
    if (const auto refusal = refused(operation, personnelOpen(table))) {
        return *refusal;
    }
    Person& buffer = personBuffer();
    if (const DbCode code = Value_CheckText(text, kNameWidth, false); code != dbcode::Ok) {
        return code;
    }
    const std::string value = text;
    const auto names = lookups_.find(kind);
    if (!value.empty() && names != lookups_.end() && names->second.count(value) == 0) {
        return dbcode::NotFound;
    }
    buffer.*field = value;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::setAreaAccess(std::int16_t value, std::int16_t Person::*field,
                                       DbHandle table, const char* operation) {
    if (const auto refusal = refused(operation, personnelOpen(table))) {
        return *refusal;
    }
    Person& buffer = personBuffer();
    if (value < 0 || value > 2) {
        return dbcode::Invalid;
    }
    buffer.*field = value;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::listEntry(std::map<std::string, Person>::const_iterator it, char* name,
                                   DbHandle list) {
    if (name == nullptr) {
        return dbcode::NotAccepted;
    }
    if (it == persons_.end()) {
        return dbcode::EndOfList;
    }
    lists_[list] = {true, it->first};
    const std::size_t length = std::min(it->first.size(), kNameWidth);
    std::memcpy(name, it->first.data(), length);
    name[length] = '\0';
    return dbcode::Ok;
}

// --- Supervisor, opening and closing ------------------------------------------------------------

DbCode FakeCvsdbLibrary::dbCheckSupervisorPassword(const char* password) {
    if (const auto refusal = refused("dbCheckSupervisorPassword")) {
        return *refusal;
    }
    if (password == nullptr || password[0] == '\0') {
        return dbcode::Invalid;
    }
    return password == supervisorPassword_ ? dbcode::Ok : dbcode::Invalid;
}

DbCode FakeCvsdbLibrary::prListOpen(DbHandle* list) {
    if (const auto refusal = refused("prListOpen")) {
        return *refusal;
    }
    if (list == nullptr) {
        return dbcode::NotAccepted;
    }
    // The first list open gets kListHandle; one opened beside it gets a number of its own.
    DbHandle handle = kListHandle;
    while (lists_.contains(handle)) {
        handle = static_cast<DbHandle>(handle == kListHandle ? kFurtherListHandle : handle + 1);
    }
    lists_[handle] = ListPlace{};
    *list = handle;
    return dbcode::Ok;
}

template <typename EditT>
DbCode FakeCvsdbLibrary::openTable(const char* operation, std::int16_t accessMode, bool& open,
                                   EditT& edit, DbHandle handle, DbHandle* table) {
    if (const auto refusal = refused(operation)) {
        return *refusal;
    }
    if (accessMode != kDbAccessReadWrite) {
        return dbcode::Invalid;
    }
    if (table == nullptr) {
        return dbcode::NotAccepted;
    }
    open = true;
    edit = EditT{};
    *table = handle;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::prOpenAcess(DbHandle* table, std::int16_t accessMode) {
    return openTable("prOpenAcess", accessMode, personnelOpen_, personEdit_, kPersonnelHandle,
                     table);
}

DbCode FakeCvsdbLibrary::idOpenAcess(DbHandle* table, std::int16_t accessMode) {
    return openTable("idOpenAcess", accessMode, idOpen_, idEdit_, kIdHandle, table);
}

DbCode FakeCvsdbLibrary::prListClose(DbHandle list) {
    if (const auto refusal = refused("prListClose", listOpen(list))) {
        return *refusal;
    }
    // Forgets the place in the list together with the handle, so a list opened later under the
    // same number starts afresh.
    lists_.erase(list);
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::prCloseAccess(DbHandle table) {
    if (const auto refusal = refused("prCloseAccess", personnelOpen(table))) {
        return *refusal;
    }
    // The edit is left alone here; the next open empties it.
    personnelOpen_ = false;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::idCloseAccess(DbHandle table) {
    if (const auto refusal = refused("idCloseAccess", idOpen(table))) {
        return *refusal;
    }
    idOpen_ = false;
    return dbcode::Ok;
}

// --- The personnel list -------------------------------------------------------------------------

DbCode FakeCvsdbLibrary::prListGetFirst(char* name, DbHandle list) {
    if (const auto refusal = refused("prListGetFirst", listOpen(list))) {
        return *refusal;
    }
    return listEntry(persons_.begin(), name, list);
}

DbCode FakeCvsdbLibrary::prListGetNext(char* name, DbHandle list) {
    if (const auto refusal = refused("prListGetNext", listOpen(list))) {
        return *refusal;
    }
    // The place is a name, not an entry, so deleting the current person keeps it.
    const ListPlace& place = lists_[list];
    // Takes the first name strictly greater than the saved one. With A, B and C stored and the
    // place at B, the next is C whether or not B has been deleted meanwhile. Without a saved place
    // it starts at the first person, like prListGetFirst.
    const auto next = place.started ? persons_.upper_bound(place.name) : persons_.begin();
    return listEntry(next, name, list);
}

// --- Selects ------------------------------------------------------------------------------------

DbCode FakeCvsdbLibrary::prSelectByName(const char* name, DbHandle table) {
    if (const auto refusal = refused("prSelectByName", personnelOpen(table))) {
        return *refusal;
    }
    personEdit_ = PersonEdit{};
    if (const DbCode code = Value_CheckText(name, kNameWidth, true); code != dbcode::Ok) {
        return code;
    }
    const std::string key = name;
    const auto it = persons_.find(key);
    if (it == persons_.end()) {
        return dbcode::NotFound;
    }
    personEdit_.state = EditState::Selected;
    personEdit_.selectedKey = key;
    personEdit_.buffer = it->second;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::idSelectByNumberAndType(std::int32_t number, std::int16_t type,
                                                 DbHandle table) {
    if (const auto refusal = refused("idSelectByNumberAndType", idOpen(table))) {
        return *refusal;
    }
    idEdit_ = IdEdit{};
    if (!Value_IsIdNumber(number) || !Value_IsIdType(type)) {
        return dbcode::Invalid;
    }
    const auto it = ids_.find({type, number});
    if (it == ids_.end()) {
        return dbcode::NotFound;
    }
    idEdit_.state = EditState::Selected;
    idEdit_.given = {true, true};
    idEdit_.selectedKey = it->first;
    idEdit_.buffer = it->second;
    return dbcode::Ok;
}

// --- Personnel setters --------------------------------------------------------------------------

DbCode FakeCvsdbLibrary::prSetName(const char* text, DbHandle table) {
    if (const auto refusal = refused("prSetName", personnelOpen(table))) {
        return *refusal;
    }
    Person& buffer = personBuffer();
    if (const DbCode code = Value_CheckText(text, kNameWidth, true); code != dbcode::Ok) {
        return code;
    }
    const std::string value = text;
    if (nameTakenByOther(value)) {
        return dbcode::InUse;
    }
    buffer.name = value;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::prSetPcode(const char* text, DbHandle table) {
    if (const auto refusal = refused("prSetPcode", personnelOpen(table))) {
        return *refusal;
    }
    Person& buffer = personBuffer();
    if (const DbCode code = Value_CheckText(text, kNameWidth, false); code != dbcode::Ok) {
        return code;
    }
    const std::string value = text;
    if (pcodeTakenByOther(value)) {
        return dbcode::InUse;
    }
    buffer.pcode = value;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::prSetDepartment(const char* text, DbHandle table) {
    return setLookup(Lookup::Department, text, &Person::department, table, "prSetDepartment");
}

DbCode FakeCvsdbLibrary::prSetAccessLevel(const char* text, DbHandle table) {
    return setLookup(Lookup::AccessLevel, text, &Person::accessLevel, table, "prSetAccessLevel");
}

DbCode FakeCvsdbLibrary::prSetUserGroup(const char* text, DbHandle table) {
    return setLookup(Lookup::UserGroup, text, &Person::userGroup, table, "prSetUserGroup");
}

DbCode FakeCvsdbLibrary::prSetLanguage(const char* text, DbHandle table) {
    return setLookup(Lookup::Language, text, &Person::language, table, "prSetLanguage");
}

DbCode FakeCvsdbLibrary::prSetPassword(const char* text, DbHandle table) {
    return setPersonText(text, kNameWidth, &Person::password, table, "prSetPassword");
}

DbCode FakeCvsdbLibrary::prSetComment(const char* text, DbHandle table) {
    return setPersonText(text, kCommentWidth, &Person::comment, table, "prSetComment");
}

DbCode FakeCvsdbLibrary::prSetAreaAccess1(std::int16_t value, DbHandle table) {
    return setAreaAccess(value, &Person::areaAccess1, table, "prSetAreaAccess1");
}

DbCode FakeCvsdbLibrary::prSetAreaAccess2(std::int16_t value, DbHandle table) {
    return setAreaAccess(value, &Person::areaAccess2, table, "prSetAreaAccess2");
}

// --- ID setters and getters ---------------------------------------------------------------------

DbCode FakeCvsdbLibrary::idSetOwner(const char* name, DbHandle table) {
    if (const auto refusal = refused("idSetOwner", idOpen(table))) {
        return *refusal;
    }
    Id& buffer = idBuffer();
    if (const DbCode code = Value_CheckText(name, kNameWidth, true); code != dbcode::Ok) {
        return code;
    }
    const std::string value = name;
    if (persons_.count(value) == 0) {
        return dbcode::NotFound;
    }
    buffer.owner = value;
    return dbcode::Ok;
}

template <typename Value>
DbCode FakeCvsdbLibrary::setIdKeyPart(Value value, bool valid, Value Id::*part,
                                      bool IdParts::*given, DbHandle table, const char* operation) {
    if (const auto refusal = refused(operation, idOpen(table))) {
        return *refusal;
    }
    Id& buffer = idBuffer();
    if (!valid) {
        return dbcode::Invalid;
    }
    Id changed = buffer;
    changed.*part = value;
    // The pair is checked once both of its parts are given.
    IdParts parts = idEdit_.given;
    parts.*given = true;
    if (parts.type && parts.number && idKeyTakenByOther({changed.type, changed.number})) {
        return dbcode::InUse;
    }
    buffer.*part = value;
    idEdit_.given = parts;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::idSetType(std::int16_t type, DbHandle table) {
    return setIdKeyPart(type, Value_IsIdType(type), &Id::type, &IdParts::type, table, "idSetType");
}

DbCode FakeCvsdbLibrary::idSetNumber(std::int32_t number, DbHandle table) {
    return setIdKeyPart(number, Value_IsIdNumber(number), &Id::number, &IdParts::number, table,
                        "idSetNumber");
}

DbCode FakeCvsdbLibrary::idSetPIN(const char* pin, DbHandle table) {
    if (const auto refusal = refused("idSetPIN", idOpen(table))) {
        return *refusal;
    }
    Id& buffer = idBuffer();
    if (pin == nullptr) {
        return dbcode::NotAccepted;
    }
    if (!Value_IsPin(pin)) {
        return dbcode::Invalid;
    }
    buffer.pin = pin;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::idSetValidity(std::int16_t validity, DbHandle table) {
    if (const auto refusal = refused("idSetValidity", idOpen(table))) {
        return *refusal;
    }
    Id& buffer = idBuffer();
    if (validity != 0 && validity != 1) {
        return dbcode::Invalid;
    }
    buffer.validity = validity;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::idSetValidityPeriod(TimeValue from, TimeValue to, DbHandle table) {
    if (const auto refusal = refused("idSetValidityPeriod", idOpen(table))) {
        return *refusal;
    }
    Id& buffer = idBuffer();
    if (from == 0 || to == 0) {
        return dbcode::NotAccepted;
    }
    if (from > to) {
        return dbcode::Invalid;
    }
    buffer.validFrom = from;
    buffer.validTo = to;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::idGetOwner(char* name, DbHandle table) {
    if (const auto refusal = refused("idGetOwner", idOpen(table))) {
        return *refusal;
    }
    if (name == nullptr) {
        return dbcode::NotAccepted;
    }
    name[0] = '\0';
    if (idEdit_.state == EditState::Empty) {
        return kNothingToStore;
    }
    const std::string& owner = idEdit_.buffer.owner;
    const std::size_t length = std::min(owner.size(), kNameWidth);
    std::memcpy(name, owner.data(), length);
    name[length] = '\0';
    return dbcode::Ok;
}

TimeValue FakeCvsdbLibrary::idGetValidFrom(DbHandle table) {
    ++calls_["idGetValidFrom"];
    if (!idOpen(table)) {
        return 0;
    }
    // An empty buffer answers with the value a new record would get.
    if (idEdit_.state == EditState::Empty) {
        return newIdValidFrom_;
    }
    return idEdit_.buffer.validFrom;
}

TimeValue FakeCvsdbLibrary::idGetValidTo(DbHandle table) {
    ++calls_["idGetValidTo"];
    if (!idOpen(table)) {
        return 0;
    }
    if (idEdit_.state == EditState::Empty) {
        return newIdValidTo_;
    }
    return idEdit_.buffer.validTo;
}

// --- Commits and cancels ------------------------------------------------------------------------
// Every commit that gets past its checks of the handle and the edit ends the edit, whether it
// succeeded or not: the record stays in the buffer and the next setter begins a new one.

DbCode FakeCvsdbLibrary::prAdd(DbHandle table) {
    if (const auto refusal =
            refusedCommit("prAdd", personnelOpen(table), personEdit_, EditState::New)) {
        return *refusal;
    }
    const Person& person = personEdit_.buffer;
    if (person.name.empty()) {
        return kIncomplete;
    }
    if (persons_.count(person.name) != 0) {
        return dbcode::InUse;
    }
    if (!person.pcode.empty()) {
        for (const auto& [name, stored] : persons_) {
            if (stored.pcode == person.pcode) {
                return dbcode::InUse;
            }
        }
    }
    persons_[person.name] = person;
    personEdit_.state = EditState::Selected;
    personEdit_.selectedKey = person.name;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::prUpdate(DbHandle table) {
    if (const auto refusal =
            refusedCommit("prUpdate", personnelOpen(table), personEdit_, EditState::Selected)) {
        return *refusal;
    }
    const std::string selected = personEdit_.selectedKey;
    if (persons_.count(selected) == 0) {
        return dbcode::Changed;
    }
    const Person& person = personEdit_.buffer;
    if (pcodeTakenByOther(person.pcode)) {
        return dbcode::InUse;
    }
    if (person.name != selected) {
        if (persons_.count(person.name) != 0) {
            return dbcode::InUse;
        }
        persons_.erase(selected);
        for (auto& [key, id] : ids_) {
            if (id.owner == selected) {
                id.owner = person.name;
            }
        }
    }
    persons_[person.name] = person;
    personEdit_.selectedKey = person.name;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::prDelete(DbHandle table) {
    if (const auto refusal =
            refusedCommit("prDelete", personnelOpen(table), personEdit_, EditState::Selected)) {
        return *refusal;
    }
    const std::string selected = personEdit_.selectedKey;
    if (persons_.erase(selected) == 0) {
        return dbcode::Changed;
    }
    personEdit_ = PersonEdit{};
    std::erase_if(ids_, [&](const auto& entry) { return entry.second.owner == selected; });
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::prCancel(DbHandle table) {
    if (const auto refusal = refused("prCancel", personnelOpen(table))) {
        return *refusal;
    }
    personEdit_ = PersonEdit{};
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::idAdd(DbHandle table) {
    if (const auto refusal = refusedCommit("idAdd", idOpen(table), idEdit_, EditState::New)) {
        return *refusal;
    }
    const Id& id = idEdit_.buffer;
    if (id.owner.empty() || !idEdit_.given.type || !idEdit_.given.number) {
        return kIncomplete;
    }
    if (persons_.count(id.owner) == 0) {
        return dbcode::Changed;  // the owner has gone since idSetOwner
    }
    const IdKey key{id.type, id.number};
    if (ids_.count(key) != 0) {
        return dbcode::InUse;
    }
    ids_[key] = id;
    idEdit_.state = EditState::Selected;
    idEdit_.selectedKey = key;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::idUpdate(DbHandle table) {
    if (const auto refusal =
            refusedCommit("idUpdate", idOpen(table), idEdit_, EditState::Selected)) {
        return *refusal;
    }
    if (ids_.count(idEdit_.selectedKey) == 0) {
        return dbcode::Changed;
    }
    const IdKey key{idEdit_.buffer.type, idEdit_.buffer.number};
    if (key != idEdit_.selectedKey) {
        if (ids_.count(key) != 0) {
            return dbcode::InUse;
        }
        ids_.erase(idEdit_.selectedKey);
    }
    ids_[key] = idEdit_.buffer;
    idEdit_.selectedKey = key;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::idDelete(DbHandle table) {
    if (const auto refusal =
            refusedCommit("idDelete", idOpen(table), idEdit_, EditState::Selected)) {
        return *refusal;
    }
    if (ids_.erase(idEdit_.selectedKey) == 0) {
        return dbcode::Changed;
    }
    idEdit_ = IdEdit{};
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::idCancel(DbHandle table) {
    if (const auto refusal = refused("idCancel", idOpen(table))) {
        return *refusal;
    }
    idEdit_ = IdEdit{};
    return dbcode::Ok;
}

// --- Reports and flush --------------------------------------------------------------------------

void FakeCvsdbLibrary::dbReportError(DbCode code, const char* context, const char* operation,
                                     const char* text1, const char* text2) {
    ++calls_["dbReportError"];
    // Reports are only collected, in order of arrival, and null texts are stored as empty ones.
    reports_.push_back({code, Text(context), Text(operation), Text(text1), Text(text2)});
}

DbCode FakeCvsdbLibrary::dbFlush() {
    if (const auto refusal = refused("dbFlush")) {
        return *refusal;
    }
    // Without the copy there is nothing to go back to, so the group's changes stay. A later
    // dbRollbackGroup then succeeds without undoing them.
    groupCopy_.reset();  // an open group is committed first
    return dbcode::Ok;
}

// --- Lines --------------------------------------------------------------------------------------

void FakeCvsdbLibrary::undoLine() {
    if (lineCopy_) {
        persons_ = std::move(lineCopy_->persons);
        ids_ = std::move(lineCopy_->ids);
        runs_ = std::move(lineCopy_->runs);
        rejects_ = std::move(lineCopy_->rejects);
        lineCopy_.reset();
    }
    personEdit_ = PersonEdit{};
    idEdit_ = IdEdit{};
}

DbCode FakeCvsdbLibrary::dbBeginLine() {
    DbCode code = dbcode::Ok;
    if (injected("dbBeginLine", code)) {
        return code;
    }
    if (lineCopy_) {
        return kLineMisuse;
    }
    lineCopy_ = LineCopy{persons_, ids_, runs_, rejects_};
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::dbCommitLine() {
    DbCode code = dbcode::Ok;
    if (injected("dbCommitLine", code)) {
        // A failed commit undoes the line itself. No line is open afterwards, and the caller can
        // begin the next one without a rollback.
        undoLine();
        return code;
    }
    if (!lineCopy_) {
        return kLineMisuse;
    }
    lineCopy_.reset();
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::dbRollbackLine() {
    DbCode code = dbcode::Ok;
    // The return value is ignored on purpose: the line is undone even when a failure was queued,
    // and `code` then carries that failure to the caller.
    injected("dbRollbackLine", code);
    undoLine();
    return code;
}

DbCode FakeCvsdbLibrary::dbBeginGroup() {
    DbCode code = dbcode::Ok;
    if (injected("dbBeginGroup", code)) {
        return code;
    }
    if (groupCopy_ || lineCopy_) {
        return kLineMisuse;
    }
    groupCopy_ = LineCopy{persons_, ids_, runs_, rejects_};
    return dbcode::Ok;
}

void FakeCvsdbLibrary::undoGroup() {
    if (groupCopy_) {
        persons_ = std::move(groupCopy_->persons);
        ids_ = std::move(groupCopy_->ids);
        runs_ = std::move(groupCopy_->runs);
        rejects_ = std::move(groupCopy_->rejects);
    }
    groupCopy_.reset();
}

DbCode FakeCvsdbLibrary::dbRollbackGroup() {
    DbCode code = dbcode::Ok;
    injected("dbRollbackGroup", code);
    // An open line has to be ended first; until then the group stays open and this code replaces a
    // queued one.
    if (lineCopy_) {
        return kLineMisuse;
    }
    undoGroup();
    return code;
}

DbCode FakeCvsdbLibrary::dbCommitGroup() {
    DbCode code = dbcode::Ok;
    if (injected("dbCommitGroup", code)) {
        // As with a line, a failed commit takes back the whole group and leaves none open.
        undoGroup();
        return code;
    }
    if (lineCopy_) {
        return kLineMisuse;
    }
    // Committing when no group is open also succeeds, whereas dbCommitLine reports misuse without
    // a line.
    groupCopy_.reset();
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::dbBeginDryRun() {
    DbCode code = dbcode::Ok;
    if (injected("dbBeginDryRun", code)) {
        return code;
    }
    if (lineCopy_ || dryRunCopy_) {
        return kLineMisuse;
    }
    dryRunCopy_ = LineCopy{persons_, ids_, runs_, rejects_};
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::dbEndDryRun() {
    DbCode code = dbcode::Ok;
    injected("dbEndDryRun", code);
    if (dryRunCopy_) {
        persons_ = std::move(dryRunCopy_->persons);
        ids_ = std::move(dryRunCopy_->ids);
        runs_ = std::move(dryRunCopy_->runs);
        rejects_ = std::move(dryRunCopy_->rejects);
        dryRunCopy_.reset();
    }
    lineCopy_.reset();
    personEdit_ = PersonEdit{};
    idEdit_ = IdEdit{};
    return code;
}

// --- Run journal --------------------------------------------------------------------------------

DbCode FakeCvsdbLibrary::dbRunFind(const char* sha256, std::uint64_t size, DbRun* run) {
    DbCode code = dbcode::Ok;
    if (injected("dbRunFind", code)) {
        return code;
    }
    const DbRun* found = nullptr;
    for (const DbRun& stored : runs_) {
        // A run belongs to a file only when hash and size both match.
        if (std::string_view(stored.sha256) != sha256 || stored.size != size) {
            continue;
        }
        // An unfinished run is returned at once, ahead of any finished one. Otherwise the latest
        // finish wins, and on a tie the one stored later: with finish times 100, 200 and 200 the
        // third run is found.
        if (stored.finishedAt == 0) {
            found = &stored;
            break;
        }
        if (found == nullptr || stored.finishedAt >= found->finishedAt) {
            found = &stored;
        }
    }
    if (found == nullptr) {
        return dbcode::NotFound;
    }
    *run = *found;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::dbRunClaim(DbRun* run, const DbRun* seen) {
    DbCode code = dbcode::Ok;
    if (injected("dbRunClaim", code)) {
        return code;
    }
    if (seen == nullptr) {
        for (const DbRun& stored : runs_) {
            if (std::string_view(stored.sha256) == run->sha256 && stored.size == run->size &&
                stored.finishedAt == 0) {
                return dbcode::InUse;
            }
        }
        run->id = static_cast<std::int64_t>(runs_.size()) + 1;
        runs_.push_back(*run);
        return dbcode::Ok;
    }
    for (DbRun& stored : runs_) {
        if (stored.id == seen->id) {
            if (stored.finishedAt != 0 || stored.pid != seen->pid ||
                std::string_view(stored.host) != seen->host ||
                stored.updatedAt != seen->updatedAt) {
                return dbcode::Changed;
            }
            run->id = seen->id;
            stored = *run;
            dropRejects(run->id, run->lastLine);
            return dbcode::Ok;
        }
    }
    return dbcode::Changed;
}

std::int64_t FakeCvsdbLibrary::putRun(DbRun run) {
    // An id of 0 asks for the next number. A given id is kept without a check for duplicates, and
    // lookups by id stop at the first match.
    if (run.id == 0) {
        run.id = static_cast<std::int64_t>(runs_.size()) + 1;
    }
    runs_.push_back(run);
    return run.id;
}

DbRun* FakeCvsdbLibrary::claimedRun(const DbRun& run) {
    for (DbRun& stored : runs_) {
        if (stored.id == run.id) {
            // Only the process and host that hold the claim get the record. After a takeover the
            // former holder gets null, which its progress and end calls report as Changed.
            return stored.pid == run.pid && std::string_view(stored.host) == run.host ? &stored
                                                                                      : nullptr;
        }
    }
    return nullptr;
}

DbCode FakeCvsdbLibrary::dbRunProgress(const DbRun& run) {
    DbCode code = dbcode::Ok;
    if (injected("dbRunProgress", code)) {
        return code;
    }
    DbRun* stored = claimedRun(run);
    if (stored == nullptr) {
        return dbcode::Changed;
    }
    // Copies just the fields that move during a run; hash, size and owner stay as claimed. The new
    // update time also defeats a takeover based on an older view of the run.
    stored->lastLine = run.lastLine;
    stored->lineCount = run.lineCount;
    stored->errorCount = run.errorCount;
    stored->logSize = run.logSize;
    stored->updatedAt = run.updatedAt;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::dbRunEnd(const DbRun& run) {
    DbCode code = dbcode::Ok;
    if (injected("dbRunEnd", code)) {
        return code;
    }
    DbRun* stored = claimedRun(run);
    if (stored == nullptr) {
        return dbcode::Changed;
    }
    stored->lineCount = run.lineCount;
    stored->errorCount = run.errorCount;
    stored->updatedAt = run.updatedAt;
    // A finish time other than 0 is what marks the run as finished for dbRunFind and dbRunClaim.
    // The last line and log size stay as the latest progress call left them.
    stored->finishedAt = run.finishedAt;
    // Gives up the claim, so a further progress or end call with the old process number finds no
    // claimed run and gets Changed.
    stored->pid = 0;
    return dbcode::Ok;
}

void FakeCvsdbLibrary::dropRejects(std::int64_t runId, std::uint32_t afterLine) {
    rejects_.erase(rejects_.upper_bound({runId, afterLine}), rejects_.lower_bound({runId + 1, 0}));
}

std::vector<DbReject> FakeCvsdbLibrary::rejects(std::int64_t runId) const {
    std::vector<DbReject> found;
    for (auto it = rejects_.lower_bound({runId, 0});
         it != rejects_.end() && it->first.first == runId; ++it) {
        found.push_back({it->first.second, it->second});
    }
    return found;
}

DbCode FakeCvsdbLibrary::dbRunReject(const DbRun& run, std::uint32_t line, std::uint16_t message) {
    DbCode code = dbcode::Ok;
    if (injected("dbRunReject", code)) {
        return code;
    }
    const DbRun* stored = claimedRun(run);
    if (stored == nullptr || stored->finishedAt != 0) {
        return dbcode::Changed;
    }
    rejects_[{run.id, line}] = message;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::dbRunDropRejects(const DbRun& run, std::uint32_t afterLine) {
    DbCode code = dbcode::Ok;
    if (injected("dbRunDropRejects", code)) {
        return code;
    }
    const DbRun* stored = claimedRun(run);
    if (stored == nullptr || stored->finishedAt != 0) {
        return dbcode::Changed;
    }
    dropRejects(run.id, afterLine);
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::dbRunRejects(std::int64_t runId, std::uint32_t afterLine,
                                      const DbRejectVisitor& visit) {
    DbCode code = dbcode::Ok;
    if (injected("dbRunRejects", code)) {
        return code;
    }
    for (const DbReject& reject : rejects(runId)) {
        if (reject.line > afterLine && !visit(reject)) {
            break;
        }
    }
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::dbRunFindFile(std::uint64_t device, std::uint64_t inode, DbRun* run) {
    DbCode code = dbcode::Ok;
    if (injected("dbRunFindFile", code)) {
        return code;
    }
    const DbRun* found = nullptr;
    for (const DbRun& stored : runs_) {
        if (stored.fileDevice == device && stored.fileInode == inode && stored.finishedAt != 0 &&
            (found == nullptr || stored.finishedAt >= found->finishedAt)) {
            found = &stored;
        }
    }
    if (found == nullptr) {
        return dbcode::NotFound;
    }
    *run = *found;
    return dbcode::Ok;
}

DbCode FakeCvsdbLibrary::dbRunBackedUp(const DbRun& run) {
    DbCode code = dbcode::Ok;
    if (injected("dbRunBackedUp", code)) {
        return code;
    }
    for (DbRun& stored : runs_) {
        if (stored.id == run.id && stored.finishedAt != 0) {
            stored.backedUpAt = run.backedUpAt;
            return dbcode::Ok;
        }
    }
    return dbcode::NotFound;
}
