/*
 * Turns each library call for the supervisor check, the table handling, the list walk and the
 * flush into a MessageId through Database_MapCode. Opening and closing run short step tables in
 * order and stop at the first nonzero result. The handles in the Database carry the state between
 * calls: OpenAllTables fills them, and the list walk and CloseAllTables pass them on, so the list
 * has to be open before Delete_GetFirst or Delete_GetNext runs.
 */
#include "database/database_tables.h"

#include "database/code_mapping.h"

namespace {

constexpr CodeMap kPasswordCodes = {{{dbcode::Invalid, msg::FieldPassword}}, msg::SelectFailed};
// The end of the list is an expected outcome, so it has its own entry and does not fall through to
// SelectFailed.
constexpr CodeMap kListCodes = {{{dbcode::EndOfList, kDeleteListEnd}}, msg::SelectFailed};
constexpr CodeMap kOpenCodes = {{}, msg::TablesOpenFailed};
constexpr CodeMap kCloseCodes = {{}, msg::TablesCloseFailed};
constexpr CodeMap kFlushCodes = {{}, msg::CommitFailed};

// One step of opening or closing the tables.
struct TableStep {
    const char* reportText;
    DbCode (*call)(Database&);
};

// Runs the steps in order; the first failure is reported under `context` and ends the run.
template <std::size_t N>
MessageId RunTableSteps(Database& database, const TableStep (&steps)[N], const CodeMap& codes,
                        const char* context) {
    for (const TableStep& step : steps) {
        // Success is 0, so a nonzero result enters this branch and the later steps do not run.
        if (const MessageId result = Database_MapCode(database.library, step.call(database), codes,
                                                      context, step.reportText)) {
            return result;
        }
    }
    return msg::Success;
}

// The lambdas capture nothing, which lets them convert to the plain function pointer in TableStep.
// Each open call gets the address of its handle, so the library stores it straight into the
// database.
constexpr TableStep kOpenSteps[] = {
    {"prListOpen failed", [](Database& db) { return db.library.prListOpen(&db.personnelList); }},
    {"prOpenAcess failed",
     [](Database& db) { return db.library.prOpenAcess(&db.personnelTable, kDbAccessReadWrite); }},
    {"idOpenAcess failed",
     [](Database& db) { return db.library.idOpenAcess(&db.idTable, kDbAccessReadWrite); }},
};

constexpr TableStep kCloseSteps[] = {
    {"prListClose failed", [](Database& db) { return db.library.prListClose(db.personnelList); }},
    {"prCloseAccess failed",
     [](Database& db) { return db.library.prCloseAccess(db.personnelTable); }},
    {"idCloseAccess failed", [](Database& db) { return db.library.idCloseAccess(db.idTable); }},
};

// The list step of the Delete dialog: on success the record names the person to delete.
MessageId ReadListEntry(Database& database, DbCode code, TransferRecord& record,
                        const char* context) {
    const MessageId result = Database_MapCode(database.library, code, kListCodes, context,
                                              "Error reading personnel file");
    if (result == msg::Success) {
        // The library call was evaluated as an argument, so the name is already in the record
        // here. Zeroing the last byte bounds later string reads; a name filling the whole field
        // loses its last character.
        record.name[sizeof record.name - 1] = '\0';
        record.recordType[0] = 'P';
        record.recordType[1] = '\0';
        record.action[0] = 'D';
        record.action[1] = '\0';
    }
    return result;
}

}  // namespace

MessageId Login_IsValidSupervisor(Database& database, const char* password, int& isValid) {
    const MessageId result = Database_MapCode(
        database.library, database.library.dbCheckSupervisorPassword(password), kPasswordCodes,
        "ZAL:Login_IsValidSupervisor", "dbCheckSupervisorPassword");
    // Written on both outcomes, so the caller's earlier value does not survive a failed check.
    isValid = result == msg::Success ? 1 : 0;
    return result;
}

MessageId OpenAllTables(Database& database) {
    return RunTableSteps(database, kOpenSteps, kOpenCodes, "ZAL:OpenAllTables");
}

MessageId CloseAllTables(Database& database) {
    return RunTableSteps(database, kCloseSteps, kCloseCodes, "ZAL:CloseAllTables");
}

MessageId Delete_GetFirst(Database& database, TransferRecord& record) {
    return ReadListEntry(database,
                         database.library.prListGetFirst(record.name, database.personnelList),
                         record, "ZAL:Delete_GetFirst");
}

MessageId Delete_GetNext(Database& database, TransferRecord& record) {
    return ReadListEntry(database,
                         database.library.prListGetNext(record.name, database.personnelList),
                         record, "ZAL:Delete_GetNext");
}

MessageId Database_Flush(Database& database) {
    return Database_MapCode(database.library, database.library.dbFlush(), kFlushCodes,
                            "ZAL:Database_Flush", "dbFlush");
}
