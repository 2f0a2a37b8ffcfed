/*
 * Checks Record_Add, Record_Update and Record_Delete against a mocked library, so that the calls,
 * their order and the result are all tested. A table row names a record type, an action, the
 * expected call groups and the result; the fixture builds the record, turns the groups into
 * ordered expectations, and then runs the routine for that action. Expectations must be set before
 * the routine runs. Two separate tests cover unknown record types and an add whose validity period
 * is fetched from the library.
 */
#include "database/record_dispatch.h"

#include <string>
#include <vector>

#include "testing/mock_library_test_fixture.h"

namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::Return;
using ::testing::StrEq;

// The two times differ, so a swapped start and end would not match idSetValidityPeriod. Both are
// nonzero, because a zero period makes an add fetch it from the library, which only the last test
// wants.
constexpr TimeValue kFrom = 60000000;
constexpr TimeValue kTo = 70000000;

// Chooses two things for a case: which values Fill puts into the record, and which routine
// Dispatch calls.
enum class Action { Add, Update, Delete };

// The library calls a dispatch chain makes, in groups: each stands for the calls of one
// operation, succeeding or failing in a fixed way.
enum class Call {
    PrSetAdd,         // the person setters of an add, all 0
    PrSetAddFail,     // prSetName 23: 5348
    PrAdd,            // prAdd 0
    PrAddFail,        // prAdd 4: 5474
    PrSelect,         // prSelectByName 0
    PrSelectFail,     // prSelectByName 24: 5351
    PrSetUpdate,      // prSetDepartment 0 (every other person field is "&")
    PrSetUpdateFail,  // prSetDepartment 24: 5353
    PrUpdate,         // prUpdate 0
    PrUpdateFail,     // prUpdate 19, reported: 5473
    PrDelete,         // prDelete 0
    PrCancel,         // prCancel 0
    IdSetAdd,         // the ID setters of an add, all 0
    IdSetAddFail,     // idSetOwner, idSetType 0, idSetNumber 23: 5350
    IdAdd,            // idAdd 0
    IdAddFail,        // idAdd 4: 5474
    IdSelect,         // idSelectByNumberAndType 0
    IdSelectFail,     // idSelectByNumberAndType 24: 5352
    IdOwner,          // idGetOwner writes "Smith"
    IdOwnerOther,     // idGetOwner writes "smith": 5367
    IdSetUpdate,      // idSetValidityPeriod 0 (PIN and validity are "&")
    IdUpdate,         // idUpdate 0
    IdUpdateFail,     // idUpdate 4: 5474
    IdDelete,         // idDelete 0
    IdCancel,         // idCancel 0
};

// Holds the two preparations of a case. Fill and Expect must agree on their values: a name, number
// or time changed in one no longer matches the other.
class RecordDispatchTest : public MockLibraryTest {
  protected:
    // Clears the record first, so nothing of an earlier case is left. The same person and ID are
    // then set for every record type, which lets a "P" record carry ID fields that its chain must
    // not use.
    void Fill(char type, Action action) {
        Record_Clear(record);
        record.recordType[0] = type;
        SetField(record.name, "Smith");
        SetField(record.idTypeCode, "3");
        SetField(record.idNumberText, "4711");
        // The numeric forms are set by hand beside their texts, since no parsing runs in this
        // test. The ID expectations match on the numbers 3 and 4711, not on the texts.
        record.idType = 3;
        record.idNumber = 4711;
        // In an update "&" leaves a field as it is, so no setter is expected for it. That keeps
        // the person setters down to the department and the ID setters down to the validity
        // period.
        if (action == Action::Update) {
            for (char* field :
                 {record.newName, record.pcode, record.areaAccess1Code, record.areaAccess2Code,
                  record.accessLevel, record.userGroup, record.language, record.password,
                  record.comment, record.pin, record.validityCode}) {
                std::strcpy(field, "&");
            }
            // The only person field with a real value, and so the one that can be made to fail in
            // PrSetUpdateFail.
            SetField(record.department, "Sales");
        } else {
            // An add passes this PIN to idSetPIN. The other optional texts stay as Record_Clear
            // left them, which is why the add expectations contain empty strings and zeros.
            SetField(record.pin, "99");
        }
        // Set for every action: both an add and an update of an ID are expected to pass this
        // period on.
        record.validFrom = kFrom;
        record.validTo = kTo;
    }

