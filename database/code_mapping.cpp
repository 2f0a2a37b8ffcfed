#include "database/code_mapping.h"

#include "database/library_binding.h"

void Database_Report(DbCode code, const char* context, const char* operation) {
    Database_Library().dbReportError(code, context, operation, "", "");
}

MessageId Database_MapCode(DbCode code, const CodeMap& map, const char* context,
                           const char* operation) {
    if (code == dbcode::Ok) {
        return msg::Success;
    }
    for (const CodeRule& rule : map.rules) {
        if (rule.code == dbcode::Ok) {
            break;
        }
        if (rule.code == code) {
            if (rule.reported) {
                Database_Report(code, context, operation);
            }
            return rule.result;
        }
    }
    Database_Report(code, context, operation);
    return map.otherwise;
}
