/*
 * Turns a transfer record into calls on the personnel table handle, translating each returned code
 * into a MessageId. One table of setter steps serves both adding and updating: the two loops
 * differ in which record field a step reads, in when a step is skipped and in the report context.
 * Selecting, setting and storing are separate calls, so the setters have to run before the add or
 * update that stores their values. The edit in progress lives in the library behind the handle,
 * not here.
 */
#include "database/personnel_operations.h"

#include <cstring>

#include "database/code_mapping.h"

namespace {

constexpr const char* kAddContext = "ZAL:Personnel_Add";
constexpr const char* kUpdateContext = "ZAL:Personnel_Update";

// Record field positions (1-based, as in kRecordFields).
constexpr int kName = 3;
// Kept apart from kName so that an update writes the new name while Personnel_Select still looks
// the person up by name.
constexpr int kNewName = 4;
constexpr int kPcode = 5;
constexpr int kAreaAccess1Code = 6;
constexpr int kAreaAccess2Code = 7;
constexpr int kDepartment = 8;
constexpr int kAccessLevel = 9;
constexpr int kUserGroup = 10;
constexpr int kLanguage = 11;
constexpr int kPassword = 12;
constexpr int kComment = 13;

// One setter step. The text setters pass the text of the step's field; the area-access setters
// pass the converted value of their code field instead.
using Setter = DbCode (*)(CvsdbLibrary&, const TransferRecord&, const char* text, DbHandle);

// A field position serves twice, to fetch the text and to choose the message: a name rejected with
// code 20 gives FieldName in an add but FieldNewName in an update.
struct PersonnelStep {
    const char* reportText;
    int addField;     // passed in an add; its MessageId is the add's not-accepted number
    int updateField;  // passed in an update and its guard; its MessageId is the update's number
    bool refusedToo;  // 22 is also "not accepted"
    DbCode special;   // an expected code with a number of its own (0: none)
    MessageId specialResult;
    bool needsUserGroup;  // in an add, runs only when userGroup is not empty
    Setter set;
};

// strcmp compares the whole text, so "&&" and "" count as values to store.
bool IsUnchangedMarker(const char* text) {
    return std::strcmp(text, "&") == 0;
}

// Row order is call order, and the first failing row decides the result, so moving a row changes
// which error a record with several bad fields gives.
const PersonnelStep kSteps[] = {
    {"prSetName", kName, kNewName, false, dbcode::InUse, msg::NameInUse, false,
     [](CvsdbLibrary& lib, const TransferRecord&, const char* text, DbHandle h) {
         return lib.prSetName(text, h);
     }},
    {"prSetPcode", kPcode, kPcode, false, dbcode::InUse, msg::PcodeInUse, false,
     [](CvsdbLibrary& lib, const TransferRecord&, const char* text, DbHandle h) {
         return lib.prSetPcode(text, h);
     }},
    {"prSetDepartment", kDepartment, kDepartment, true, dbcode::NotFound, msg::DepartmentUnknown,
     false,
     [](CvsdbLibrary& lib, const TransferRecord&, const char* text, DbHandle h) {
         return lib.prSetDepartment(text, h);
     }},
    {"prSetAccessLevel", kAccessLevel, kAccessLevel, true, dbcode::NotFound,
     msg::AccessLevelUnknown, false,
     [](CvsdbLibrary& lib, const TransferRecord&, const char* text, DbHandle h) {
         return lib.prSetAccessLevel(text, h);
     }},
    {"prSetAreaAccess", kAreaAccess1Code, kAreaAccess1Code, true, dbcode::Ok, msg::Success, false,
     [](CvsdbLibrary& lib, const TransferRecord& r, const char*, DbHandle h) {
         return lib.prSetAreaAccess1(r.areaAccess1, h);
     }},
    {"prSetAreaAccess", kAreaAccess2Code, kAreaAccess2Code, true, dbcode::Ok, msg::Success, false,
     [](CvsdbLibrary& lib, const TransferRecord& r, const char*, DbHandle h) {
         return lib.prSetAreaAccess2(r.areaAccess2, h);
     }},
    {"prSetUserGroup", kUserGroup, kUserGroup, true, dbcode::NotFound, msg::UserGroupUnknown, true,
     [](CvsdbLibrary& lib, const TransferRecord&, const char* text, DbHandle h) {
         return lib.prSetUserGroup(text, h);
     }},
    {"prSetLanguage", kLanguage, kLanguage, true, dbcode::NotFound, msg::LanguageUnknown, true,
     [](CvsdbLibrary& lib, const TransferRecord&, const char* text, DbHandle h) {
         return lib.prSetLanguage(text, h);
     }},
    {"prSetPassword", kPassword, kPassword, true, dbcode::Ok, msg::Success, true,
     [](CvsdbLibrary& lib, const TransferRecord&, const char* text, DbHandle h) {
         return lib.prSetPassword(text, h);
     }},
    {"prSetComment", kComment, kComment, false, dbcode::Ok, msg::Success, false,
     [](CvsdbLibrary& lib, const TransferRecord&, const char* text, DbHandle h) {
         return lib.prSetComment(text, h);
     }},
};

// The field is passed in rather than read from step because the caller knows whether this is an
// add or an update. The text is fetched for the area-access steps too, whose setters ignore it.
MessageId RunStep(Database& database, const PersonnelStep& step, const TransferRecord& record,
                  int field, const char* context) {
    const DbCode code = step.set(database.library, record, Record_TextField(record, field),
                                 database.personnelTable);
    // For prSetDepartment, 24 gives DepartmentUnknown, 22 gives FieldDepartment quietly because
    // refusedToo is set, and 23 gives FieldDepartment after a report.
    return Database_MapCode(database.library, code,
                            Database_SetterCodes(Record_FieldMessage(field), step.refusedToo,
                                                 step.special, step.specialResult),
                            context, step.reportText);
}

// dbcode::Changed has no entry here, so a select that returns it ends as SelectFailed with a
// report, unlike in the commits.
constexpr CodeMap kSelectCodes = {{{dbcode::Busy, msg::SelectBusy},
                                   {dbcode::NotAccepted, msg::FieldName},
                                   {dbcode::Invalid, msg::FieldName},
                                   {dbcode::NotFound, msg::PersonNotFound}},
                                  msg::SelectFailed};

}  // namespace

