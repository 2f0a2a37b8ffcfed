// Turning a library code into a MessageId, and reporting the codes a routine does not expect.
//
// Each database routine describes its mapping as data: the codes it expects, each with the
// MessageId it yields and whether it is still reported, and the MessageId for every other
// non-zero code, which is always reported. Code 0 always yields 0 and is never reported.
#pragma once

#include <cstddef>

#include "base/message_ids.h"
#include "database/cvsdb_library.h"

struct CodeRule {
    DbCode code = dbcode::Ok;  // dbcode::Ok marks the end of a map's rules
    MessageId result = msg::Success;
    bool reported = false;  // the code is expected but still goes to dbReportError
};

constexpr std::size_t kMaxCodeRules = 4;

struct CodeMap {
    CodeRule rules[kMaxCodeRules];  // the expected codes; unused entries stay code 0
    MessageId otherwise;            // any other non-zero code: reported, yields this
};

// Maps `code` by `map`. A reported code goes to dbReportError of `library` with `context`,
// `operation` and two empty texts.
[[nodiscard]] MessageId Database_MapCode(CvsdbLibrary& library, DbCode code, const CodeMap& map,
                                         const char* context, const char* operation);

// Reports `code` to `library` with `context`, `operation` and two empty texts.
void Database_Report(CvsdbLibrary& library, DbCode code, const char* context,
                     const char* operation);

// The map of a setter: 20 and 21 (and 22 when `refusedToo`) yield `notAccepted`, `special` (when
// not 0) yields `specialResult`, and any other code is reported and yields `notAccepted`.
constexpr CodeMap Database_SetterCodes(MessageId notAccepted, bool refusedToo,
                                       DbCode special = dbcode::Ok,
                                       MessageId specialResult = msg::Success) {
    CodeMap map{{{dbcode::NotAccepted, notAccepted}, {dbcode::Invalid, notAccepted}}, notAccepted};
    std::size_t next = 2;
    if (refusedToo) {
        map.rules[next++] = {dbcode::Refused, notAccepted};
    }
    if (special != dbcode::Ok) {
        map.rules[next++] = {special, specialResult};
    }
    return map;
}

// The map of a commit (add, update, delete): 4 yields msg::CommitBusy, 19 is reported and yields
// msg::CommitConflict, any other code is reported and yields msg::CommitFailed.
inline constexpr CodeMap kCommitCodes = {
    {{dbcode::Busy, msg::CommitBusy}, {dbcode::Changed, msg::CommitConflict, true}},
    msg::CommitFailed};

// The map of a cancel or any other call that expects no failure: every non-zero code is reported.
inline constexpr CodeMap kReportAllCodes = {{}, msg::Success};