    // Turns one group into mock expectations. It has to be called while the caller's InSequence
    // object is alive, since that object is what ties the groups together in order. A succeeding
    // group and its failing twin share a branch and differ only in the code returned.
    void Expect(Call call) {
        switch (call) {
            case Call::PrSetAdd:
            case Call::PrSetAddFail:
                EXPECT_CALL(lib, prSetName(StrEq("Smith"), kPersonnel))
                    .WillOnce(Return(call == Call::PrSetAdd ? 0 : 23));
                // The name is the first setter, and a failure there ends the chain, so the
                // remaining six setters must not be expected.
                if (call == Call::PrSetAddFail) {
                    return;
                }
                EXPECT_CALL(lib, prSetPcode(StrEq(""), kPersonnel)).WillOnce(Return(0));
                EXPECT_CALL(lib, prSetDepartment(StrEq(""), kPersonnel)).WillOnce(Return(0));
                EXPECT_CALL(lib, prSetAccessLevel(StrEq(""), kPersonnel)).WillOnce(Return(0));
                EXPECT_CALL(lib, prSetAreaAccess1(0, kPersonnel)).WillOnce(Return(0));
                EXPECT_CALL(lib, prSetAreaAccess2(0, kPersonnel)).WillOnce(Return(0));
                EXPECT_CALL(lib, prSetComment(StrEq(""), kPersonnel)).WillOnce(Return(0));
                return;
            case Call::PrAdd:
            case Call::PrAddFail:
                EXPECT_CALL(lib, prAdd(kPersonnel)).WillOnce(Return(call == Call::PrAdd ? 0 : 4));
                return;
            case Call::PrSelect:
            case Call::PrSelectFail:
                EXPECT_CALL(lib, prSelectByName(StrEq("Smith"), kPersonnel))
                    .WillOnce(Return(call == Call::PrSelect ? 0 : 24));
                return;
            case Call::PrSetUpdate:
            case Call::PrSetUpdateFail:
                EXPECT_CALL(lib, prSetDepartment(StrEq("Sales"), kPersonnel))
                    .WillOnce(Return(call == Call::PrSetUpdate ? 0 : 24));
                return;
            case Call::PrUpdate:
                EXPECT_CALL(lib, prUpdate(kPersonnel)).WillOnce(Return(0));
                return;
            case Call::PrUpdateFail:
                EXPECT_CALL(lib, prUpdate(kPersonnel)).WillOnce(Return(19));
                // Code 19 from prUpdate is also expected to be reported, with the code, the place
                // and the library call. The other failing groups set up no report.
                ExpectReport(19, "ZAL:Personnel_Update", "prUpdate");
                return;
            case Call::PrDelete:
                EXPECT_CALL(lib, prDelete(kPersonnel)).WillOnce(Return(0));
                return;
            case Call::PrCancel:
                EXPECT_CALL(lib, prCancel(kPersonnel)).WillOnce(Return(0));
                return;
            case Call::IdSetAdd:
            case Call::IdSetAddFail:
                // Owner and type succeed in both variants. The failing one stops at the third
                // setter, the number, which shows that a failure midway also skips the setters
                // after it.
                EXPECT_CALL(lib, idSetOwner(StrEq("Smith"), kId)).WillOnce(Return(0));
                EXPECT_CALL(lib, idSetType(3, kId)).WillOnce(Return(0));
                EXPECT_CALL(lib, idSetNumber(4711, kId))
                    .WillOnce(Return(call == Call::IdSetAdd ? 0 : 23));
                if (call == Call::IdSetAddFail) {
                    return;
                }
                EXPECT_CALL(lib, idSetPIN(StrEq("99"), kId)).WillOnce(Return(0));
                EXPECT_CALL(lib, idSetValidity(0, kId)).WillOnce(Return(0));
                EXPECT_CALL(lib, idSetValidityPeriod(kFrom, kTo, kId)).WillOnce(Return(0));
                return;
            case Call::IdAdd:
            case Call::IdAddFail:
                EXPECT_CALL(lib, idAdd(kId)).WillOnce(Return(call == Call::IdAdd ? 0 : 4));
                return;
            case Call::IdSelect:
            case Call::IdSelectFail:
                // The number comes before the type in this call, so the arguments are 4711 and
                // then 3.
                EXPECT_CALL(lib, idSelectByNumberAndType(4711, 3, kId))
                    .WillOnce(Return(call == Call::IdSelect ? 0 : 24));
                return;
            case Call::IdOwner:
            case Call::IdOwnerOther: {
                // The two names differ only in the case of the first letter: "smith" must count as
                // another owner than "Smith", so the comparison has to be case-sensitive.
                const char* owner = call == Call::IdOwner ? "Smith" : "smith";
                // The library returns the owner through a buffer, so the action has to write to it
                // and not just return a code. The pointer is captured by value because the action
                // runs after Expect has returned; it points to a string literal, which stays
                // valid.
                EXPECT_CALL(lib, idGetOwner(_, kId)).WillOnce(Invoke([owner](char* name, DbHandle) {
                    std::strcpy(name, owner);
                    return DbCode{0};
                }));
                return;
            }
            case Call::IdSetUpdate:
                EXPECT_CALL(lib, idSetValidityPeriod(kFrom, kTo, kId)).WillOnce(Return(0));
                return;
            case Call::IdUpdate:
            case Call::IdUpdateFail:
                EXPECT_CALL(lib, idUpdate(kId)).WillOnce(Return(call == Call::IdUpdate ? 0 : 4));
                return;
            case Call::IdDelete:
                EXPECT_CALL(lib, idDelete(kId)).WillOnce(Return(0));
                return;
            case Call::IdCancel:
                EXPECT_CALL(lib, idCancel(kId)).WillOnce(Return(0));
                return;
        }
    }
};

