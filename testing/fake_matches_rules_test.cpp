// One table of faults and the code that each call gives for it, run against the library's rules
// on an SQLite file and against the fake that most engine and front-end tests use in its place:
// a code mapping that passes against the fake must hold for the real library too.
//
// Both libraries begin with the same content, stored through the interface itself: the persons
// "Owner" (personnel code "P-1") and "Other", the IDs type 1 number 100 and type 2 number 0 of
// "Owner", and the names of the template database (departments "Sales" and "Stock", access level
// "Staff", user group "Group A", language "English").
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>

#include "product/cvsdb/cvsdb_codes.h"
#include "testing/cvsdb_test_fixture.h"
#include "testing/fake_cvsdb_library.h"

namespace {

// The handles that one library gave out for one case. Each run fills its own set, so a handle of
// the SQLite library is not handed to the fake. The steps get it as const: they may close a handle
// or pass the wrong one on purpose, as the rows for bad handles do, but they cannot replace its
// value.
struct Tables {
    DbHandle list = 0;
    DbHandle persons = 0;
    DbHandle ids = 0;
};

using Call = std::function<DbCode(CvsdbLibrary& lib, const Tables& t)>;

// One row of the table. The same row runs against both libraries, one after the other, so its
// functions must take everything they need from their arguments and keep no state of their own
// between runs. The generic lambdas in the rows work here because the signature of `Call` fixes
// their parameter types.
struct FaultCase {
    // Names the case in failure output and, once its punctuation is replaced, in the test's name.
    // GoogleTest needs those names to be unique, so two labels must differ in more than spaces and
    // signs: "type 1" and "type-1" would both become "type_1".
    const char* label;
    Call arrange;  // the calls before the one under test, each of which must give 0; may be empty
    // May hold several calls joined by `Steps`, in which case the first failure counts. In the row
    // "another ID's type after a select" the number 100 is accepted and the type 1 after it gives
    // the code that is in use.
    Call act;
    // The exact code, not just any failure. Callers tell cases apart by it: a department of 21
    // characters is invalid, while a short one that is not registered is not found.
    DbCode expected;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// same namespace as `FaultCase`. Without it a failing case would be shown as the raw bytes of the
// struct.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.label;
}

// The first failure of the calls, in order; 0 when all succeed.
DbCode Steps(std::initializer_list<std::function<DbCode()>> calls) {
    // The calls run in the order written and those after a failure are skipped: if a name is
    // refused, the add that follows it does not run. An empty list gives 0. The lambdas capture by
    // reference, which holds because they are run before the caller's full expression ends.
    for (const auto& call : calls) {
        if (const DbCode code = call(); code != dbcode::Ok) {
            return code;
        }
    }
    return dbcode::Ok;
}

// Stores one person by way of the setters and the add, and leaves the personnel buffer empty
// whatever happens. The result is the code of the first step that failed, so a refused name or
// personnel code shows up in the caller's check.
DbCode AddPerson(CvsdbLibrary& lib, const Tables& t, const char* name, const char* pcode) {
    // The cancel belongs to the checked steps, so a library that stores the person but fails to
    // cancel is noticed too.
    const DbCode code =
        Steps({[&] { return lib.prSetName(name, t.persons); },
               [&] { return lib.prSetPcode(pcode, t.persons); },
               [&] { return lib.prAdd(t.persons); }, [&] { return lib.prCancel(t.persons); }});
    // After a failure `Steps` has not reached its own cancel, so this one clears what is left;
    // after a success it is a second cancel, which the table expects to give 0. Emptying the
    // buffer matters because an added person stays selected: the row "person add then update"
    // succeeds, so without a cancel the rows for an update or a delete with nothing selected would
    // find a person there. The result is ignored to keep the first failure.
    lib.prCancel(t.persons);
    return code;
}

// Stores one ID for "Owner", who must exist by then, since the owner setter answers not found for
// an unknown name.
DbCode AddId(CvsdbLibrary& lib, const Tables& t, std::int16_t type, std::int32_t number) {
    // All three values have to be set, and set is not the same as non-zero. `Populate` stores an
    // ID with number 0 through these calls, while the row "ID add without a number" expects the
    // add to be incomplete. A library that took 0 to mean missing would fail here already.
    const DbCode code = Steps(
        {[&] { return lib.idSetOwner("Owner", t.ids); }, [&] { return lib.idSetType(type, t.ids); },
         [&] { return lib.idSetNumber(number, t.ids); }, [&] { return lib.idAdd(t.ids); },
         [&] { return lib.idCancel(t.ids); }});
    // The buffer has to be empty afterwards, as for persons: the owner can still be read after an
    // add, and the row "ID owner of an empty buffer" expects that there is nothing to read.
    lib.idCancel(t.ids);
    return code;
}

// Builds the content that the rows refer to, persons before IDs because of the owner check. The ID
// with type 2 and number 0 is there to catch a library that treats an unset half of the pair as 0:
// setting type 2 alone would then look like the stored pair 2/0 and be refused as in use, where
// the table expects 0. "Other" has an empty personnel code, which is accepted.
DbCode Populate(CvsdbLibrary& lib, const Tables& t) {
    return Steps({[&] { return AddPerson(lib, t, "Owner", "P-1"); },
                  [&] { return AddPerson(lib, t, "Other", ""); },
                  [&] { return AddId(lib, t, 1, 100); }, [&] { return AddId(lib, t, 2, 0); }});
}

// Has the signature of `Call`, so a row can name it directly as its arrangement. It leaves "Owner"
// selected, which changes what the setters answer: the name "Owner" is in use for a new record but
// allowed for this one.
DbCode SelectOwner(CvsdbLibrary& lib, const Tables& t) {
    return lib.prSelectByName("Owner", t.persons);
}

// The number comes first and the type second, the reverse of the order in which `AddId` takes
// them. Swapped, the call would ask for number 1 of type 100.
DbCode SelectId100(CvsdbLibrary& lib, const Tables& t) {
    return lib.idSelectByNumberAndType(100, 1, t.ids);
}

// Deletes "Owner" (and with it the IDs of "Owner") through the personnel table.
DbCode DeleteOwner(CvsdbLibrary& lib, const Tables& t) {
    // The delete acts on the selected record, so the select has to come first, and a second delete
    // finds nothing selected. Only the personnel handle is used, which leaves an edit on the ID
    // handle pending. The rows where an ID or its owner has gone rest on this: the edit is begun,
    // the stored data vanishes underneath it, and the commit must notice and answer that the data
    // has changed.
    return Steps({[&] { return lib.prSelectByName("Owner", t.persons); },
                  [&] { return lib.prDelete(t.persons); }});
}

// The longest value that the name and the password accept in the table; together with the next
// constant it marks both sides of the limit.
const std::string k20(20, 'x');
// One character too many for names, personnel codes, lookups, passwords, owners and the person
// select. No such lookup, owner or person is stored, yet the expected code is invalid and not not
// found, so the length has to be checked before the search.
const std::string k21(21, 'x');
// Comments have a limit of their own, 240 characters; the next constant is one longer and must be
// refused.
const std::string k240(240, 'c');
const std::string k241(241, 'c');

// clang-format off
const FaultCase kFaults[] = {
    // --- personnel setters on a new record
    {"name empty", {}, [](auto& l, auto& t) { return l.prSetName("", t.persons); }, dbcode::NotAccepted},
    {"name null", {}, [](auto& l, auto& t) { return l.prSetName(nullptr, t.persons); }, dbcode::NotAccepted},
    {"name of 20", {}, [](auto& l, auto& t) { return l.prSetName(k20.c_str(), t.persons); }, dbcode::Ok},
    {"name of 21", {}, [](auto& l, auto& t) { return l.prSetName(k21.c_str(), t.persons); }, dbcode::Invalid},
    {"name with a tab", {}, [](auto& l, auto& t) { return l.prSetName("a\tb", t.persons); }, dbcode::Invalid},
    {"name with a Windows-1252 letter", {}, [](auto& l, auto& t) { return l.prSetName("Ren\xE9", t.persons); }, dbcode::Ok},
    {"name in use", {}, [](auto& l, auto& t) { return l.prSetName("Owner", t.persons); }, dbcode::InUse},
    {"name in use in another case", {}, [](auto& l, auto& t) { return l.prSetName("owner", t.persons); }, dbcode::Ok},
    {"name is the unchanged marker", {}, [](auto& l, auto& t) { return l.prSetName("&", t.persons); }, dbcode::Ok},
    {"pcode empty", {}, [](auto& l, auto& t) { return l.prSetPcode("", t.persons); }, dbcode::Ok},
    {"pcode null", {}, [](auto& l, auto& t) { return l.prSetPcode(nullptr, t.persons); }, dbcode::NotAccepted},
    {"pcode of 21", {}, [](auto& l, auto& t) { return l.prSetPcode(k21.c_str(), t.persons); }, dbcode::Invalid},
    {"pcode with a control byte", {}, [](auto& l, auto& t) { return l.prSetPcode("P\x01", t.persons); }, dbcode::Invalid},
    {"pcode in use", {}, [](auto& l, auto& t) { return l.prSetPcode("P-1", t.persons); }, dbcode::InUse},
    {"department known", {}, [](auto& l, auto& t) { return l.prSetDepartment("Stock", t.persons); }, dbcode::Ok},
    {"department empty", {}, [](auto& l, auto& t) { return l.prSetDepartment("", t.persons); }, dbcode::Ok},
    {"department null", {}, [](auto& l, auto& t) { return l.prSetDepartment(nullptr, t.persons); }, dbcode::NotAccepted},
    {"department not found", {}, [](auto& l, auto& t) { return l.prSetDepartment("Nowhere", t.persons); }, dbcode::NotFound},
    {"department in another case", {}, [](auto& l, auto& t) { return l.prSetDepartment("sales", t.persons); }, dbcode::NotFound},
    {"department is the unchanged marker", {}, [](auto& l, auto& t) { return l.prSetDepartment("&", t.persons); }, dbcode::NotFound},
    {"department of 21", {}, [](auto& l, auto& t) { return l.prSetDepartment(k21.c_str(), t.persons); }, dbcode::Invalid},
    {"department with a newline", {}, [](auto& l, auto& t) { return l.prSetDepartment("Sales\n", t.persons); }, dbcode::Invalid},
    {"access level not found", {}, [](auto& l, auto& t) { return l.prSetAccessLevel("Boss", t.persons); }, dbcode::NotFound},
    {"access level of 21", {}, [](auto& l, auto& t) { return l.prSetAccessLevel(k21.c_str(), t.persons); }, dbcode::Invalid},
    {"user group not found", {}, [](auto& l, auto& t) { return l.prSetUserGroup("Group B", t.persons); }, dbcode::NotFound},
    {"user group of 21", {}, [](auto& l, auto& t) { return l.prSetUserGroup(k21.c_str(), t.persons); }, dbcode::Invalid},
    {"language not found", {}, [](auto& l, auto& t) { return l.prSetLanguage("Deutsch", t.persons); }, dbcode::NotFound},
    {"language known", {}, [](auto& l, auto& t) { return l.prSetLanguage("English", t.persons); }, dbcode::Ok},
    {"language of 21", {}, [](auto& l, auto& t) { return l.prSetLanguage(k21.c_str(), t.persons); }, dbcode::Invalid},
    {"password of 20", {}, [](auto& l, auto& t) { return l.prSetPassword(k20.c_str(), t.persons); }, dbcode::Ok},
    {"password of 21", {}, [](auto& l, auto& t) { return l.prSetPassword(k21.c_str(), t.persons); }, dbcode::Invalid},
    {"password with a control byte", {}, [](auto& l, auto& t) { return l.prSetPassword("pw\x7", t.persons); }, dbcode::Invalid},
    {"password empty", {}, [](auto& l, auto& t) { return l.prSetPassword("", t.persons); }, dbcode::Ok},
    {"password null", {}, [](auto& l, auto& t) { return l.prSetPassword(nullptr, t.persons); }, dbcode::NotAccepted},
    {"comment of 240", {}, [](auto& l, auto& t) { return l.prSetComment(k240.c_str(), t.persons); }, dbcode::Ok},
    {"comment of 241", {}, [](auto& l, auto& t) { return l.prSetComment(k241.c_str(), t.persons); }, dbcode::Invalid},
    {"comment with a tab", {}, [](auto& l, auto& t) { return l.prSetComment("a\tb", t.persons); }, dbcode::Invalid},
    {"comment null", {}, [](auto& l, auto& t) { return l.prSetComment(nullptr, t.persons); }, dbcode::NotAccepted},
    {"area access 1 of 2", {}, [](auto& l, auto& t) { return l.prSetAreaAccess1(2, t.persons); }, dbcode::Ok},
    {"area access 1 of 3", {}, [](auto& l, auto& t) { return l.prSetAreaAccess1(3, t.persons); }, dbcode::Invalid},
    {"area access 2 of -1", {}, [](auto& l, auto& t) { return l.prSetAreaAccess2(-1, t.persons); }, dbcode::Invalid},
    // --- personnel setters on a selected record: its own values are not in use
    {"own name after a select", SelectOwner, [](auto& l, auto& t) { return l.prSetName("Owner", t.persons); }, dbcode::Ok},
    {"own pcode after a select", SelectOwner, [](auto& l, auto& t) { return l.prSetPcode("P-1", t.persons); }, dbcode::Ok},
    {"another's name after a select", SelectOwner, [](auto& l, auto& t) { return l.prSetName("Other", t.persons); }, dbcode::InUse},
    {"own name after the select's commit", [](auto& l, auto& t) { return Steps({[&] { return SelectOwner(l, t); }, [&] { return l.prUpdate(t.persons); }}); },
     [](auto& l, auto& t) { return l.prSetName("Owner", t.persons); }, dbcode::InUse},
    // --- ID setters on a new record
    {"owner known", {}, [](auto& l, auto& t) { return l.idSetOwner("Other", t.ids); }, dbcode::Ok},
    {"owner empty", {}, [](auto& l, auto& t) { return l.idSetOwner("", t.ids); }, dbcode::NotAccepted},
    {"owner null", {}, [](auto& l, auto& t) { return l.idSetOwner(nullptr, t.ids); }, dbcode::NotAccepted},
    {"owner of 21", {}, [](auto& l, auto& t) { return l.idSetOwner(k21.c_str(), t.ids); }, dbcode::Invalid},
    {"owner with a tab", {}, [](auto& l, auto& t) { return l.idSetOwner("Ow\tner", t.ids); }, dbcode::Invalid},
    {"owner not found", {}, [](auto& l, auto& t) { return l.idSetOwner("Nobody", t.ids); }, dbcode::NotFound},
    {"owner in another case", {}, [](auto& l, auto& t) { return l.idSetOwner("owner", t.ids); }, dbcode::NotFound},
    {"owner is the unchanged marker", {}, [](auto& l, auto& t) { return l.idSetOwner("&", t.ids); }, dbcode::NotFound},
    {"type 6", {}, [](auto& l, auto& t) { return l.idSetType(6, t.ids); }, dbcode::Ok},
    {"type 5", {}, [](auto& l, auto& t) { return l.idSetType(5, t.ids); }, dbcode::Invalid},
    {"type 7", {}, [](auto& l, auto& t) { return l.idSetType(7, t.ids); }, dbcode::Invalid},
    {"type -1", {}, [](auto& l, auto& t) { return l.idSetType(-1, t.ids); }, dbcode::Invalid},
    {"number 99,999,999", {}, [](auto& l, auto& t) { return l.idSetNumber(99'999'999, t.ids); }, dbcode::Ok},
    {"number 100,000,000", {}, [](auto& l, auto& t) { return l.idSetNumber(100'000'000, t.ids); }, dbcode::Invalid},
    {"number -1", {}, [](auto& l, auto& t) { return l.idSetNumber(-1, t.ids); }, dbcode::Invalid},
    {"type and number in use", [](auto& l, auto& t) { return l.idSetType(1, t.ids); },
     [](auto& l, auto& t) { return l.idSetNumber(100, t.ids); }, dbcode::InUse},
    {"number and type in use", [](auto& l, auto& t) { return l.idSetNumber(100, t.ids); },
     [](auto& l, auto& t) { return l.idSetType(1, t.ids); }, dbcode::InUse},
    {"type alone of an ID with number 0", {}, [](auto& l, auto& t) { return l.idSetType(2, t.ids); }, dbcode::Ok},
    {"number 0 alone of an ID with type 2", {}, [](auto& l, auto& t) { return l.idSetNumber(0, t.ids); }, dbcode::Ok},
    {"own type and number after a select", SelectId100,
     [](auto& l, auto& t) { return Steps({[&] { return l.idSetType(1, t.ids); }, [&] { return l.idSetNumber(100, t.ids); }}); }, dbcode::Ok},
    {"another ID's type after a select", [](auto& l, auto& t) { return l.idSelectByNumberAndType(0, 2, t.ids); },
     [](auto& l, auto& t) { return Steps({[&] { return l.idSetNumber(100, t.ids); }, [&] { return l.idSetType(1, t.ids); }}); }, dbcode::InUse},
    {"PIN of 4 digits", {}, [](auto& l, auto& t) { return l.idSetPIN("1234", t.ids); }, dbcode::Ok},
    {"PIN empty", {}, [](auto& l, auto& t) { return l.idSetPIN("", t.ids); }, dbcode::Ok},
    {"PIN FFFF", {}, [](auto& l, auto& t) { return l.idSetPIN("FFFF", t.ids); }, dbcode::Ok},
    {"PIN FFFE", {}, [](auto& l, auto& t) { return l.idSetPIN("FFFE", t.ids); }, dbcode::Ok},
    {"PIN FFFD", {}, [](auto& l, auto& t) { return l.idSetPIN("FFFD", t.ids); }, dbcode::Invalid},
    {"PIN ffff", {}, [](auto& l, auto& t) { return l.idSetPIN("ffff", t.ids); }, dbcode::Invalid},
    {"PIN of 5 digits", {}, [](auto& l, auto& t) { return l.idSetPIN("12345", t.ids); }, dbcode::Invalid},
    {"PIN with a letter", {}, [](auto& l, auto& t) { return l.idSetPIN("12A4", t.ids); }, dbcode::Invalid},
    {"PIN is the unchanged marker", {}, [](auto& l, auto& t) { return l.idSetPIN("&", t.ids); }, dbcode::Invalid},
    {"PIN null", {}, [](auto& l, auto& t) { return l.idSetPIN(nullptr, t.ids); }, dbcode::NotAccepted},
    {"validity 1", {}, [](auto& l, auto& t) { return l.idSetValidity(1, t.ids); }, dbcode::Ok},
    {"validity 2", {}, [](auto& l, auto& t) { return l.idSetValidity(2, t.ids); }, dbcode::Invalid},
    {"validity -1", {}, [](auto& l, auto& t) { return l.idSetValidity(-1, t.ids); }, dbcode::Invalid},
    {"period of one moment", {}, [](auto& l, auto& t) { return l.idSetValidityPeriod(100, 100, t.ids); }, dbcode::Ok},
    {"period reversed", {}, [](auto& l, auto& t) { return l.idSetValidityPeriod(200, 100, t.ids); }, dbcode::Invalid},
    {"period without a start", {}, [](auto& l, auto& t) { return l.idSetValidityPeriod(0, 100, t.ids); }, dbcode::NotAccepted},
    {"period without an end", {}, [](auto& l, auto& t) { return l.idSetValidityPeriod(100, 0, t.ids); }, dbcode::NotAccepted},
    // --- selects
    {"person found", {}, [](auto& l, auto& t) { return l.prSelectByName("Owner", t.persons); }, dbcode::Ok},
    {"person not found", {}, [](auto& l, auto& t) { return l.prSelectByName("Nobody", t.persons); }, dbcode::NotFound},
    {"person in another case", {}, [](auto& l, auto& t) { return l.prSelectByName("owner", t.persons); }, dbcode::NotFound},
    {"person select empty", {}, [](auto& l, auto& t) { return l.prSelectByName("", t.persons); }, dbcode::NotAccepted},
    {"person select null", {}, [](auto& l, auto& t) { return l.prSelectByName(nullptr, t.persons); }, dbcode::NotAccepted},
    {"person select of 21", {}, [](auto& l, auto& t) { return l.prSelectByName(k21.c_str(), t.persons); }, dbcode::Invalid},
    {"person select with a tab", {}, [](auto& l, auto& t) { return l.prSelectByName("Ow\tner", t.persons); }, dbcode::Invalid},
    {"ID found", {}, [](auto& l, auto& t) { return l.idSelectByNumberAndType(100, 1, t.ids); }, dbcode::Ok},
    {"ID not found", {}, [](auto& l, auto& t) { return l.idSelectByNumberAndType(101, 1, t.ids); }, dbcode::NotFound},
    {"ID select of type 5", {}, [](auto& l, auto& t) { return l.idSelectByNumberAndType(100, 5, t.ids); }, dbcode::Invalid},
    {"ID select of number -5", {}, [](auto& l, auto& t) { return l.idSelectByNumberAndType(-5, 1, t.ids); }, dbcode::Invalid},
    {"ID select of number 100,000,000", {}, [](auto& l, auto& t) { return l.idSelectByNumberAndType(100'000'000, 1, t.ids); }, dbcode::Invalid},
    // --- commits
    {"person add with nothing in the buffer", {}, [](auto& l, auto& t) { return l.prAdd(t.persons); }, cvsdbcode::NothingToStore},
    {"person add without a name", [](auto& l, auto& t) { return l.prSetComment("c", t.persons); },
     [](auto& l, auto& t) { return l.prAdd(t.persons); }, cvsdbcode::Incomplete},
    {"person add after a refused name", [](auto& l, auto& t) { return l.prSetName("", t.persons) == dbcode::NotAccepted ? dbcode::Ok : dbcode::Refused; },
     [](auto& l, auto& t) { return l.prAdd(t.persons); }, cvsdbcode::Incomplete},
    {"person add of a selected person", SelectOwner, [](auto& l, auto& t) { return l.prAdd(t.persons); }, cvsdbcode::NothingToStore},
    {"person add then update", [](auto& l, auto& t) { return Steps({[&] { return l.prSetName("New", t.persons); }, [&] { return l.prAdd(t.persons); }}); },
     [](auto& l, auto& t) { return l.prUpdate(t.persons); }, dbcode::Ok},
    {"person update with nothing selected", {}, [](auto& l, auto& t) { return l.prUpdate(t.persons); }, cvsdbcode::NothingToStore},
    {"person update after a failed select", [](auto& l, auto& t) { return l.prSelectByName("Nobody", t.persons) == dbcode::NotFound ? dbcode::Ok : dbcode::Refused; },
     [](auto& l, auto& t) { return l.prUpdate(t.persons); }, cvsdbcode::NothingToStore},
    {"person update after a cancel", [](auto& l, auto& t) { return Steps({[&] { return SelectOwner(l, t); }, [&] { return l.prCancel(t.persons); }}); },
     [](auto& l, auto& t) { return l.prUpdate(t.persons); }, cvsdbcode::NothingToStore},
    {"person update of a new record", [](auto& l, auto& t) { return l.prSetName("New", t.persons); },
     [](auto& l, auto& t) { return l.prUpdate(t.persons); }, cvsdbcode::NothingToStore},
    {"person delete with nothing selected", {}, [](auto& l, auto& t) { return l.prDelete(t.persons); }, cvsdbcode::NothingToStore},
    {"person delete twice", DeleteOwner, [](auto& l, auto& t) { return l.prDelete(t.persons); }, cvsdbcode::NothingToStore},
    {"person cancel with nothing pending", {}, [](auto& l, auto& t) { return l.prCancel(t.persons); }, dbcode::Ok},
    {"ID add with nothing in the buffer", {}, [](auto& l, auto& t) { return l.idAdd(t.ids); }, cvsdbcode::NothingToStore},
    {"ID add without an owner", [](auto& l, auto& t) { return Steps({[&] { return l.idSetType(3, t.ids); }, [&] { return l.idSetNumber(7, t.ids); }}); },
     [](auto& l, auto& t) { return l.idAdd(t.ids); }, cvsdbcode::Incomplete},
    {"ID add without a type", [](auto& l, auto& t) { return Steps({[&] { return l.idSetOwner("Other", t.ids); }, [&] { return l.idSetNumber(7, t.ids); }}); },
     [](auto& l, auto& t) { return l.idAdd(t.ids); }, cvsdbcode::Incomplete},
    {"ID add without a number", [](auto& l, auto& t) { return Steps({[&] { return l.idSetOwner("Other", t.ids); }, [&] { return l.idSetType(3, t.ids); }}); },
     [](auto& l, auto& t) { return l.idAdd(t.ids); }, cvsdbcode::Incomplete},
    {"ID add whose owner has gone",
     [](auto& l, auto& t) { return Steps({[&] { return l.idSetOwner("Owner", t.ids); }, [&] { return l.idSetType(3, t.ids); },
                                          [&] { return l.idSetNumber(7, t.ids); }, [&] { return DeleteOwner(l, t); }}); },
     [](auto& l, auto& t) { return l.idAdd(t.ids); }, dbcode::Changed},
    {"ID update with nothing selected", {}, [](auto& l, auto& t) { return l.idUpdate(t.ids); }, cvsdbcode::NothingToStore},
    {"ID update whose ID went with its owner",
     [](auto& l, auto& t) { return Steps({[&] { return SelectId100(l, t); }, [&] { return l.idSetPIN("1", t.ids); }, [&] { return DeleteOwner(l, t); }}); },
     [](auto& l, auto& t) { return l.idUpdate(t.ids); }, dbcode::Changed},
    {"ID delete with nothing selected", {}, [](auto& l, auto& t) { return l.idDelete(t.ids); }, cvsdbcode::NothingToStore},
    {"ID delete whose ID went with its owner",
     [](auto& l, auto& t) { return Steps({[&] { return SelectId100(l, t); }, [&] { return DeleteOwner(l, t); }}); },
     [](auto& l, auto& t) { return l.idDelete(t.ids); }, dbcode::Changed},
    {"ID cancel with nothing pending", {}, [](auto& l, auto& t) { return l.idCancel(t.ids); }, dbcode::Ok},
    // --- getters, the list, handles and the supervisor
    {"ID owner of an empty buffer", {}, [](auto& l, auto& t) { char name[kDbNameBuffer]; return l.idGetOwner(name, t.ids); }, cvsdbcode::NothingToStore},
    {"ID owner into no buffer", SelectId100, [](auto& l, auto& t) { return l.idGetOwner(nullptr, t.ids); }, dbcode::NotAccepted},
    {"ID owner after an add", [](auto& l, auto& t) { return Steps({[&] { return l.idSetOwner("Other", t.ids); }, [&] { return l.idSetType(3, t.ids); },
                                                                   [&] { return l.idSetNumber(7, t.ids); }, [&] { return l.idAdd(t.ids); }}); },
     [](auto& l, auto& t) { char name[kDbNameBuffer]; const DbCode code = l.idGetOwner(name, t.ids); return code != dbcode::Ok ? code : std::string(name) == "Other" ? dbcode::Ok : dbcode::Refused; }, dbcode::Ok},
    {"list into no buffer", {}, [](auto& l, auto& t) { return l.prListGetFirst(nullptr, t.list); }, dbcode::NotAccepted},
    {"personnel open for reading", {}, [](auto& l, auto&) { DbHandle h = 0; return l.prOpenAcess(&h, 1); }, dbcode::Invalid},
    {"ID open for reading", {}, [](auto& l, auto&) { DbHandle h = 0; return l.idOpenAcess(&h, 1); }, dbcode::Invalid},
    {"personnel setter on the ID handle", {}, [](auto& l, auto& t) { return l.prSetName("New", t.ids); }, cvsdbcode::BadHandle},
    {"ID setter on a closed handle", [](auto& l, auto& t) { return l.idCloseAccess(t.ids); },
     [](auto& l, auto& t) { return l.idSetPIN("1", t.ids); }, cvsdbcode::BadHandle},
    {"supervisor password wrong", {}, [](auto& l, auto&) { return l.dbCheckSupervisorPassword("super-1"); }, dbcode::Invalid},
    {"supervisor password empty", {}, [](auto& l, auto&) { return l.dbCheckSupervisorPassword(""); }, dbcode::Invalid},
    {"supervisor password null", {}, [](auto& l, auto&) { return l.dbCheckSupervisorPassword(nullptr); }, dbcode::Invalid},
};
// clang-format on

class FakeMatchesRules : public ::testing::TestWithParam<FaultCase> {
  protected:
    // A fixed clock: 2024-05-06 07:08.
    static TimeValue FixedNow() { return tmMakeTime(6, 5, 2024, 7, 8, 0); }

