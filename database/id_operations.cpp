/*
 * Moves a record's ID fields into the ID table's edit buffer and selects, commits or cancels the
 * entry there. An add runs PersonnelID_SetAddFields and then PersonnelID_Add; an update needs the
 * ID selected first, since PersonnelID_SetUpdateFields reads the stored owner and period through
 * the same handle before PersonnelID_Update stores it. Setters are described by step constants
 * that pair a library call with its code map, and a nonzero result ends the sequence.
 */
#include "database/id_operations.h"

#include <cstring>

#include "database/code_mapping.h"

namespace {

constexpr const char* kAddContext = "ZAL:PersonnelID_Add";
constexpr const char* kUpdateContext = "ZAL:PersonnelID_Update";

// Only the exact one-character text counts: "&&" and an empty text are ordinary values and go to
// the library.
bool IsUnchangedMarker(const char* text) {
    return std::strcmp(text, "&") == 0;
}

// One setter step and the map of its code.
struct IdStep {
    const char* reportText;
    CodeMap codes;
    DbCode (*set)(CvsdbLibrary&, const TransferRecord&, DbHandle);
};

// Here NotFound concerns the person and not the ID: no one with the record's name exists to own
// it.
constexpr IdStep kOwnerStep = {
    "idSetOwner",
    Database_SetterCodes(msg::FieldName, false, dbcode::NotFound, msg::PersonNotFound),
    [](CvsdbLibrary& lib, const TransferRecord& r, DbHandle h) {
        return lib.idSetOwner(r.name, h);
    }};
// InUse is mapped to IdExists on both the type and the number step, so a clash is recognised at
// whichever of the two setters the library raises it.
constexpr IdStep kTypeStep = {
    "idSetType", Database_SetterCodes(msg::FieldIdType, false, dbcode::InUse, msg::IdExists),
    [](CvsdbLibrary& lib, const TransferRecord& r, DbHandle h) {
        return lib.idSetType(r.idType, h);
    }};
constexpr IdStep kNumberStep = {
    "idSetNumber", Database_SetterCodes(msg::FieldIdNumber, false, dbcode::InUse, msg::IdExists),
    [](CvsdbLibrary& lib, const TransferRecord& r, DbHandle h) {
        return lib.idSetNumber(r.idNumber, h);
    }};
constexpr IdStep kPinStep = {
    "idSetPIN", Database_SetterCodes(msg::FieldPin, false),
    [](CvsdbLibrary& lib, const TransferRecord& r, DbHandle h) { return lib.idSetPIN(r.pin, h); }};
constexpr IdStep kValidityStep = {"idSetValidity", Database_SetterCodes(msg::FieldValidity, false),
                                  [](CvsdbLibrary& lib, const TransferRecord& r, DbHandle h) {
                                      return lib.idSetValidity(r.validity, h);
                                  }};
// The true flag lets the period setter refuse with one more code, 22, without a report; for the
// PIN setter the same code is reported.
constexpr IdStep kPeriodStep = {"idSetValidityPeriod",
                                Database_SetterCodes(msg::ValidityPeriodRefused, true),
                                [](CvsdbLibrary& lib, const TransferRecord& r, DbHandle h) {
                                    return lib.idSetValidityPeriod(r.validFrom, r.validTo, h);
                                }};

// The context is a parameter because add and update share the PIN, validity and period steps, and
// a report must name the routine that was running.
MessageId RunStep(Database& database, const IdStep& step, const TransferRecord& record,
                  const char* context) {
    return Database_MapCode(database.library, step.set(database.library, record, database.idTable),
                            step.codes, context, step.reportText);
}

// The library gets both number and type, but a refusal of either is shown as a fault in the number
// field.
constexpr CodeMap kSelectCodes = {{{dbcode::Busy, msg::SelectBusy},
                                   {dbcode::NotAccepted, msg::FieldIdNumber},
                                   {dbcode::Invalid, msg::FieldIdNumber},
                                   {dbcode::NotFound, msg::IdNotFound}},
                                  msg::SelectFailed};

}  // namespace