// One row of the table. The order of the calls is part of the expectation, and the title
// identifies the row in a failure message.
struct DispatchCase {
    const char* title;
    char type;
    Action action;
    std::vector<Call> calls;
    MessageId result;
};

using C = Call;

// A failing row ends with the failing group and whatever cancels follow it. For example, in "C
// add, ID taken" the person is stored, idSetNumber returns 23, the ID edit is cancelled and the
// result is msg::IdExists. After a failed commit an add of one part cancels nothing, while an
// update still cancels, the ID before the person.
const DispatchCase kCases[] = {
    // Adds.
    {"P add", 'P', Action::Add, {C::PrSetAdd, C::PrAdd}, msg::Success},
    {"P add, setter fails", 'P', Action::Add, {C::PrSetAddFail, C::PrCancel}, msg::NameInUse},
    {"P add, commit fails: no cancel",
     'P',
     Action::Add,
     {C::PrSetAdd, C::PrAddFail},
     msg::CommitBusy},
    {"I add", 'I', Action::Add, {C::IdSetAdd, C::IdAdd}, msg::Success},
    {"I add, setter fails", 'I', Action::Add, {C::IdSetAddFail, C::IdCancel}, msg::IdExists},
    {"I add, commit fails: no cancel",
     'I',
     Action::Add,
     {C::IdSetAdd, C::IdAddFail},
     msg::CommitBusy},
    {"C add", 'C', Action::Add, {C::PrSetAdd, C::PrAdd, C::IdSetAdd, C::IdAdd}, msg::Success},
    {"C add, person setter fails: ID untouched but cancelled",
     'C',
     Action::Add,
     {C::PrSetAddFail, C::PrCancel, C::IdCancel},
     msg::NameInUse},
    {"C add, person commit fails",
     'C',
     Action::Add,
     {C::PrSetAdd, C::PrAddFail, C::IdCancel},
     msg::CommitBusy},
    {"C add, ID taken: the person part stays stored (the caller's line undoes it)",
     'C',
     Action::Add,
     {C::PrSetAdd, C::PrAdd, C::IdSetAddFail, C::IdCancel},
     msg::IdExists},
    {"C add, ID commit fails: no cancel",
     'C',
     Action::Add,
     {C::PrSetAdd, C::PrAdd, C::IdSetAdd, C::IdAddFail},
     msg::CommitBusy},

    // Updates: the cancels run in every case.
    {"P update",
     'P',
     Action::Update,
     {C::PrSelect, C::PrSetUpdate, C::PrUpdate, C::PrCancel},
     msg::Success},
    {"P update, no such person",
     'P',
     Action::Update,
     {C::PrSelectFail, C::PrCancel},
     msg::PersonNotFound},
    {"P update, setter fails",
     'P',
     Action::Update,
     {C::PrSelect, C::PrSetUpdateFail, C::PrCancel},
     msg::DepartmentUnknown},
    {"P update, commit fails",
     'P',
     Action::Update,
     {C::PrSelect, C::PrSetUpdate, C::PrUpdateFail, C::PrCancel},
     msg::CommitConflict},
    {"I update",
     'I',
     Action::Update,
     {C::IdSelect, C::IdOwner, C::IdSetUpdate, C::IdUpdate, C::IdCancel},
     msg::Success},
    {"I update, no such ID", 'I', Action::Update, {C::IdSelectFail, C::IdCancel}, msg::IdNotFound},
    {"I update, another owner",
     'I',
     Action::Update,
     {C::IdSelect, C::IdOwnerOther, C::IdCancel},
     msg::IdOwnedByOther},
    {"I update, commit fails",
     'I',
     Action::Update,
     {C::IdSelect, C::IdOwner, C::IdSetUpdate, C::IdUpdateFail, C::IdCancel},
     msg::CommitBusy},
    {"C update: the ID is stored before the person",
     'C',
     Action::Update,
     {C::PrSelect, C::IdSelect, C::PrSetUpdate, C::IdOwner, C::IdSetUpdate, C::IdUpdate,
      C::PrUpdate, C::IdCancel, C::PrCancel},
     msg::Success},
    {"C update, no such person: the ID is not selected",
     'C',
     Action::Update,
     {C::PrSelectFail, C::IdCancel, C::PrCancel},
     msg::PersonNotFound},
    {"C update, no such ID",
     'C',
     Action::Update,
     {C::PrSelect, C::IdSelectFail, C::IdCancel, C::PrCancel},
     msg::IdNotFound},
    {"C update, person setter fails",
     'C',
     Action::Update,
     {C::PrSelect, C::IdSelect, C::PrSetUpdateFail, C::IdCancel, C::PrCancel},
     msg::DepartmentUnknown},
    {"C update, another owner",
     'C',
     Action::Update,
     {C::PrSelect, C::IdSelect, C::PrSetUpdate, C::IdOwnerOther, C::IdCancel, C::PrCancel},
     msg::IdOwnedByOther},
    {"C update, ID commit fails: person not stored",
     'C',
     Action::Update,
     {C::PrSelect, C::IdSelect, C::PrSetUpdate, C::IdOwner, C::IdSetUpdate, C::IdUpdateFail,
      C::IdCancel, C::PrCancel},
     msg::CommitBusy},
    {"C update, person commit fails after the ID is stored",
     'C',
     Action::Update,
     {C::PrSelect, C::IdSelect, C::PrSetUpdate, C::IdOwner, C::IdSetUpdate, C::IdUpdate,
      C::PrUpdateFail, C::IdCancel, C::PrCancel},
     msg::CommitConflict},

    // Deletes.
    {"P delete", 'P', Action::Delete, {C::PrSelect, C::PrDelete}, msg::Success},
    {"P delete, no such person: no cancel",
     'P',
     Action::Delete,
     {C::PrSelectFail},
     msg::PersonNotFound},
    {"C delete: by name, no ID call",
     'C',
     Action::Delete,
     {C::PrSelect, C::PrDelete},
     msg::Success},
    {"I delete", 'I', Action::Delete, {C::IdSelect, C::IdOwner, C::IdDelete}, msg::Success},
    {"I delete, no such ID", 'I', Action::Delete, {C::IdSelectFail}, msg::IdNotFound},
    {"I delete, another owner: cancelled",
     'I',
     Action::Delete,
     {C::IdSelect, C::IdOwnerOther, C::IdCancel},
     msg::IdOwnedByOther},
};

