// An in-memory database library for end-to-end tests of the engine.
//
// Persons are kept by name, IDs by type and number with their owner's name. Each of the two tables
// has exactly one edit buffer with the rules of the interface: a select loads a record (a failed
// select leaves nothing selected), a setter with nothing selected (or the first after a commit or
// a cancel) begins a new record with the initial values, a commit (successful or not) and a cancel
// end the edit, and cancel with nothing pending returns dbcode::Ok. A new person has empty texts
// and area access 0; a new ID has type 0 and number 0 until its setters give them (an add needs
// both given), no owner, an empty PIN, validity 0 and the period setNewIdPeriod() gave
// (kNewIdValidFrom to kNewIdValidTo unless a test changed it), which the period getters also
// give for an empty buffer.
//
// Codes it gives: the codes of the library's rules (product/cvsdb/cvsdb_rules.h) for the same
// fault, with the rules' own value checks (product/cvsdb/value_rules.h); fake_matches_rules_test
// runs one table of faults against both. NotAccepted for a required text that is empty (name,
// select name, owner), a null text and a period bound of 0; Invalid for a text too long or with a
// control character, a number or code outside its range, a PIN of the wrong form, a period whose
// start lies after its end and an access mode other than read-write; InUse when a name, a
// personnel code or an ID's type and number (checked once both are given) is used by another
// record; NotFound when a select, idSetOwner or a lookup finds nothing. A commit without a fitting
// record in the edit buffer gives kNothingToStore, a new record without its name (person) or its
// owner, type or number (ID) kIncomplete, and a commit whose selected record or owner has gone
// Changed. Lookups of department, access level, user group and language are checked only for the
// kinds a test registered with setNames(); otherwise every name is accepted. A call with a handle
// the fake did not hand out (or closed) returns kBadHandle. Unlike the rules, the fake keeps no
// versions: a record changed (not removed) since its select is updated all the same.
//
// As in the rules, a setter begins its new record before it checks its value, and a commit,
// successful or not, keeps the record in the buffer (after an add as the stored record, so that
// the getters answer and an update may follow) until the next setter begins a new one.
//
// Deleting a person removes that person's IDs; renaming a person carries them along.
//
// Lines: dbBeginLine keeps a copy of both tables, dbRollbackLine puts it back and empties both
// edit buffers, dbCommitLine drops it. A dbBeginLine inside a line, or a dbCommitLine outside
// one, returns kLineMisuse. An injected failure of dbCommitLine or dbRollbackLine still undoes
// the line, as the interface promises. The dry run keeps a copy in the same way: dbEndDryRun puts
// back the tables and the journal as dbBeginDryRun found them.
//
// Groups: dbBeginGroup keeps a copy of both tables and the journal as a line does, and
// dbCommitGroup drops it; an injected failure of dbCommitGroup puts it back (nothing of the group
// is kept); dbRollbackGroup puts it back. A dbBeginGroup inside a group or a line
// returns kLineMisuse.
//
// The run journal is a list of runs that the line copy includes, so that a journal write inside
// a line is undone with it; the claim checks compare host, pid and updatedAt as the interface
// says. The rejected lines of the runs are a map that the line copy includes too.
//
// Every call of the interface is overridden here; one that the interface gains later answers as
// the null library does until the fake needs more.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/cvsdb_library.h"
#include "product/cvsdb/cvsdb_codes.h"
#include "testing/null_cvsdb_library.h"

// The open calls hand out the handles of the null library (kListHandle, kPersonnelHandle,
// kIdHandle).
class FakeCvsdbLibrary : public NullCvsdbLibrary {
  public:
    static constexpr DbCode kBadHandle = cvsdbcode::BadHandle;
    static constexpr DbCode kNothingToStore = cvsdbcode::NothingToStore;
    static constexpr DbCode kIncomplete = cvsdbcode::Incomplete;
    // A personnel list opened while another one is open gets this handle or the next free one.
    static constexpr DbHandle kFurtherListHandle = 100;
    static constexpr DbCode kLineMisuse = cvsdbcode::LineMisuse;