MessageId Personnel_Select(Database& database, const TransferRecord& record) {
    return Database_MapCode(database.library,
                            database.library.prSelectByName(record.name, database.personnelTable),
                            kSelectCodes, "ZAL:Personnel_Select", "prSelectByName");
}

MessageId Personnel_SetAddFields(Database& database, const TransferRecord& record) {
    // Language and password hang on the user group, not on their own text: with a group given, an
    // empty password is still sent to its setter.
    const bool hasUserGroup = record.userGroup[0] != '\0';
    for (const PersonnelStep& step : kSteps) {
        if (step.needsUserGroup && !hasUserGroup) {
            continue;
        }
        if (const MessageId result = RunStep(database, step, record, step.addField, kAddContext)) {
            return result;
        }
    }
    return msg::Success;
}

MessageId Personnel_SetUpdateFields(Database& database, const TransferRecord& record) {
    for (const PersonnelStep& step : kSteps) {
        // needsUserGroup is not consulted in this loop, so an empty userGroup is itself sent, and
        // language and password follow their own markers.
        if (IsUnchangedMarker(Record_TextField(record, step.updateField))) {
            continue;
        }
        if (const MessageId result =
                RunStep(database, step, record, step.updateField, kUpdateContext)) {
            return result;
        }
    }
    return msg::Success;
}

// Takes no record: the setters must already have filled the edit buffer behind the handle.
MessageId Personnel_Add(Database& database) {
    return Database_MapCode(database.library, database.library.prAdd(database.personnelTable),
                            kCommitCodes, kAddContext, "prAdd");
}

MessageId Personnel_Update(Database& database) {
    return Database_MapCode(database.library, database.library.prUpdate(database.personnelTable),
                            kCommitCodes, kUpdateContext, "prUpdate");
}

MessageId Personnel_Delete(Database& database) {
    return Database_MapCode(database.library, database.library.prDelete(database.personnelTable),
                            kCommitCodes, "ZAL:Personnel_Delete", "prDelete");
}

// Drops the MessageId after any report, so a caller that cancels because of an earlier error keeps
// that error as its result.
void Personnel_Cancel(Database& database) {
    (void)Database_MapCode(database.library, database.library.prCancel(database.personnelTable),
                     kReportAllCodes, "ZAL:Personnel_Cancel", "prCancel");
}
