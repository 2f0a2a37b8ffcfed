// The contract of the database library: every call, its result codes and the edit buffer, on
// both stores (an SQLite file and a PostgreSQL database) unless a test is about one of them.
#include "product/cvsdb/sqlite_cvsdb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include "product/cvsdb/cvsdb.h"
#include "testing/cvsdb_test_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// --- supervisor and handles ---------------------------------------------------------------

TEST_P(CvsdbStoreTest, SupervisorCheckAcceptsOnlyTheSupervisorPassword) {
    // No handle takes part in this check: the call opens the database itself when it is the first
    // to need it.
    EXPECT_EQ(lib->dbCheckSupervisorPassword(kSupervisorPassword), dbcode::Ok);
    EXPECT_EQ(lib->dbCheckSupervisorPassword("super-1"), dbcode::Invalid);
    // An empty text and a null pointer are simply wrong passwords here and give Invalid, unlike a
    // required text in a setter, where both give NotAccepted.
    EXPECT_EQ(lib->dbCheckSupervisorPassword(""), dbcode::Invalid);
    EXPECT_EQ(lib->dbCheckSupervisorPassword(nullptr), dbcode::Invalid);
    // Only a hash is stored.
    const auto stored = rows("SELECT password_hash FROM supervisor");
    // This is an ASSERT because the next lines read stored[0], which does not exist when the table
    // is empty.
    ASSERT_EQ(stored.size(), 1u);
    // The prefix is the start of libsodium's printable Argon2id hash, which carries its salt and
    // cost parameters with it.
    EXPECT_THAT(stored[0], ::testing::StartsWith("$argon2id$"));
    EXPECT_THAT(stored[0], Not(HasSubstr(kSupervisorPassword)));
}

TEST_P(CvsdbStoreTest, SupervisorPasswordIsComparedAsTextNotAsBytes) {
    std::string error;
    // The admin call takes UTF-8, where the two accented letters are two bytes each. The literal
    // is split before the "e" because "e" is also a hex digit: written in one piece, \x9Fe would
    // be read as a single escape that is too large for a char.
    ASSERT_TRUE(CvsdbAdmin_SetPassword(path,
                                       "Gr\xC3\xBC\xC3\x9F"
                                       "e",
                                       error))
        << error;  // UTF-8
    // The same five letters arrive as five Windows-1252 bytes here, against seven bytes in the
    // UTF-8 above. The check can only succeed when the password is converted to one encoding
    // before it is hashed and compared.
    EXPECT_EQ(lib->dbCheckSupervisorPassword("Gr\xFC\xDF"
                                             "e"),
              dbcode::Ok);  // Windows-1252
    // Setting a password replaces the former one, so the password that the fixture's database
    // accepted until now is refused.
    EXPECT_EQ(lib->dbCheckSupervisorPassword(kSupervisorPassword), dbcode::Invalid);
}

TEST_P(CvsdbStoreTest, HandlesAreDistinctAndBelongToTheirKindOfTable) {
    // Zero has to stay free as "no handle", since callers start their handle variables with it;
    // the handles themselves come from the fixture, which has opened one of each kind.
    EXPECT_NE(list, 0);
    EXPECT_NE(persons, 0);
    EXPECT_NE(ids, 0);
    EXPECT_NE(list, persons);
    EXPECT_NE(persons, ids);
    char name[kDbNameBuffer] = {};
    // A handle is looked up together with its kind, so a handle that is open for the other table
    // gives the same code as one that is not open. This check comes before the value is looked at.
    EXPECT_EQ(lib->prSetName("A", ids), cvsdbcode::BadHandle);
    EXPECT_EQ(lib->idSetType(1, persons), cvsdbcode::BadHandle);
    EXPECT_EQ(lib->prListGetFirst(name, persons), cvsdbcode::BadHandle);
    // A close through the wrong call must leave the handle open. The idCloseAccess further down
    // relies on it: it still expects Ok for the same handle.
    EXPECT_EQ(lib->prCloseAccess(ids), cvsdbcode::BadHandle);
    DbHandle other = 0;
    EXPECT_NE(lib->prOpenAcess(&other, 1), dbcode::Ok);  // only read/write access exists

    EXPECT_EQ(lib->prListClose(list), dbcode::Ok);
    EXPECT_EQ(lib->prCloseAccess(persons), dbcode::Ok);
    EXPECT_EQ(lib->idCloseAccess(ids), dbcode::Ok);
    // A closed handle is not accepted again, neither by a second close nor by a select.
    EXPECT_EQ(lib->prCloseAccess(persons), cvsdbcode::BadHandle);
    EXPECT_EQ(lib->prSelectByName("A", persons), cvsdbcode::BadHandle);
}

// --- persons ------------------------------------------------------------------------------