    // The code of the case's call on `lib`, after the content and the case's arrangement.
    static DbCode Run(CvsdbLibrary& lib, const FaultCase& c) {
        // Opened anew on each call, so the two runs of a case share no handles.
        Tables t;
        // These checks are not fatal because a fatal assertion cannot be used in a function that
        // returns a value. The call under test therefore runs even when the preparation failed, so
        // look at the first failure of a case before the last.
        EXPECT_EQ(lib.prListOpen(&t.list), dbcode::Ok);
        EXPECT_EQ(lib.prOpenAcess(&t.persons, kDbAccessReadWrite), dbcode::Ok);
        EXPECT_EQ(lib.idOpenAcess(&t.ids, kDbAccessReadWrite), dbcode::Ok);
        // Both libraries are filled through the interface, the fake as well, although it has
        // shortcuts for storing records. The stored content thus passes the same checks in both,
        // and the buffers are empty when the arrangement begins.
        EXPECT_EQ(Populate(lib, t), dbcode::Ok) << "the content is stored";
        // Rows with `{}` hold an empty function, and calling one throws `std::bad_function_call`.
        if (c.arrange) {
            // An arrangement that needs a call to be refused has to turn the refusal into 0
            // itself. The row "person add after a refused name" does so: it returns 0 when the
            // empty name is not accepted and another code otherwise.
            EXPECT_EQ(c.arrange(lib, t), dbcode::Ok) << "the arrangement succeeds";
        }
        // Returned without a comparison, so that the test can say which of the two libraries gave
        // the wrong code.
        return c.act(lib, t);
    }