    // The period of a new ID until a test sets another: 2000-01-01 00:00 to 2100-01-01 00:00.
    static constexpr TimeValue kNewIdValidFrom = 52594560;
    static constexpr TimeValue kNewIdValidTo = 105190560;

    struct Person {
        std::string name = {};
        std::string pcode = {};
        std::string department = {};
        std::string accessLevel = {};
        std::string userGroup = {};
        std::string language = {};
        std::string password = {};
        std::string comment = {};
        std::int16_t areaAccess1 = 0;
        std::int16_t areaAccess2 = 0;
    };

    struct Id {
        std::int16_t type = 0;
        std::int32_t number = 0;
        std::string owner = {};
        std::string pin = {};
        std::int16_t validity = 0;
        TimeValue validFrom = 0;
        TimeValue validTo = 0;
    };

    struct Report {
        DbCode code = 0;
        std::string context = {};
        std::string operation = {};
        std::string text1 = {};
        std::string text2 = {};
    };

    enum class Lookup { Department, AccessLevel, UserGroup, Language };

    // --- Test set-up ---------------------------------------------------------------------------
    // Stores a person or an ID directly, replacing one with the same key.
    void putPerson(Person person);
    void putId(Id id);
    // Stores a run of the journal as it is (an id of 0 is given the next one); returns its id.
    std::int64_t putRun(DbRun run);
    // From now on, a setter of `kind` accepts only these names (and the empty text).
    void setNames(Lookup kind, std::vector<std::string> names);
    void setSupervisorPassword(std::string password) { supervisorPassword_ = std::move(password); }
    void setNewIdPeriod(TimeValue from, TimeValue to);
    // The next call of `operation` (its name, as "prAdd") returns `code` and does nothing else;
    // a `code` of 0 lets that call go on as usual. Several injections for one operation apply
    // in the order given.
    void failNext(std::string operation, DbCode code);

    // --- Test accessors -----------------------------------------------------------------------
    const Person* person(std::string_view name) const;
    const Id* id(std::int16_t type, std::int32_t number) const;
    // All persons in name order, all IDs in type and number order.
    std::vector<Person> persons() const;
    std::vector<Id> ids() const;
    const std::vector<Report>& reports() const { return reports_; }
    // How often `operation` was called (injected failures included).
    int calls(std::string_view operation) const;
    int flushes() const { return calls("dbFlush"); }
    bool lineOpen() const { return lineCopy_.has_value(); }
    bool groupOpen() const { return groupCopy_.has_value(); }
    bool dryRunOpen() const { return dryRunCopy_.has_value(); }
    const std::vector<DbRun>& runs() const { return runs_; }
    // The rejected lines of run `runId`, in line order.
    std::vector<DbReject> rejects(std::int64_t runId) const;