MessageId Dispatch(Database& database, Action action, TransferRecord& record) {
    switch (action) {
        case Action::Add:
            return Record_Add(database, record);
        case Action::Update:
            return Record_Update(database, record);
        case Action::Delete:
            return Record_Delete(database, record);
    }
    // Reached only for a value outside the enumerators; without it the function could end without
    // returning a result.
    return msg::Success;
}

TEST_F(RecordDispatchTest, ChainsMakeExactlyTheirCallsInOrder) {
    for (const DispatchCase& c : kCases) {
        // All rows share the same lines of code, so the title is what tells which row failed.
        SCOPED_TRACE(c.title);
        Fill(c.type, c.action);
        {
            // Expectations created while this object lives must be met in the order of their
            // creation. The block ends before the dispatch, but the order stays attached to the
            // expectations.
            InSequence order;
            for (const Call call : c.calls) {
                Expect(call);
            }
        }
        EXPECT_EQ(Dispatch(database, c.action, record), c.result);
        NextCase();
    }
}

// Runs four types with three actions, twelve combinations, without setting a single expectation.
// The lowercase 'p' shows that the type is case-sensitive, and '\0' stands for an empty type.
TEST_F(RecordDispatchTest, AnUnknownRecordTypeMakesNoCall) {
    for (const char type : {'X', 'p', '\0', 'A'}) {
        for (const Action action : {Action::Add, Action::Update, Action::Delete}) {
            // The trace is the type followed by the action's number, such as "X0" for an add with
            // type 'X'.
            SCOPED_TRACE(std::string(1, type) + std::to_string(static_cast<int>(action)));
            Fill(type, action);
            EXPECT_EQ(Dispatch(database, action, record), msg::FieldRecordType);
        }
    }
}