    // Holds the database file of the case. As a member of the fixture it outlives the library
    // object, which is local to the test body and is destroyed first.
    TempDir dir;
};

// Compares each library with the table and not with the other one, so a mistake that both share
// still fails.
TEST_P(FakeMatchesRules, BothGiveTheCodeOfTheTable) {
    const FaultCase& c = GetParam();

    CvsdbOptions options;
    options.busyTimeoutMs = 2000;
    // The library takes the clock as a plain function pointer, which is why `FixedNow` is static.
    // With it the cases do not depend on the time of the machine.
    options.clock = &FixedNow;
    // Each case works on its own copy of the template database, so the persons and IDs stored by
    // one case cannot meet those of the next, and the template itself stays as it was.
    SqliteCvsdb real(dir.write("corvane.db", ReadWholeFile(TemplateDatabase())), options);

    FakeCvsdbLibrary fake;
    fake.setSupervisorPassword(kSupervisorPassword);
    // The fake accepts any name of a kind until names are registered for it, so without these
    // calls the rows for unknown departments, access levels, user groups and languages would get 0
    // from it. The lists have to match the template database: a row that uses a further name needs
    // it in both places.
    fake.setNames(FakeCvsdbLibrary::Lookup::Department, {"Sales", "Stock"});
    fake.setNames(FakeCvsdbLibrary::Lookup::AccessLevel, {"Staff"});
    fake.setNames(FakeCvsdbLibrary::Lookup::UserGroup, {"Group A"});
    fake.setNames(FakeCvsdbLibrary::Lookup::Language, {"English"});

    // Both checks run even if the first fails. When only the second one fails, the fake has
    // drifted from the rules; when both fail with the same code, look at the row first.
    EXPECT_EQ(Run(real, c), c.expected) << "the library's rules";
    EXPECT_EQ(Run(fake, c), c.expected) << "the fake";
}

// Every row becomes a test of its own, so one wrong code does not hide the others and a new row
// needs no further registration.
INSTANTIATE_TEST_SUITE_P(Faults, FakeMatchesRules, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             std::string name = info.param.label;
                             // Test names may hold only letters, digits and underscores. Each
                             // other character is replaced by one underscore, so "number
                             // 99,999,999" becomes "number_99_999_999" and "type -1" becomes
                             // "type__1".
                             for (char& c : name) {
                                 // The cast is needed because `std::isalnum` is undefined for
                                 // negative values other than EOF, and a plain `char` may be
                                 // signed.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