    // --- CvsdbLibrary -------------------------------------------------------------------------
    DbCode dbCheckSupervisorPassword(const char* password) override;
    DbCode prListOpen(DbHandle* list) override;
    DbCode prOpenAcess(DbHandle* table, std::int16_t accessMode) override;
    DbCode idOpenAcess(DbHandle* table, std::int16_t accessMode) override;
    DbCode prListClose(DbHandle list) override;
    DbCode prCloseAccess(DbHandle table) override;
    DbCode idCloseAccess(DbHandle table) override;
    DbCode prListGetFirst(char* name, DbHandle list) override;
    DbCode prListGetNext(char* name, DbHandle list) override;
    DbCode prSelectByName(const char* name, DbHandle table) override;
    DbCode idSelectByNumberAndType(std::int32_t number, std::int16_t type, DbHandle table) override;
    DbCode prSetName(const char* text, DbHandle table) override;
    DbCode prSetPcode(const char* text, DbHandle table) override;
    DbCode prSetDepartment(const char* text, DbHandle table) override;
    DbCode prSetAccessLevel(const char* text, DbHandle table) override;
    DbCode prSetUserGroup(const char* text, DbHandle table) override;
    DbCode prSetLanguage(const char* text, DbHandle table) override;
    DbCode prSetPassword(const char* text, DbHandle table) override;
    DbCode prSetComment(const char* text, DbHandle table) override;
    DbCode prSetAreaAccess1(std::int16_t value, DbHandle table) override;
    DbCode prSetAreaAccess2(std::int16_t value, DbHandle table) override;
    DbCode idSetOwner(const char* name, DbHandle table) override;
    DbCode idSetType(std::int16_t type, DbHandle table) override;
    DbCode idSetNumber(std::int32_t number, DbHandle table) override;
    DbCode idSetPIN(const char* pin, DbHandle table) override;
    DbCode idSetValidity(std::int16_t validity, DbHandle table) override;
    DbCode idSetValidityPeriod(TimeValue from, TimeValue to, DbHandle table) override;
    DbCode idGetOwner(char* name, DbHandle table) override;
    TimeValue idGetValidFrom(DbHandle table) override;
    TimeValue idGetValidTo(DbHandle table) override;
    DbCode prAdd(DbHandle table) override;
    DbCode prUpdate(DbHandle table) override;
    DbCode prDelete(DbHandle table) override;
    DbCode prCancel(DbHandle table) override;
    DbCode idAdd(DbHandle table) override;
    DbCode idUpdate(DbHandle table) override;
    DbCode idDelete(DbHandle table) override;
    DbCode idCancel(DbHandle table) override;
    void dbReportError(DbCode code, const char* context, const char* operation, const char* text1,
                       const char* text2) override;
    DbCode dbFlush() override;
    DbCode dbBeginLine() override;
    DbCode dbCommitLine() override;
    DbCode dbRollbackLine() override;
    DbCode dbBeginGroup() override;
    DbCode dbCommitGroup() override;
    DbCode dbRollbackGroup() override;
    DbCode dbBeginDryRun() override;
    DbCode dbEndDryRun() override;
    DbCode dbRunFind(const char* sha256, std::uint64_t size, DbRun* run) override;
    DbCode dbRunClaim(DbRun* run, const DbRun* seen) override;
    DbCode dbRunProgress(const DbRun& run) override;
    DbCode dbRunEnd(const DbRun& run) override;
    DbCode dbRunReject(const DbRun& run, std::uint32_t line, std::uint16_t message) override;
    DbCode dbRunDropRejects(const DbRun& run, std::uint32_t afterLine) override;
    DbCode dbRunRejects(std::int64_t runId, std::uint32_t afterLine,
                        const DbRejectVisitor& visit) override;
    DbCode dbRunFindFile(std::uint64_t device, std::uint64_t inode, DbRun* run) override;
    DbCode dbRunBackedUp(const DbRun& run) override;

  private:
    DbRun* claimedRun(const DbRun& run);
    void dropRejects(std::int64_t runId, std::uint32_t afterLine);
    std::vector<DbRun> runs_;
    // The rejected lines by run id and line number: their message numbers.
    using RejectKey = std::pair<std::int64_t, std::uint32_t>;
    std::map<RejectKey, std::uint16_t> rejects_;

    using IdKey = std::pair<std::int16_t, std::int32_t>;
    enum class EditState { Empty, Selected, New };

    // Which parts of an ID's key a setter gave to a new record (a stored one has both).
    struct NoParts {};
    struct IdParts {
        bool type = false;
        bool number = false;
    };

    // The edit buffer of a table; `Key` names its stored records.
    template <typename Record, typename Key, typename Parts = NoParts>
    struct Edit {
        EditState state = EditState::Empty;
        bool restart = false;  // a commit ended the edit: the next setter begins a new record
        Key selectedKey{};     // the stored record the buffer came from (Selected)
        Record buffer;
        Parts given{};

