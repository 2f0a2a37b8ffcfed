#include "database/personnel_count.h"

#include <string>

#include <gtest/gtest.h>

#include "database/database_tables.h"
#include "testing/fake_cvsdb_library.h"

namespace {

class PersonnelCountFromTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"Anna", "Bert", "Cleo", "Dora"}) {
            FakeCvsdbLibrary::Person person;
            person.name = name;
            db.putPerson(person);
        }
        ASSERT_EQ(OpenAllTables(database), msg::Success);
    }

    FakeCvsdbLibrary db;
    Database database{db};
};

// The persons from the named one to the list's end; a name not in the list counts them all, so
// that a question built on the count never says fewer than there are.
TEST_F(PersonnelCountFromTest, CountsFromTheNamedPersonToTheEnd) {
    const struct {
        const char* first;
        std::uint32_t expected;
    } cases[] = {
        {"Anna", 4}, {"Cleo", 2}, {"Dora", 1}, {"Zoe", 4}, {"", 4}, {nullptr, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first ? c.first : "(null)");
        std::uint32_t count = 99;
        EXPECT_EQ(Personnel_CountFrom(database, c.first, count), msg::Success);
        EXPECT_EQ(count, c.expected);
    }
}

// The count walks a list of its own: the Delete dialog's place in its list is kept.
TEST_F(PersonnelCountFromTest, KeepsThePlaceOfTheDeleteWalk) {
    TransferRecord record{};
    ASSERT_EQ(Delete_GetFirst(database, record), msg::Success);
    ASSERT_EQ(Delete_GetNext(database, record), msg::Success);
    std::uint32_t count = 0;
    ASSERT_EQ(Personnel_CountFrom(database, record.name, count), msg::Success);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(Delete_GetNext(database, record), msg::Success);
    EXPECT_EQ(std::string(record.name), "Cleo");
}

TEST_F(PersonnelCountFromTest, AListThatCannotBeReadIsReported) {
    db.failNext("prListGetNext", 99);
    std::uint32_t count = 0;
    EXPECT_EQ(Personnel_CountFrom(database, "Anna", count), msg::SelectFailed);
    EXPECT_EQ(count, 1u);  // what was counted before the failure
}

TEST(PersonnelCountFrom, AnEmptyListCountsNone) {
    FakeCvsdbLibrary db;
    Database database{db};
    ASSERT_EQ(OpenAllTables(database), msg::Success);
    std::uint32_t count = 99;
    EXPECT_EQ(Personnel_CountFrom(database, "Anna", count), msg::Success);
    EXPECT_EQ(count, 0u);
}

}  // namespace
