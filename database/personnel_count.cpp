/*
 * Counts stored persons by walking a list through a handle local to the call, so the handles in
 * Database are neither used nor changed. Both routines open the list, step through the names until
 * the end or a failed step, then close it. One stops early at a limit; the other walks on to the
 * end, since only then is it certain that a name does not occur.
 */
#include "database/personnel_count.h"

#include "database/code_mapping.h"

#include <cstring>

namespace {

constexpr const char* kContext = "ZAL:Personnel_CountUpTo";
constexpr const char* kFromContext = "ZAL:Personnel_CountFrom";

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
    // The limit is tested before the step's code, so with enough = 2 a third name is fetched but
    // its result, even a failure, is ignored.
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
    // Reached after a failed read too, so the handle is not left open; a failed close alone also
    // changes the result, while count stays.
    if (const DbCode closed = library.prListClose(list); closed != dbcode::Ok) {
        Database_Report(library, closed, kContext, "prListClose failed");
        result = msg::SelectFailed;
    }
    return result;
}

MessageId Personnel_CountFrom(Database& database, const char* first, std::uint32_t& count) {
    count = 0;
    CvsdbLibrary& library = database.library;
    DbHandle list = 0;
    if (const DbCode opened = library.prListOpen(&list); opened != dbcode::Ok) {
        Database_Report(library, opened, kFromContext, "prListOpen failed");
        return msg::SelectFailed;
    }
    char name[kDbNameBuffer];
    MessageId result = msg::Success;
    std::uint32_t all = 0;
    std::uint32_t fromFirst = 0;
    bool found = false;
    for (DbCode step = library.prListGetFirst(name, list);;
         step = library.prListGetNext(name, list)) {
        if (step == dbcode::EndOfList) {
            break;
        }
        if (step != dbcode::Ok) {
            Database_Report(library, step, kFromContext, "Error reading personnel file");
            result = msg::SelectFailed;
            break;
        }
        ++all;
        // Once true, found stays true, so later names count without a comparison; a null first
        // never matches.
        found = found || (first != nullptr && std::strcmp(name, first) == 0);
        if (found) {
            ++fromFirst;
        }
    }
    // With Anna, Bert, Cleo, Dora, "Cleo" gives 2 and "Zoe" gives 4.
    count = found ? fromFirst : all;
    if (const DbCode closed = library.prListClose(list); closed != dbcode::Ok) {
        Database_Report(library, closed, kFromContext, "prListClose failed");
        result = msg::SelectFailed;
    }
    return result;
}