TEST_F(RecordDispatchTest, AnAddLeavesTheFetchedPeriodInTheRecord) {
    Fill('I', Action::Add);
    // Overwrites the period from Fill with zeros, which is what makes the add ask the library for
    // both times.
    record.validFrom = 0;
    record.validTo = 0;
    InSequence order;
    EXPECT_CALL(lib, idSetOwner(StrEq("Smith"), kId)).WillOnce(Return(0));
    EXPECT_CALL(lib, idSetType(3, kId)).WillOnce(Return(0));
    EXPECT_CALL(lib, idSetNumber(4711, kId)).WillOnce(Return(0));
    EXPECT_CALL(lib, idSetPIN(StrEq("99"), kId)).WillOnce(Return(0));
    EXPECT_CALL(lib, idSetValidity(0, kId)).WillOnce(Return(0));
    // The fetch comes after idSetValidity and before idSetValidityPeriod, which must receive the
    // fetched times and not the zeros.
    EXPECT_CALL(lib, idGetValidFrom(kId)).WillOnce(Return(kFrom));
    EXPECT_CALL(lib, idGetValidTo(kId)).WillOnce(Return(kTo));
    EXPECT_CALL(lib, idSetValidityPeriod(kFrom, kTo, kId)).WillOnce(Return(0));
    EXPECT_CALL(lib, idAdd(kId)).WillOnce(Return(0));
    EXPECT_EQ(Record_Add(database, record), 0);
    // The record is passed by reference, and the fetched times must be written back to it so that
    // the caller sees the period that was stored.
    EXPECT_EQ(record.validFrom, kFrom);
    EXPECT_EQ(record.validTo, kTo);
}

}  // namespace