TEST_P(CvsdbStoreTest, PersonAddStoresEveryFieldAsUtf8AndTheSelectLoadsIt) {
    // Texts go in as Windows-1252: \xFC is one byte here and has to come back from the table as
    // the two bytes \xC3\xBC. Plain 0 stands for dbcode::Ok throughout these tests.
    ASSERT_EQ(lib->prSetName("M\xFCller", persons), 0);
    ASSERT_EQ(lib->prSetPcode("P-1", persons), 0);
    ASSERT_EQ(lib->prSetDepartment("Sales", persons), 0);
    ASSERT_EQ(lib->prSetAccessLevel("Staff", persons), 0);
    ASSERT_EQ(lib->prSetAreaAccess1(1, persons), 0);
    ASSERT_EQ(lib->prSetAreaAccess2(2, persons), 0);
    ASSERT_EQ(lib->prSetUserGroup("Group A", persons), 0);
    ASSERT_EQ(lib->prSetLanguage("English", persons), 0);
    ASSERT_EQ(lib->prSetPassword("pw-4711", persons), 0);
    ASSERT_EQ(lib->prSetComment("caf\xE9", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);

    // These are inner joins, so the row appears only when all four look-ups stored an id that
    // exists; a reference left NULL would give no row and fail the size check. The first 10
    // characters of the hash are exactly "$argon2id$", which leaves the salted and therefore
    // changing rest out of the comparison.
    const auto stored = rows(
        "SELECT p.name, p.pcode, d.name, a.name, g.name, l.name, area_access1, area_access2, "
        "comment, substr(password_hash, 1, 10) FROM person p JOIN department d ON d.id = "
        "department_id JOIN access_level a ON a.id = access_level_id JOIN user_group g ON "
        "g.id = user_group_id JOIN language l ON l.id = language_id");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0],
              "M\xC3\xBCller|P-1|Sales|Staff|Group A|English|1|2|caf\xC3\xA9|$argon2id$");
    EXPECT_TRUE(rows("SELECT 1 FROM person WHERE password_hash LIKE '%pw-4711%'").empty());

    // A select loads the stored record; an update without changes keeps it as it is.
    ASSERT_EQ(lib->prSelectByName("M\xFCller", persons), 0);
    // The update is sent although no setter ran after the select, so each column it writes gets
    // the value that the select loaded. A field that the select forgot to load would be lost here,
    // which the row below would show.
    ASSERT_EQ(lib->prUpdate(persons), 0);
    EXPECT_EQ(rows("SELECT pcode, department_id IS NOT NULL, area_access2, comment, "
                   "password_hash IS NOT NULL FROM person"),
              std::vector<std::string>{"P-1|1|2|caf\xC3\xA9|1"});
}