MessageId PersonnelID_Select(Database& database, const TransferRecord& record) {
    const DbCode code =
        database.library.idSelectByNumberAndType(record.idNumber, record.idType, database.idTable);
    return Database_MapCode(database.library, code, kSelectCodes, "ZAL:PersonnelID_Select",
                            "idSelectByNumberAndType");
}

MessageId PersonnelID_CheckOwner(Database& database, const TransferRecord& record) {
    // Zeroed because the call's result is ignored: if the library writes nothing, the owner reads
    // as empty and does not match a real name.
    char owner[kDbNameBuffer] = {};
    database.library.idGetOwner(owner, database.idTable);  // its code is not looked at
    owner[kDbNameBuffer - 1] = '\0';  // even a library that overfills leaves a terminated text
    return std::strcmp(owner, record.name) == 0 ? msg::Success : msg::IdOwnedByOther;
}

MessageId PersonnelID_SetAddFields(Database& database, TransferRecord& record) {
    for (const IdStep* step : {&kOwnerStep, &kTypeStep, &kNumberStep, &kPinStep, &kValidityStep}) {
        if (const MessageId result = RunStep(database, *step, record, kAddContext)) {
            return result;
        }
    }
    // Runs after the setters, so the defaults are read for an ID whose owner, type and validity
    // are already in the buffer. With validFrom 0 and validTo 70000000, only the start is fetched
    // and the end is passed as given.
    if (record.validFrom == 0) {
        record.validFrom = database.library.idGetValidFrom(database.idTable);
    }
    if (record.validTo == 0) {
        record.validTo = database.library.idGetValidTo(database.idTable);
    }
    return RunStep(database, kPeriodStep, record, kAddContext);
}

MessageId PersonnelID_SetUpdateFields(Database& database, TransferRecord& record) {
    // Comes before every setter, so an ID of another person is left without a single changed
    // field.
    if (const MessageId result = PersonnelID_CheckOwner(database, record)) {
        return result;
    }
    if (!IsUnchangedMarker(record.pin)) {
        if (const MessageId result = RunStep(database, kPinStep, record, kUpdateContext)) {
            return result;
        }
    }
    // The marker is looked for in the text field, while the setter passes the numeric validity, so
    // both must be in step when this is called.
    if (!IsUnchangedMarker(record.validityCode)) {
        if (const MessageId result = RunStep(database, kValidityStep, record, kUpdateContext)) {
            return result;
        }
    }
    // One marker is enough to keep the whole stored start. With date 20240101 and time "&", the
    // given date is dropped too.
    if (IsUnchangedMarker(record.validFromDate) || IsUnchangedMarker(record.validFromTime)) {
        record.validFrom = database.library.idGetValidFrom(database.idTable);
    }
    if (IsUnchangedMarker(record.validToDate) || IsUnchangedMarker(record.validToTime)) {
        record.validTo = database.library.idGetValidTo(database.idTable);
    }
    return RunStep(database, kPeriodStep, record, kUpdateContext);
}

MessageId PersonnelID_Add(Database& database) {
    return Database_MapCode(database.library, database.library.idAdd(database.idTable),
                            kCommitCodes, kAddContext, "idAdd");
}

MessageId PersonnelID_Update(Database& database) {
    return Database_MapCode(database.library, database.library.idUpdate(database.idTable),
                            kCommitCodes, kUpdateContext, "idUpdate");
}

MessageId PersonnelID_Delete(Database& database) {
    return Database_MapCode(database.library, database.library.idDelete(database.idTable),
                            kCommitCodes, "ZAL:PersonnelID_Delete", "idDelete");
}

// The result is discarded, so a failed cancel reaches the caller only as a report.
void PersonnelID_Cancel(Database& database) {
    (void)Database_MapCode(database.library, database.library.idCancel(database.idTable), kReportAllCodes,
                     "ZAL:PersonnelID_Cancel", "idCancel");
}
