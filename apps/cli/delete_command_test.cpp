// zal-cli delete --rest: Delete Rest from the first person, after the confirmation.
#include <signal.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"

namespace {

using cli_test::CommandResult;
using cli_test::Installation;

constexpr const char* kPersonsHeader =
    "name\tpcode\tdepartment\taccess_level\tuser_group\tlanguage\tarea_access1\tarea_access2\t"
    "has_password\tcomment\n";

// Three persons, one of them with an ID.
void AddThreePersons(const Installation& install) {
    cli_test::WriteFile(
        install.product("NewData.ZAL"),
        "P,A,Anna,,PC1,A,A,Office,Staff,,,,\r\n"
        "P,A,Bert,,PC2,A,A,Office,Staff,,,,\r\n"
        "C,A,Cleo,,PC3,A,A,Office,Staff,,,,,1,77,,0,20240101,0000,20250101,0000\r\n");
    ASSERT_EQ(install.zal({"transfer"}).status, 0);
}

struct Answer {
    const char* input;
    bool confirms;
};

TEST(DeleteRest, OnlyASingleYOrYesConfirms) {
    const Answer answers[] = {
        {"y\n", true},     {"yes\n", true},        {"YES\n", true}, {" Yes \n", true},
        {"n\n", false},    {"\n", false},          {"", false},     {"ye\n", false},
        {"y es\n", false}, {"yes please\n", false}};
    for (const Answer& answer : answers) {
        Installation install;
        AddThreePersons(install);
        const std::string before = install.persons();

        const CommandResult result = install.zal({"delete", "--rest"}, answer.input);

        SCOPED_TRACE(std::string("answer ") + answer.input);
        EXPECT_EQ(result.err, "");
        if (answer.confirms) {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out,
                      "<5296>: Anna\n<5267>? [y/N] <5334 Anna>\n<5334 Bert>\n<5334 Cleo>\n"
                      "<5335 3>\n");
            EXPECT_EQ(install.persons(), kPersonsHeader);
        } else {
            EXPECT_EQ(result.status, 4);
            const std::string end = std::string(answer.input).empty() ? "\n" : "";
            EXPECT_EQ(result.out, "<5296>: Anna\n<5267>? [y/N] " + end + "<5337 0>\n");
            EXPECT_EQ(install.persons(), before);
        }
    }
}

TEST(DeleteRest, YesDeletesWithoutAsking) {
    Installation install;
    AddThreePersons(install);

    const CommandResult result = install.zal({"delete", "--rest", "--yes"});

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "<5296>: Anna\n<5334 Anna>\n<5334 Bert>\n<5334 Cleo>\n<5335 3>\n");
    EXPECT_EQ(install.persons(), kPersonsHeader);
    // The person's IDs go with the person.
    EXPECT_EQ(install.ids(), "owner\ttype\tnumber\tpin\tvalidity\tvalid_from\tvalid_to\n");
}

TEST(DeleteRest, EmptyListNeedsNoQuestion) {
    Installation install;
    const CommandResult result = install.zal({"delete", "--rest"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "<5335 0>\n");
}

// SIGINT is the confirmed Cancel: the person in hand is finished, and the count says how many
// were deleted.
TEST(DeleteRest, SigintCancelsAfterThePersonInHand) {
    Installation install;
    constexpr int kPersons = 5000;  // more output than a pipe holds
    std::string file;
    for (int i = 0; i < kPersons; ++i) {
        file += "P,A,Person " + std::to_string(10000 + i) + ",,,A,A,Office,Staff,,,,\r\n";
    }
    cli_test::WriteFile(install.product("NewData.ZAL"), file);
    ASSERT_EQ(install.zal({"transfer"}).status, 0);

    // stdout is not read after the first person: once the pipe is full, Delete Rest waits in its
    // next write, so it cannot reach the end of the list before the signal.
    auto zal = install.start({"delete", "--rest", "--yes"}, "");
    ASSERT_TRUE(zal->readUntil("<5334 Person 10000>\n"));
    zal->signal(SIGINT);
    EXPECT_EQ(zal->wait(), 4);

    const std::string& out = zal->output();
    std::size_t deleted = 0;
    for (std::size_t at = out.find("<5334 "); at != std::string::npos;
         at = out.find("<5334 ", at + 1)) {
        ++deleted;
    }
    ASSERT_LT(deleted, static_cast<std::size_t>(kPersons)) << "the run ended before the signal";
    EXPECT_TRUE(out.ends_with("<5337 " + std::to_string(deleted) + ">\n")) << out;
    const std::string persons = install.persons();
    EXPECT_EQ(static_cast<std::size_t>(std::count(persons.begin(), persons.end(), '\n')),
              1 + kPersons - deleted);
    EXPECT_EQ(zal->errors(), "");
}

}  // namespace