TEST_P(CvsdbStoreTest, NewPersonStartsWithTheInitialValues) {
    ASSERT_EQ(lib->prSetName("Plain", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    // The helper prints a NULL column as NULL and an empty text as nothing. The row therefore ends
    // in a bare bar: the comment is an empty text, while the personnel code and the password are
    // NULL.
    EXPECT_EQ(rows("SELECT pcode, department_id, access_level_id, user_group_id, language_id, "
                   "area_access1, area_access2, password_hash, comment FROM person"),
              std::vector<std::string>{"NULL|NULL|NULL|NULL|NULL|0|0|NULL|"});
}

TEST_P(CvsdbStoreTest, EmptyTextsMeanNoneForOptionalFields) {
    ASSERT_EQ(addPerson("A", "P-1", "Sales"), 0);
    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    // One list can hold these setters because they share one signature.
    for (auto setter : {&SqliteCvsdb::prSetPcode, &SqliteCvsdb::prSetDepartment,
                        &SqliteCvsdb::prSetPassword, &SqliteCvsdb::prSetComment}) {
        // The inner parentheses are needed because a call binds tighter than ->*. The setters
        // follow a select, so they change the stored record and begin no new one.
        ASSERT_EQ((lib.get()->*setter)("", persons), 0);
    }
    ASSERT_EQ(lib->prUpdate(persons), 0);
    // The empty comment stays an empty text, while the other three fields become NULL. For the
    // personnel code this matters beyond the display: it has to be unique, and an empty text
    // stored as a value could belong to one person only.
    EXPECT_EQ(rows("SELECT pcode, department_id, password_hash, comment FROM person"),
              std::vector<std::string>{"NULL|NULL|NULL|"});
    // Two persons without a personnel code do not collide.
    EXPECT_EQ(addPerson("B"), 0);
}

// One row of the table below. The call takes the base class CvsdbRules, so the same lambda runs on
// either store. The label serves as the printed parameter, as the message of a failure and as part
// of the test's name.
struct SetterCase {
    const char* label;
    std::function<DbCode(CvsdbRules&, DbHandle persons, DbHandle ids)> call;
    DbCode expected;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of SetterCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const SetterCase& c, std::ostream* os) {
    *os << c.label;
}

// CvsdbTest is a fixture without a parameter, so the parameter is mixed in through
// WithParamInterface. It is a pair of store and case, as Combine below builds it.
class CvsdbSetterTest : public CvsdbTest,
                        public ::testing::WithParamInterface<std::tuple<StoreKind, SetterCase>> {
  protected:
    // The first half of the parameter decides which store the fixture works on, so each case runs
    // once per store.
    StoreKind store() const override { return std::get<0>(GetParam()); }
};

TEST_P(CvsdbSetterTest, GivesItsCode) {
    const SetterCase& c = std::get<1>(GetParam());
    // Each case starts with this person and this ID in the database. They are what the "taken"
    // cases collide with: the name Owner, the code P-1, and type 1 with number 100. The setter
    // itself works on a new record, so finding the value on a stored one means InUse.
    ASSERT_EQ(addPerson("Owner", "P-1"), 0);
    ASSERT_EQ(addId("Owner", 1, 100), 0);
    EXPECT_EQ(c.call(*lib, persons, ids), c.expected) << c.label;
}

// These lengths sit at the limits: 20 bytes is the longest accepted name and 21 the first refused,
// and 241 is one above the 240 bytes of a comment. The strings live at namespace scope, so the
// lambdas can use them without a capture when the tests run later.
const std::string k21(21, 'x');
const std::string k20(20, 'x');
const std::string k241(241, 'c');

// Combine pairs both stores with each case. The codes are written as numbers, which pins their
// values as well as the choice among them: 0 is Ok, 20 NotAccepted, 21 Invalid, 23 InUse and 24
// NotFound. A case may call two setters, and then the code of the first failure counts.
INSTANTIATE_TEST_SUITE_P(
    Values, CvsdbSetterTest,
    ::testing::Combine(
        kBothStores, ::testing::Values(SetterCase{"name empty",
                                                  [](auto& l, auto p, auto) {
                                                      return l.prSetName("", p);
                                                  },
                                                  20},
                                       SetterCase{"name null",
                                                  [](auto& l, auto p, auto) {
                                                      return l.prSetName(nullptr, p);
                                                  },
                                                  20},
                                       SetterCase{"name 20",
                                                  [](auto& l, auto p,
                                                     auto) { return l.prSetName(k20.c_str(), p); },
                                                  0},
                                       SetterCase{"name 21",
                                                  [](auto& l, auto p,
                                                     auto) { return l.prSetName(k21.c_str(), p); },
                                                  21},
                                       SetterCase{"name tab",
                                                  [](auto& l, auto p,
                                                     auto) { return l.prSetName("a\tb", p); },
                                                  21},
                                       SetterCase{"name taken",
                                                  [](auto& l, auto p,
                                                     auto) { return l.prSetName("Owner", p); },
                                                  23},
                                       SetterCase{"pcode 21",
                                                  [](auto& l, auto p,
                                                     auto) { return l.prSetPcode(k21.c_str(), p); },
                                                  21},
                                       SetterCase{"pcode taken",
                                                  [](auto& l, auto p,
                                                     auto) { return l.prSetPcode("P-1", p); },
                                                  23},
                                       SetterCase{
                                           "department unknown",
                                           [](auto& l, auto p,
                                              auto) { return l.prSetDepartment("sales", p); },
                                           24},
                                       SetterCase{
                                           "department 21",
                                           [](auto& l, auto p,
                                              auto) { return l.prSetDepartment(k21.c_str(), p); },
                                           21},
                                       SetterCase{"access level unknown",
                                                  [](auto& l, auto p, auto) {
                                                      // A text of legal length that the look-up table
                                                      // lacks gives 24, while one that is too long gives
                                                      // 21, as "department 21" shows. The "sales" case
                                                      // differs from the stored "Sales" only in its first
                                                      // letter, so it also shows that names are compared
                                                      // byte for byte.
                                                      return l.prSetAccessLevel("Boss", p);
                                                  },
                                                  24},
                                       SetterCase{
                                           "user group unknown",
                                           [](auto& l, auto p,
                                              auto) { return l.prSetUserGroup("Group B", p); },
                                           24},
                                       SetterCase{
                                           "language unknown",
                                           [](auto& l, auto p,
                                              auto) { return l.prSetLanguage("Deutsch", p); },
                                           24},
                                       SetterCase{"area 1 is 3",
                                                  [](auto& l, auto p,
                                                     auto) { return l.prSetAreaAccess1(3, p); },
                                                  21},
                                       SetterCase{"area 2 is -1",
                                                  [](auto& l, auto p,
                                                     auto) { return l.prSetAreaAccess2(-1, p); },
                                                  21},
                                       SetterCase{
                                           "password 21",
                                           [](auto& l, auto p,
                                              auto) { return l.prSetPassword(k21.c_str(), p); },
                                           21},
                                       SetterCase{
                                           "comment 241",
                                           [](auto& l, auto p,
                                              auto) { return l.prSetComment(k241.c_str(), p); },
                                           21},
                                       SetterCase{"owner empty",
                                                  [](auto& l, auto,
                                                     auto i) { return l.idSetOwner("", i); },
                                                  20},
                                       SetterCase{"owner unknown",
                                                  [](auto& l, auto,
                                                     auto i) { return l.idSetOwner("owner", i); },
                                                  24},
                                       SetterCase{
                                           "type 5",
                                           [](auto& l, auto, auto i) { return l.idSetType(5, i); },
                                           21},
                                       SetterCase{
                                           "type 7",
                                           [](auto& l, auto, auto i) { return l.idSetType(7, i); },
                                           21},
                                       SetterCase{
                                           "type 6",
                                           [](auto& l, auto, auto i) { return l.idSetType(6, i); },
                                           0},
                                       SetterCase{
                                           "number too big",
                                           [](auto& l,
                                              auto, auto i) { return l.idSetNumber(100'000'000, i); },
                                           21},
                                       SetterCase{"number negative",
                                                  [](auto& l, auto,
                                                     auto i) { return l.idSetNumber(-1, i); },
                                                  21},
                                       SetterCase{"type and number taken",
                                                  [](auto& l, auto, auto i) {
                                                      // Type 1 alone is no conflict, since other IDs may
                                                      // share it; the pair is checked once both parts are
                                                      // set. The first setter should therefore pass and
                                                      // the second find the ID 1/100. If the first one
                                                      // fails, its own code is returned.
                                                      const DbCode type = l.idSetType(1, i);
                                                      return type ? type : l.idSetNumber(100, i);
                                                  },
                                                  23},
                                       SetterCase{"number and type taken",
                                                  [](auto& l, auto, auto i) {
                                                      // This is the same pair in the opposite order.
                                                      // Either setter can be the one that completes the
                                                      // pair, so both have to run the check.
                                                      const DbCode number = l.idSetNumber(100, i);
                                                      return number ? number : l.idSetType(1, i);
                                                  },
                                                  23},
                                       SetterCase{"pin letters",
                                                  [](auto& l, auto,
                                                     auto i) { return l.idSetPIN("12A4", i); },
                                                  21},
                                       SetterCase{"pin FFFD",
                                                  [](auto& l, auto,
                                                     auto i) { return l.idSetPIN("FFFD", i); },
                                                  21},
                                       SetterCase{"pin 5 digits",
                                                  [](auto& l, auto,
                                                     auto i) { return l.idSetPIN("12345", i); },
                                                  21},
                                       SetterCase{"pin lower ffff",
                                                  [](auto& l, auto,
                                                     auto i) { return l.idSetPIN("ffff", i); },
                                                  21},
                                       SetterCase{"pin FFFE",
                                                  [](auto& l, auto,
                                                     auto i) { return l.idSetPIN("FFFE", i); },
                                                  0},
                                       SetterCase{
                                           "pin empty",
                                           [](auto& l, auto, auto i) { return l.idSetPIN("", i); },
                                           0},
                                       SetterCase{"validity 2",
                                                  [](auto& l, auto,
                                                     auto i) { return l.idSetValidity(2, i); },
                                                  21},
                                       SetterCase{
                                           "period reversed",
                                           [](auto& l, auto,
                                              auto
                                                  i) { return l.idSetValidityPeriod(200, 100, i); },
                                           21},
                                       SetterCase{"period without start",
                                                  [](auto& l, auto, auto i) {
                                                      // The bounds are in order here, as 0 is before 100,
                                                      // so the refusal comes from the start being 0, which
                                                      // means "none". That is NotAccepted (20), not the
                                                      // Invalid (21) of a reversed period.
                                                      return l.idSetValidityPeriod(0, 100, i);
                                                  },
                                                  20},
                                       SetterCase{"period of one moment",
                                                  [](auto& l, auto, auto i) {
                                                      // Equal bounds are a valid period; only a start
                                                      // after the end is refused, such as 200 to 100 in
                                                      // the case above.
                                                      return l.idSetValidityPeriod(100, 100, i);
                                                  },
                                                  0})),
    [](const auto& info) {
        // GoogleTest needs parameter names that are unique and made of letters, digits and
        // underscores. The store comes first because each label occurs once per store. For
        // example, "area 2 is -1" on SQLite becomes Sqlite_area_2_is__1, so two labels must not
        // differ in punctuation alone.
        std::string name =
            std::string(std::get<0>(info.param) == StoreKind::Sqlite ? "Sqlite_" : "Postgres_") +
            std::get<1>(info.param).label;
        for (char& c : name) {
            // The cast is needed because isalnum is undefined for a negative value other than EOF,
            // and a plain char may be negative.
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

TEST_P(CvsdbStoreTest, ValuesOfTheSelectedRecordItselfAreNotInUse) {
    ASSERT_EQ(addPerson("A", "P-1"), 0);
    ASSERT_EQ(addId("A", 2, 7), 0);
    // The uniqueness check does find a row with this name, but it is the row that the buffer was
    // loaded from. It compares row ids, so setting a value back to what it already is does not
    // collide.
    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    EXPECT_EQ(lib->prSetName("A", persons), 0);
    EXPECT_EQ(lib->prSetPcode("P-1", persons), 0);
    ASSERT_EQ(lib->idSelectByNumberAndType(7, 2, ids), 0);
    // The select has loaded type and number together, so the pair is complete and each of these
    // two setters runs the check by itself, again finding its own row.
    EXPECT_EQ(lib->idSetType(2, ids), 0);
    EXPECT_EQ(lib->idSetNumber(7, ids), 0);
}

TEST_P(CvsdbStoreTest, SelectsGiveTheirCodes) {
    ASSERT_EQ(addPerson("A"), 0);
    // This is the largest number allowed; 100,000,000 is refused in the setter cases above. Type 0
    // is a real type and must not be taken for "not set".
    ASSERT_EQ(addId("A", 0, 99'999'999), 0);
    EXPECT_EQ(lib->prSelectByName("A", persons), 0);
    // The select compares bytes too, so "a" does not find "A".
    EXPECT_EQ(lib->prSelectByName("a", persons), dbcode::NotFound);
    EXPECT_EQ(lib->prSelectByName("", persons), dbcode::NotAccepted);
    EXPECT_EQ(lib->prSelectByName(k21.c_str(), persons), dbcode::Invalid);
    EXPECT_EQ(lib->idSelectByNumberAndType(99'999'999, 0, ids), 0);
    EXPECT_EQ(lib->idSelectByNumberAndType(99'999'999, 1, ids), dbcode::NotFound);
    // A key outside the allowed range is refused as Invalid, which keeps it apart from a sound key
    // that no ID has, such as 99,999,999 with type 1 above.
    EXPECT_EQ(lib->idSelectByNumberAndType(5, 5, ids), dbcode::Invalid);
    EXPECT_EQ(lib->idSelectByNumberAndType(-5, 1, ids), dbcode::Invalid);
}

TEST_P(CvsdbStoreTest, UpdateRenamesAndDeleteRemovesThePersonWithItsIds) {
    ASSERT_EQ(addPerson("Old", "P-1"), 0);
    ASSERT_EQ(addPerson("Other"), 0);
    // The third ID, which belongs to the other person, is the control: it has to survive the
    // delete that takes the first two with it.
    ASSERT_EQ(addId("Old", 1, 1), 0);
    ASSERT_EQ(addId("Old", 1, 2), 0);
    ASSERT_EQ(addId("Other", 1, 3), 0);

    ASSERT_EQ(lib->prSelectByName("Old", persons), 0);
    // IDs refer to their owner by row id and not by name, so the rename below leaves them with
    // this person.
    ASSERT_EQ(lib->prSetName("New", persons), 0);
    ASSERT_EQ(lib->prUpdate(persons), 0);
    EXPECT_EQ(lib->prSelectByName("Old", persons), dbcode::NotFound);
    // The failed select above has emptied the buffer, so the person has to be selected again
    // before the delete.
    ASSERT_EQ(lib->prSelectByName("New", persons), 0);
    EXPECT_EQ(rows("SELECT pcode FROM person WHERE name = 'New'"), std::vector<std::string>{"P-1"});

    ASSERT_EQ(lib->prDelete(persons), 0);
    EXPECT_EQ(rows("SELECT name FROM person"), std::vector<std::string>{"Other"});
    // Numbers 1 and 2 are gone although no ID call removed them: deleting a person removes that
    // person's IDs as well.
    EXPECT_EQ(rows("SELECT number FROM person_id"), std::vector<std::string>{"3"});
    // The buffer is empty after the delete.
    EXPECT_EQ(lib->prDelete(persons), cvsdbcode::NothingToStore);
}

// --- the edit buffer ----------------------------------------------------------------------

TEST_P(CvsdbStoreTest, FirstSetterAfterACommitBeginsANewRecord) {
    ASSERT_EQ(lib->prSetName("A", persons), 0);
    ASSERT_EQ(lib->prSetDepartment("Sales", persons), 0);
    ASSERT_EQ(lib->prSetAreaAccess1(2, persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    // prAdd keeps A in the buffer as a stored record, but this setter is the first after the
    // commit and starts from the initial values. Otherwise B would inherit department 1 and area
    // access 2, and the row would read B|1|2.
    ASSERT_EQ(lib->prSetName("B", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    EXPECT_EQ(rows("SELECT name, department_id, area_access1 FROM person ORDER BY name"),
              (std::vector<std::string>{"A|1|2", "B|NULL|0"}));
}

TEST_P(CvsdbStoreTest, FirstSetterAfterAFailedCommitBeginsANewRecordToo) {
    ASSERT_EQ(lib->prSetPcode("P-1", persons), 0);
    // A record has been begun, so the code is Incomplete and not NothingToStore. The failed commit
    // ends the edit all the same.
    EXPECT_EQ(lib->prAdd(persons), cvsdbcode::Incomplete);  // no name
    ASSERT_EQ(lib->prSetName("B", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    // The NULL shows that P-1 went with the failed record and was not carried over to B.
    EXPECT_EQ(rows("SELECT name, pcode FROM person"), std::vector<std::string>{"B|NULL"});
}

TEST_P(CvsdbStoreTest, CancelDropsThePendingRecordAndIsHarmlessWhenNothingIsPending) {
    // Both buffers are still empty here; a cancel then has nothing to drop and returns Ok.
    EXPECT_EQ(lib->prCancel(persons), 0);
    EXPECT_EQ(lib->idCancel(ids), 0);
    ASSERT_EQ(lib->prSetName("A", persons), 0);
    ASSERT_EQ(lib->prSetPcode("P-1", persons), 0);
    EXPECT_EQ(lib->prCancel(persons), 0);
    // The cancel has emptied the buffer, so the add finds no record at all. A record that merely
    // lacked its name would have given Incomplete.
    EXPECT_EQ(lib->prAdd(persons), cvsdbcode::NothingToStore);
    ASSERT_EQ(lib->prSetName("B", persons), 0);
    ASSERT_EQ(lib->prAdd(persons), 0);
    EXPECT_EQ(rows("SELECT name, pcode FROM person"), std::vector<std::string>{"B|NULL"});
}

TEST_P(CvsdbStoreTest, SettersAfterASelectChangeTheSelectedRecord) {
    ASSERT_EQ(addPerson("A", "P-1", "Sales"), 0);
    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    // The select has begun the edit, so this setter changes the loaded record. The code and the
    // department in the row below were not set again and come from the select.
    ASSERT_EQ(lib->prSetComment("changed", persons), 0);
    ASSERT_EQ(lib->prUpdate(persons), 0);
    EXPECT_EQ(rows("SELECT name, pcode, department_id, comment FROM person"),
              std::vector<std::string>{"A|P-1|1|changed"});
    // The setter after that commit begins a new record, so an update has nothing to store.
    ASSERT_EQ(lib->prSetComment("again", persons), 0);
    EXPECT_EQ(lib->prUpdate(persons), cvsdbcode::NothingToStore);
}

// An update stores what its setters changed, whether the name and personnel code stay (then
// the store may leave their columns alone) or change, also when it follows another update of the
// same selection.
TEST_P(CvsdbStoreTest, AnUpdateStoresItsChangesWhetherOrNotTheUniqueValuesStay) {
    ASSERT_EQ(addPerson("A", "P-1", "Sales"), 0);
    struct Case {
        const char* what;
        std::function<DbCode()> set;
        const char* row;  // name|pcode|department|comment after the update
    };
    // The cases build on each other: each expected row holds the changes of all cases before it.
    // P-7, for instance, stays until "no pcode" turns it into NULL. The rename has to be last
    // because the loop selects the person by the name "A" each time.
    const Case cases[] = {
        {"comment", [&] { return lib->prSetComment("c1", persons); }, "A|P-1|1|c1"},
        {"pcode", [&] { return lib->prSetPcode("P-7", persons); }, "A|P-7|1|c1"},
        {"no pcode", [&] { return lib->prSetPcode("", persons); }, "A|NULL|1|c1"},
        {"pcode again", [&] { return lib->prSetPcode("P-8", persons); }, "A|P-8|1|c1"},
        {"department", [&] { return lib->prSetDepartment("", persons); }, "A|P-8|NULL|c1"},
        {"name", [&] { return lib->prSetName("Z", persons); }, "Z|P-8|NULL|c1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round selects again, since the first setter after the previous round's update would
        // otherwise begin a new record and the update would have nothing to store.
        ASSERT_EQ(lib->prSelectByName("A", persons), 0);
        ASSERT_EQ(c.set(), 0);
        ASSERT_EQ(lib->prUpdate(persons), 0);
        EXPECT_EQ(rows("SELECT name, pcode, department_id, comment FROM person"),
                  std::vector<std::string>{c.row});
    }
    // A second update of the renamed selection, without a new select, stores it once more.
    ASSERT_EQ(lib->prUpdate(persons), 0);
    // Each update raises the version by one. The row starts at 1, the six cases bring it to 7 and
    // the extra update to 8. That update also shows that a commit renews the version in the
    // buffer: with the version of the select it would no longer match the row and give Changed.
    EXPECT_EQ(rows("SELECT name, pcode, version FROM person"),
              std::vector<std::string>{"Z|P-8|8"});
    // The old name is free again, the new one is taken.
    EXPECT_EQ(lib->prSelectByName("A", persons), dbcode::NotFound);
    // The failed select has emptied the buffer, so this setter begins a new record, for which the
    // stored Z belongs to another person. On a selected Z the same call would give Ok.
    EXPECT_EQ(lib->prSetName("Z", persons), dbcode::InUse);
}

TEST_P(CvsdbStoreTest, CommitsNeedAFittingRecord) {
    // The handles are fresh and their buffers empty, so each of these commits stops before it
    // writes anything.
    EXPECT_EQ(lib->prUpdate(persons), cvsdbcode::NothingToStore);
    EXPECT_EQ(lib->prDelete(persons), cvsdbcode::NothingToStore);
    EXPECT_EQ(lib->prAdd(persons), cvsdbcode::NothingToStore);
    EXPECT_EQ(lib->idUpdate(ids), cvsdbcode::NothingToStore);
    EXPECT_EQ(lib->idDelete(ids), cvsdbcode::NothingToStore);
    ASSERT_EQ(lib->idSetType(1, ids), 0);
    // With only the type set there is a new record, but it lacks owner and number, so the code
    // changes from NothingToStore to Incomplete.
    EXPECT_EQ(lib->idAdd(ids), cvsdbcode::Incomplete);
    ASSERT_EQ(addPerson("A"), 0);
    ASSERT_EQ(lib->prSelectByName("A", persons), 0);
    EXPECT_EQ(lib->prAdd(persons), cvsdbcode::NothingToStore);  // a stored record is no new one
    // A failed select leaves nothing selected.
    EXPECT_EQ(lib->prSelectByName("Nobody", persons), dbcode::NotFound);
    EXPECT_EQ(lib->prUpdate(persons), cvsdbcode::NothingToStore);
}

TEST_P(CvsdbStoreTest, ARefusedValueKeepsTheOthersAndTheCommitStoresThem) {
    ASSERT_EQ(lib->prSetName("A", persons), 0);
    // A refused setter leaves its field as it was and the record pending. Both refused fields
    // therefore reach the table with their initial values, NULL and 0, and the add still succeeds.
    EXPECT_EQ(lib->prSetDepartment("Nowhere", persons), dbcode::NotFound);
    EXPECT_EQ(lib->prSetAreaAccess1(9, persons), dbcode::Invalid);
    ASSERT_EQ(lib->prAdd(persons), 0);
    EXPECT_EQ(rows("SELECT name, department_id, area_access1 FROM person"),
              std::vector<std::string>{"A|NULL|0"});
}

// --- IDs ------------------------------------------------------------------------------------

TEST_P(CvsdbStoreTest, NewIdGetsThePeriodFromNowToTheFarEnd) {
    // The fixture gives the library a fixed clock, so the start of the period can be compared for
    // equality instead of within a tolerance.
    ASSERT_EQ(addPerson("A"), 0);
    // An empty buffer answers with the values a new record would get.
    EXPECT_EQ(lib->idGetValidFrom(ids), FixedNow());
    EXPECT_EQ(lib->idGetValidTo(ids), Cvsdb_FarEnd());
    // Owner, type and number are the three fields that an ID needs before it can be added; the
    // period is left to its initial value on purpose.
    ASSERT_EQ(lib->idSetOwner("A", ids), 0);
    ASSERT_EQ(lib->idSetType(3, ids), 0);
    ASSERT_EQ(lib->idSetNumber(42, ids), 0);
    EXPECT_EQ(lib->idGetValidFrom(ids), FixedNow());
    EXPECT_EQ(lib->idGetValidTo(ids), Cvsdb_FarEnd());
    ASSERT_EQ(lib->idAdd(ids), 0);
    // The end is taken apart to check the moment itself, 9999-12-31 23:59. The comparisons above
    // would also hold if the function returned some other fixed value.
    const CivilTime end = tmBreakTime(Cvsdb_FarEnd());
    EXPECT_EQ(end.year, 9999);
    EXPECT_EQ(end.month, 12);
    EXPECT_EQ(end.minute, 59);
    // The nothing between the second and third bars is the empty PIN, which is stored as an empty
    // text and not as NULL.
    EXPECT_EQ(rows("SELECT type, number, pin, validity, valid_from, valid_to FROM person_id"),
              std::vector<std::string>{"3|42||0|" + std::to_string(FixedNow()) + "|" +
                                       std::to_string(Cvsdb_FarEnd())});
}

TEST_P(CvsdbStoreTest, IdSelectLoadsOwnerAndPeriodAndUpdateStoresChanges) {
    ASSERT_EQ(addPerson("J\xF6rg"), 0);
    // The arguments run day, month, year, hour, minute, second, as the 31, 12, 2025 of the next
    // line shows.
    const TimeValue from = tmMakeTime(1, 1, 2025, 8, 0, 0);
    const TimeValue to = tmMakeTime(31, 12, 2025, 18, 30, 0);
    ASSERT_EQ(lib->idSetOwner("J\xF6rg", ids), 0);
    ASSERT_EQ(lib->idSetType(0, ids), 0);
    ASSERT_EQ(lib->idSetNumber(12345678, ids), 0);
    ASSERT_EQ(lib->idSetPIN("0042", ids), 0);
    ASSERT_EQ(lib->idSetValidity(1, ids), 0);
    ASSERT_EQ(lib->idSetValidityPeriod(from, to, ids), 0);
    ASSERT_EQ(lib->idAdd(ids), 0);
    char owner[kDbNameBuffer];
    // Filling the buffer with 'x' leaves no zero byte in it, so the comparison below holds only
    // when the call writes the terminator itself.
    std::memset(owner, 'x', sizeof owner);
    EXPECT_EQ(lib->idGetOwner(owner, ids), 0);  // the stored record stays in the buffer
    EXPECT_STREQ(owner, "J\xF6rg");
    ASSERT_EQ(lib->idCancel(ids), 0);
    // A failed getter has to clear the caller's buffer. Otherwise the name from the call above
    // would remain and pass for the owner of an empty record.
    EXPECT_NE(lib->idGetOwner(owner, ids), 0);
    EXPECT_STREQ(owner, "");

    ASSERT_EQ(lib->idSelectByNumberAndType(12345678, 0, ids), 0);
    EXPECT_EQ(lib->idGetValidFrom(ids), from);
    EXPECT_EQ(lib->idGetValidTo(ids), to);
    ASSERT_EQ(lib->idGetOwner(owner, ids), 0);
    EXPECT_STREQ(owner, "J\xF6rg");
    ASSERT_EQ(lib->idSetPIN("FFFF", ids), 0);
    // Start and end are made equal, which is allowed. The validity is not set again, and its 1 in
    // the row below is the value that the select loaded.
    ASSERT_EQ(lib->idSetValidityPeriod(from, from, ids), 0);
    ASSERT_EQ(lib->idUpdate(ids), 0);
    EXPECT_EQ(rows("SELECT pin, validity, valid_from = valid_to FROM person_id"),
              std::vector<std::string>{"FFFF|1|1"});

    ASSERT_EQ(lib->idSelectByNumberAndType(12345678, 0, ids), 0);
    ASSERT_EQ(lib->idDelete(ids), 0);
    EXPECT_TRUE(rows("SELECT 1 FROM person_id").empty());
    // Deleting an ID leaves its owner in place; removal runs only from the person to the IDs.
    EXPECT_EQ(rows("SELECT name FROM person"), std::vector<std::string>{"J\xC3\xB6rg"});
}

// --- the personnel list -------------------------------------------------------------------

TEST_P(CvsdbStoreTest, ListWalksTheNamesInOrderAndEndsWith30) {
    char name[kDbNameBuffer] = {};
    // With no person stored, the first step already reports the end, so a loop like the one below
    // runs zero times.
    EXPECT_EQ(lib->prListGetFirst(name, list), dbcode::EndOfList);
    // The names are added out of order, so the order of the walk cannot come from the order of
    // insertion. The accented name sorts last because its first byte is above all ASCII letters.
    for (const char* n : {"Carl", "Anna", "\xC9mile", "Bert"}) {
        ASSERT_EQ(addPerson(n), 0);
    }
    std::vector<std::string> walked;
    for (DbCode code = lib->prListGetFirst(name, list); code == 0;
         code = lib->prListGetNext(name, list)) {
        // The call overwrites the same buffer at each step, so the name has to be copied before
        // the next one.
        walked.emplace_back(name);
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"Anna", "Bert", "Carl", "\xC9mile"}));
    // Asking again after the end gives the end again. The list keeps its last name as its place
    // and does not wrap round to the first one.
    EXPECT_EQ(lib->prListGetNext(name, list), dbcode::EndOfList);
    // A new walk starts at the beginning again.
    ASSERT_EQ(lib->prListGetFirst(name, list), 0);
    EXPECT_STREQ(name, "Anna");
}

TEST_P(CvsdbStoreTest, ListKeepsItsPlaceWhenTheCurrentPersonIsDeleted) {
    for (const char* n : {"A", "B", "C", "D"}) {
        ASSERT_EQ(addPerson(n), 0);
    }
    // The walk of the Delete dialog: read a name, delete that person, ask for the next.
    char name[kDbNameBuffer] = {};
    std::vector<std::string> deleted;
    // The list holds the last name it returned, not a position in a result. After A is deleted,
    // the next step looks for the first name after "A" and finds B, although the row of A is gone.
    for (DbCode code = lib->prListGetFirst(name, list); code == 0;
         code = lib->prListGetNext(name, list)) {
        if (std::strcmp(name, "C") == 0) {
            // The continue still runs the loop's prListGetNext, so the walk moves on to D.
            continue;  // the operator skips C
        }
        // The delete works on its own handle, so the walk's place in the list handle is untouched
        // by the select and the delete.
        ASSERT_EQ(lib->prSelectByName(name, persons), 0);
        ASSERT_EQ(lib->prDelete(persons), 0);
        deleted.emplace_back(name);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"A", "B", "D"}));
    EXPECT_EQ(rows("SELECT name FROM person"), std::vector<std::string>{"C"});
}

TEST_P(CvsdbStoreTest, ListsHaveTheirOwnPlacesAndNextBeforeFirstStartsAtTheBeginning) {
    ASSERT_EQ(addPerson("A"), 0);
    ASSERT_EQ(addPerson("B"), 0);
    DbHandle second = 0;
    // The place belongs to the handle and not to the library, so two lists can be walked at the
    // same time.
    ASSERT_EQ(lib->prListOpen(&second), 0);
    char name[kDbNameBuffer] = {};
    // The list has no place yet, so Next acts like First here and returns A.
    ASSERT_EQ(lib->prListGetNext(name, list), 0);
    EXPECT_STREQ(name, "A");
    ASSERT_EQ(lib->prListGetNext(name, list), 0);
    EXPECT_STREQ(name, "B");
    ASSERT_EQ(lib->prListGetFirst(name, second), 0);
    EXPECT_STREQ(name, "A");
    // First on the second list has not moved this one: it still stands at B, the last name, so its
    // next step is the end.
    EXPECT_EQ(lib->prListGetNext(name, list), dbcode::EndOfList);
}

// --- reports and durability ---------------------------------------------------------------

TEST_P(CvsdbStoreTest, ReportCarriesCodeContextOperationAndDetailButNoPassword) {
    // The switch applies outside this library object too, so it is turned off again below, before
    // the expectations are checked.
    Cvsdb_SetReportsToStderr(true);
    // The setter begins a record that has a password but no name. The following add then fails
    // while that password's hash is in the buffer, the case in which a careless report might show
    // it.
    ASSERT_EQ(lib->prSetPassword("Pw-Secret-9", persons), 0);
    const DbCode code = lib->prAdd(persons);  // no name
    ::testing::internal::CaptureStderr();
    // This code is that of the library's latest failure, so the report adds the description kept
    // from that failure.
    lib->dbReportError(code, "ZAL:Personnel_Add", "prAdd", "", "");
    // 4711 is not the code of the latest failure, so the report must leave that description out.
    lib->dbReportError(4711, "ZAL:X\xE9", "op", "t1", "");
    const std::string out = ::testing::internal::GetCapturedStderr();
    Cvsdb_SetReportsToStderr(false);
    // The first prAdd is the operation passed by the caller; the text after the colon is the
    // library's own description, which begins with prAdd as well. The two empty texts add nothing
    // to the line.
    EXPECT_THAT(out, HasSubstr("code 6, ZAL:Personnel_Add, prAdd: prAdd: the new person has no "
                               "name\n"));
    // The context arrives as Windows-1252 and is written as UTF-8, so \xE9 becomes \xC3\xA9. The
    // text t1 is appended, and the empty second text leaves no trailing comma.
    EXPECT_THAT(out, HasSubstr("code 4711, ZAL:X\xC3\xA9, op, t1\n"));
    EXPECT_THAT(out, Not(HasSubstr("Pw-Secret-9")));

    ::testing::internal::CaptureStderr();
    // With the switch off, a report must not write anything to stderr.
    lib->dbReportError(1, "quiet", "op", "", "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// This runs on the plain fixture and not once per store, because it is about the SQLite file
// itself.
TEST_F(CvsdbTest, FlushPutsEveryCommitIntoTheDatabaseFileItself) {
    ASSERT_EQ(addPerson("A"), 0);
    ASSERT_EQ(addPerson("B"), 0);
    ASSERT_EQ(lib->dbFlush(), 0);
    // The main file alone, without its log, holds both.
    const std::string copy = dir.write("copy.db", ReadWholeFile(path));
    // The copy has no log file beside it, so SQLite can only see what is in the main file. Commits
    // still waiting in the log would be absent from this result.
    EXPECT_EQ(RawRows(copy, "SELECT name FROM person ORDER BY name"),
              (std::vector<std::string>{"A", "B"}));
}

TEST_P(CvsdbStoreTest, ACommittedRecordSurvivesAKilledProcess) {
    // The library is closed before the fork because a database connection must not be carried into
    // a child process: both processes would then use the same open file or socket.
    lib.reset();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto own = makeLibrary();
        DbHandle table = 0;
        // The child kills itself only after prAdd has returned Ok. SIGKILL lets no destructor or
        // exit handler run, so the record can survive only if the commit was durable when it
        // returned. If a step fails, the child reaches _exit instead, which also keeps it from
        // running the test program's own exit handlers.
        if (own->prOpenAcess(&table, kDbAccessReadWrite) == 0 && own->prSetName("K", table) == 0 &&
            own->prAdd(table) == 0) {
            ::kill(::getpid(), SIGKILL);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by signal proves that the child got past prAdd; a normal exit means that one of its
    // steps failed, and the check below would then prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not add its person";
    lib = makeLibrary();
    // The fixture's handles belonged to the library that was closed before the fork, so the new
    // one needs a handle of its own.
    DbHandle table = 0;
    ASSERT_EQ(lib->prOpenAcess(&table, kDbAccessReadWrite), 0);
    EXPECT_EQ(lib->prSelectByName("K", table), 0);
}

// The TEST_P bodies above run only through an instantiation; this one runs each of them on both
// stores.
INSTANTIATE_TEST_SUITE_P(Stores, CvsdbStoreTest, kBothStores, StoreKindName);

TEST(CvsdbLocation, DatabaseKeyOfCorvnIniOrCorvaneDbBesideIt) {
    TempDir windows;
    const char* saved = std::getenv("ZAL_WINDIR");
    // The value is copied because a later setenv may invalidate the pointer from getenv. The
    // pointer is kept only to tell an unset variable from an empty one when it is restored at the
    // end.
    const std::string savedValue = saved ? saved : "";
    ::setenv("ZAL_WINDIR", windows.path().c_str(), 1);

    // The directory is still empty, so there is no INI file and the default name in that directory
    // is used.
    EXPECT_EQ(Cvsdb_DefaultDatabasePath(), windows.file("corvane.db"));
    // An INI file that has the section but no Database key leads to the same default.
    windows.write("CORVN.INI", "[Corvane-S v8]\r\nRouter.Exe=C:\\X\r\n");
    EXPECT_EQ(Cvsdb_DefaultDatabasePath(), windows.file("corvane.db"));
    // An absolute path is used as it stands.
    windows.write("CORVN.INI", "[Corvane-S v8]\r\nDatabase=/srv/corvane/main.db\r\n");
    EXPECT_EQ(Cvsdb_DefaultDatabasePath(), "/srv/corvane/main.db");
    // Section and key match in any case, and the spaces round the equals sign are dropped. A
    // relative path is taken from the directory of the INI file and not from the working directory
    // of the process.
    windows.write("CORVN.INI", "[corvane-s V8]\r\ndatabase = data/main.db\r\n");
    EXPECT_EQ(Cvsdb_DefaultDatabasePath(), windows.file("data/main.db"));
    // A server's connection string is taken as it is.
    for (const char* server :
         {"postgresql://zal@db.example.org:5433/corvane?sslmode=require",
          "host=/run/postgresql dbname=corvane", "dbname=corvane", "service=corvane"}) {
        // None of these strings begins with a slash, so without being recognised they would be
        // treated as relative paths and get the directory put in front. They also contain equals
        // signs of their own, so only the first one in the line may separate the key from its
        // value.
        windows.write("CORVN.INI", std::string("[Corvane-S v8]\r\nDatabase=") + server + "\r\n");
        EXPECT_EQ(Cvsdb_DefaultDatabasePath(), server);
    }

    // The environment belongs to the whole process, so the former state is restored for later
    // tests. The checks above are EXPECTs, which do not leave the function, so a failed one still
    // reaches this point.
    if (saved) {
        ::setenv("ZAL_WINDIR", savedValue.c_str(), 1);
    } else {
        ::unsetenv("ZAL_WINDIR");
    }
}

}  // namespace
