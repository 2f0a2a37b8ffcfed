/*
 * Turns a library code into a message by searching the map's rules in order, so the first match
 * wins. A code without a rule is reported and yields the map's fallback.
 */
#include "database/code_mapping.h"

void Database_Report(CvsdbLibrary& library, DbCode code, const char* context,
                     const char* operation) {
    library.dbReportError(code, context, operation, "", "");
}

MessageId Database_MapCode(CvsdbLibrary& library, DbCode code, const CodeMap& map,
                           const char* context, const char* operation) {
    if (code == dbcode::Ok) {
        return msg::Success;
    }
    for (const CodeRule& rule : map.rules) {
        // Unused entries hold code 0, so the first one ends the search and a rule placed after it
        // would be ignored.
        if (rule.code == dbcode::Ok) {
            break;
        }
        if (rule.code == code) {
            if (rule.reported) {
                Database_Report(library, code, context, operation);
            }
            return rule.result;
        }
    }
    Database_Report(library, code, context, operation);
    return map.otherwise;
}