        // The buffer that setters change; begins a new record with `initial` when nothing is
        // being edited.
        Record& forSetter(const Record& initial) {
            if (state == EditState::Empty || restart) {
                *this = Edit{};
                state = EditState::New;
                buffer = initial;
            }
            return buffer;
        }
        // Whether the buffer came from the stored record `key`.
        bool holds(const Key& key) const {
            return state == EditState::Selected && selectedKey == key;
        }
    };
    using PersonEdit = Edit<Person, std::string>;
    using IdEdit = Edit<Id, IdKey, IdParts>;

    // Counts the call and tells whether an injected failure answers it.
    bool injected(const char* operation, DbCode& code);
    // The start of most calls: a failure injected for `operation`, or a handle that is not open,
    // ends the call with that code.
    std::optional<DbCode> refused(const char* operation, bool handleOpen = true);
    // The start of a commit, as refused(): an edit in another state than `needed` (New for an
    // add, Selected for an update or a delete) ends the call with kNothingToStore. Past the
    // handle's check every commit, successful or not, ends the edit.
    template <typename EditT>
    std::optional<DbCode> refusedCommit(const char* operation, bool handleOpen, EditT& edit,
                                        EditState needed);
    // prOpenAcess, idOpenAcess: opens the table as `handle` with nothing being edited.
    template <typename EditT>
    DbCode openTable(const char* operation, std::int16_t accessMode, bool& open, EditT& edit,
                     DbHandle handle, DbHandle* table);
    bool listOpen(DbHandle list) const { return lists_.contains(list); }
    bool personnelOpen(DbHandle table) const { return personnelOpen_ && table == kPersonnelHandle; }
    bool idOpen(DbHandle table) const { return idOpen_ && table == kIdHandle; }
    Person& personBuffer() { return personEdit_.forSetter(Person{}); }
    Id& idBuffer() {
        return idEdit_.forSetter(Id{.validFrom = newIdValidFrom_, .validTo = newIdValidTo_});
    }
    // Whether `name` is a person other than the one being edited.
    bool nameTakenByOther(const std::string& name) const;
    bool pcodeTakenByOther(const std::string& pcode) const;
    bool idKeyTakenByOther(const IdKey& key) const;
    DbCode setLookup(Lookup kind, const char* text, std::string Person::*field, DbHandle table,
                     const char* operation);
    DbCode setPersonText(const char* text, std::size_t width, std::string Person::*field,
                         DbHandle table, const char* operation);
    DbCode setAreaAccess(std::int16_t value, std::int16_t Person::*field, DbHandle table,
                         const char* operation);
    // idSetType, idSetNumber: refused when another ID has the type and number they make.
    template <typename Value>
    DbCode setIdKeyPart(Value value, bool valid, Value Id::*part, bool IdParts::*given,
                        DbHandle table, const char* operation);
    DbCode listEntry(std::map<std::string, Person>::const_iterator it, char* name, DbHandle list);

    std::map<std::string, Person> persons_;
    std::map<IdKey, Id> ids_;
    std::map<Lookup, std::set<std::string>> lookups_;
    std::string supervisorPassword_ = "supervisor";
    TimeValue newIdValidFrom_ = kNewIdValidFrom;
    TimeValue newIdValidTo_ = kNewIdValidTo;
    std::map<std::string, std::vector<DbCode>, std::less<>> injections_;
    std::map<std::string, int, std::less<>> calls_;
    std::vector<Report> reports_;

    // Each open personnel list walks on its own.
    struct ListPlace {
        bool started = false;
        std::string name;  // the name the list returned last
    };
    std::map<DbHandle, ListPlace> lists_;
    bool personnelOpen_ = false;
    bool idOpen_ = false;

    PersonEdit personEdit_;
    IdEdit idEdit_;

    // Both tables as they were when the open line began.
    struct LineCopy {
        std::map<std::string, Person> persons;
        std::map<IdKey, Id> ids;
        std::vector<DbRun> runs;
        std::map<RejectKey, std::uint16_t> rejects;
    };
    std::optional<LineCopy> lineCopy_;
    std::optional<LineCopy> groupCopy_;  // both tables as they were when the open group began
    void undoGroup();
    std::optional<LineCopy> dryRunCopy_;  // as the open dry run found them
    void undoLine();
};
