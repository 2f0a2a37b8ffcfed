#include "database/id_operations.h"

#include <cstring>

#include "database/code_mapping.h"
#include "database/database_tables.h"
#include "database/library_binding.h"

namespace {

constexpr const char* kAddContext = "ZAL:PersonnelID_Add";
constexpr const char* kUpdateContext = "ZAL:PersonnelID_Update";

bool IsUnchangedMarker(const char* text) {
    return std::strcmp(text, "&") == 0;
}

// One setter step and the map of its code.
struct IdStep {
    const char* reportText;
    CodeMap codes;
    DbCode (*set)(CvsdbLibrary&, const TransferRecord&, DbHandle);
};

constexpr IdStep kOwnerStep = {
    "idSetOwner",
    Database_SetterCodes(msg::FieldName, false, dbcode::NotFound, msg::PersonNotFound),
    [](CvsdbLibrary& lib, const TransferRecord& r, DbHandle h) {
        return lib.idSetOwner(r.name, h);
    }};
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
constexpr IdStep kPeriodStep = {"idSetValidityPeriod",
                                Database_SetterCodes(msg::ValidityPeriodRefused, true),
                                [](CvsdbLibrary& lib, const TransferRecord& r, DbHandle h) {
                                    return lib.idSetValidityPeriod(r.validFrom, r.validTo, h);
                                }};

MessageId RunStep(const IdStep& step, const TransferRecord& record, const char* context) {
    return Database_MapCode(step.set(Database_Library(), record, idTable), step.codes, context,
                            step.reportText);
}

constexpr CodeMap kSelectCodes = {{{dbcode::Busy, msg::SelectBusy},
                                   {dbcode::NotAccepted, msg::FieldIdNumber},
                                   {dbcode::Invalid, msg::FieldIdNumber},
                                   {dbcode::NotFound, msg::IdNotFound}},
                                  msg::SelectFailed};

}  // namespace

MessageId PersonnelID_Select(const TransferRecord& record) {
    const DbCode code =
        Database_Library().idSelectByNumberAndType(record.idNumber, record.idType, idTable);
    return Database_MapCode(code, kSelectCodes, "ZAL:PersonnelID_Select",
                            "idSelectByNumberAndType");
}

MessageId PersonnelID_CheckOwner(const TransferRecord& record) {
    char owner[kDbNameBuffer] = {};
    Database_Library().idGetOwner(owner, idTable);  // its code is not looked at
    owner[kDbNameBuffer - 1] = '\0';  // even a library that overfills leaves a terminated text
    return std::strcmp(owner, record.name) == 0 ? msg::Success : msg::IdOwnedByOther;
}

MessageId PersonnelID_SetAddFields(TransferRecord& record) {
    for (const IdStep* step : {&kOwnerStep, &kTypeStep, &kNumberStep, &kPinStep, &kValidityStep}) {
        if (const MessageId result = RunStep(*step, record, kAddContext)) {
            return result;
        }
    }
    CvsdbLibrary& library = Database_Library();
    if (record.validFrom == 0) {
        record.validFrom = library.idGetValidFrom(idTable);
    }
    if (record.validTo == 0) {
        record.validTo = library.idGetValidTo(idTable);
    }
    return RunStep(kPeriodStep, record, kAddContext);
}

MessageId PersonnelID_SetUpdateFields(TransferRecord& record) {
    if (const MessageId result = PersonnelID_CheckOwner(record)) {
        return result;
    }
    if (!IsUnchangedMarker(record.pin)) {
        if (const MessageId result = RunStep(kPinStep, record, kUpdateContext)) {
            return result;
        }
    }
    if (!IsUnchangedMarker(record.validityCode)) {
        if (const MessageId result = RunStep(kValidityStep, record, kUpdateContext)) {
            return result;
        }
    }
    CvsdbLibrary& library = Database_Library();
    if (IsUnchangedMarker(record.validFromDate) || IsUnchangedMarker(record.validFromTime)) {
        record.validFrom = library.idGetValidFrom(idTable);
    }
    if (IsUnchangedMarker(record.validToDate) || IsUnchangedMarker(record.validToTime)) {
        record.validTo = library.idGetValidTo(idTable);
    }
    return RunStep(kPeriodStep, record, kUpdateContext);
}

MessageId PersonnelID_Add() {
    return Database_MapCode(Database_Library().idAdd(idTable), kCommitCodes, kAddContext, "idAdd");
}

MessageId PersonnelID_Update() {
    return Database_MapCode(Database_Library().idUpdate(idTable), kCommitCodes, kUpdateContext,
                            "idUpdate");
}

MessageId PersonnelID_Delete() {
    return Database_MapCode(Database_Library().idDelete(idTable), kCommitCodes,
                            "ZAL:PersonnelID_Delete", "idDelete");
}

void PersonnelID_Cancel() {
    Database_MapCode(Database_Library().idCancel(idTable), kReportAllCodes,
                     "ZAL:PersonnelID_Cancel", "idCancel");
}
