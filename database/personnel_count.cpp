/*
 * Walks a freshly opened personnel list and counts its entries up to a limit, closing the list
 * again on each path that opened it.
 */
#include "database/personnel_count.h"

#include "database/code_mapping.h"

namespace {

constexpr const char* kContext = "ZAL:Personnel_CountUpTo";

}  // namespace

MessageId Personnel_CountUpTo(Database& database, std::uint32_t enough, std::uint32_t& count) {
    count = 0;
    if (enough == 0) {
        return msg::Success;
    }
    CvsdbLibrary& library = database.library;
    DbHandle list = 0;
    if (const DbCode opened = library.prListOpen(&list); opened != dbcode::Ok) {
        Database_Report(library, opened, kContext, "prListOpen failed");
        return msg::SelectFailed;
    }
    char name[kDbNameBuffer];
    MessageId result = msg::Success;
    // The limit is tested before step is looked at. With enough 2 and five persons stored, a third
    // fetch still happens, but its code is not examined and count stays 2.
    for (DbCode step = library.prListGetFirst(name, list); count < enough;
         step = library.prListGetNext(name, list)) {
        if (step == dbcode::EndOfList) {
            break;
        }
        if (step != dbcode::Ok) {
            Database_Report(library, step, kContext, "Error reading personnel file");
            result = msg::SelectFailed;
            break;
        }
        ++count;
    }
    // Reached after a read failure too, so the handle is not left open; a failed close turns a
    // good count into SelectFailed.
    if (const DbCode closed = library.prListClose(list); closed != dbcode::Ok) {
        Database_Report(library, closed, kContext, "prListClose failed");
        result = msg::SelectFailed;
    }
    return result;
}
