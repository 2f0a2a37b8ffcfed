#include "database/personnel_count.h"

#include "database/code_mapping.h"
#include "database/library_binding.h"

namespace {

constexpr const char* kContext = "ZAL:Personnel_CountUpTo";

}  // namespace

MessageId Personnel_CountUpTo(std::uint32_t enough, std::uint32_t& count) {
    count = 0;
    if (enough == 0) {
        return msg::Success;
    }
    CvsdbLibrary& library = Database_Library();
    DbHandle list = 0;
    if (const DbCode opened = library.prListOpen(&list); opened != dbcode::Ok) {
        Database_Report(opened, kContext, "prListOpen failed");
        return msg::SelectFailed;
    }
    char name[kDbNameBuffer];
    MessageId result = msg::Success;
    for (DbCode step = library.prListGetFirst(name, list); count < enough;
         step = library.prListGetNext(name, list)) {
        if (step == dbcode::EndOfList) {
            break;
        }
        if (step != dbcode::Ok) {
            Database_Report(step, kContext, "Error reading personnel file");
            result = msg::SelectFailed;
            break;
        }
        ++count;
    }
    if (const DbCode closed = library.prListClose(list); closed != dbcode::Ok) {
        Database_Report(closed, kContext, "prListClose failed");
        result = msg::SelectFailed;
    }
    return result;
}
