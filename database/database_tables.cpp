#include "database/database_tables.h"

#include "database/code_mapping.h"
#include "database/library_binding.h"

DbHandle personnelList = 0;
DbHandle personnelTable = 0;
DbHandle idTable = 0;

namespace {

constexpr CodeMap kPasswordCodes = {{{dbcode::Invalid, msg::FieldPassword}}, msg::SelectFailed};
constexpr CodeMap kListCodes = {{{dbcode::EndOfList, kDeleteListEnd}}, msg::SelectFailed};
constexpr CodeMap kOpenCodes = {{}, msg::TablesOpenFailed};
constexpr CodeMap kCloseCodes = {{}, msg::TablesCloseFailed};
constexpr CodeMap kFlushCodes = {{}, msg::CommitFailed};

// One step of opening or closing the tables.
struct TableStep {
    const char* reportText;
    DbCode (*call)(CvsdbLibrary&);
};

// Runs the steps in order; the first failure is reported under `context` and ends the run.
template <std::size_t N>
MessageId RunTableSteps(const TableStep (&steps)[N], const CodeMap& codes, const char* context) {
    for (const TableStep& step : steps) {
        if (const MessageId result =
                Database_MapCode(step.call(Database_Library()), codes, context, step.reportText)) {
            return result;
        }
    }
    return msg::Success;
}

constexpr TableStep kOpenSteps[] = {
    {"prListOpen failed", [](CvsdbLibrary& lib) { return lib.prListOpen(&personnelList); }},
    {"prOpenAcess failed",
     [](CvsdbLibrary& lib) { return lib.prOpenAcess(&personnelTable, kDbAccessReadWrite); }},
    {"idOpenAcess failed",
     [](CvsdbLibrary& lib) { return lib.idOpenAcess(&idTable, kDbAccessReadWrite); }},
};

constexpr TableStep kCloseSteps[] = {
    {"prListClose failed", [](CvsdbLibrary& lib) { return lib.prListClose(personnelList); }},
    {"prCloseAccess failed", [](CvsdbLibrary& lib) { return lib.prCloseAccess(personnelTable); }},
    {"idCloseAccess failed", [](CvsdbLibrary& lib) { return lib.idCloseAccess(idTable); }},
};

// The list step of the Delete dialog: on success the record names the person to delete.
MessageId ReadListEntry(DbCode code, TransferRecord& record, const char* context) {
    const MessageId result =
        Database_MapCode(code, kListCodes, context, "Error reading personnel file");
    if (result == msg::Success) {
        record.name[sizeof record.name - 1] = '\0';
        record.recordType[0] = 'P';
        record.recordType[1] = '\0';
        record.action[0] = 'D';
        record.action[1] = '\0';
    }
    return result;
}

}  // namespace

MessageId Login_IsValidSupervisor(const char* password, int& isValid) {
    const MessageId result =
        Database_MapCode(Database_Library().dbCheckSupervisorPassword(password), kPasswordCodes,
                         "ZAL:Login_IsValidSupervisor", "dbCheckSupervisorPassword");
    isValid = result == msg::Success ? 1 : 0;
    return result;
}

MessageId OpenAllTables() {
    return RunTableSteps(kOpenSteps, kOpenCodes, "ZAL:OpenAllTables");
}

MessageId CloseAllTables() {
    return RunTableSteps(kCloseSteps, kCloseCodes, "ZAL:CloseAllTables");
}

MessageId Delete_GetFirst(TransferRecord& record) {
    return ReadListEntry(Database_Library().prListGetFirst(record.name, personnelList), record,
                         "ZAL:Delete_GetFirst");
}

MessageId Delete_GetNext(TransferRecord& record) {
    return ReadListEntry(Database_Library().prListGetNext(record.name, personnelList), record,
                         "ZAL:Delete_GetNext");
}

MessageId Database_Flush() {
    return Database_MapCode(Database_Library().dbFlush(), kFlushCodes, "ZAL:Database_Flush",
                            "dbFlush");
}
