#include "apps/cli/login.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/mock_cvsdb_library.h"
#include "testing/table_text_provider.h"

namespace {

TEST(LoginSupervisorName, FoldsOnlyTheLettersAToZ) {
    struct Case {
        const char* typed;
        const char* supervisor;
        bool same;
    };
    const Case cases[] = {
        {"Supervisor", "Supervisor", true},
        {"SUPERVISOR", "Supervisor", true},
        {"supervisor", "SUPERVISOR", true},
        {"Supervisor ", "Supervisor", false},
        {" Supervisor", "Supervisor", false},
        {"Supervisor", "Supervisors", false},
        {"", "", true},
        {"", "Supervisor", false},
        // Accented letters (Windows-1252 bytes) are not folded: \xC9 is É, \xE9 is é.
        {"R\xC9GIE", "r\xC9gie", true},
        {"R\xC9GIE", "r\xE9gie", false},
        // Only letters: "[" (0x5B) is not "{" (0x7B), "@" is not "`".
        {"a[b", "a{b", false},
        {"@", "`", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Login_IsSupervisorName(c.typed, c.supervisor), c.same)
            << '"' << c.typed << "\" vs \"" << c.supervisor << '"';
    }
}

TEST(LoginRun, AsksForThePasswordOnlyAfterTheName) {
    TableTextProvider texts = TableTextProvider::Visible();
    texts.set(msg::SupervisorName, "Chef");
    // Strict: without a password the database is never asked.
    ::testing::StrictMock<MockCvsdbLibrary> library;
    Database database(library);
    int asked = 0;
    const PasswordReader reader = [&](std::string&) {
        ++asked;
        return msg::LoginNotSupervisor;
    };
    EXPECT_EQ(Login_Run(texts, database, "", reader), msg::LoginNoUserName);
    EXPECT_EQ(Login_Run(texts, database, "Koch", reader), msg::LoginNotSupervisor);
    EXPECT_EQ(asked, 0);
    // The name passes; the reader has no password, which refuses the login.
    EXPECT_EQ(Login_Run(texts, database, "CHEF", reader), msg::LoginNotSupervisor);
    EXPECT_EQ(asked, 1);
}

TEST(LoginRun, ALibraryWithoutSupervisorNameAdmitsNobody) {
    const TableTextProvider texts;  // no strings at all
    EXPECT_EQ(Login_CheckUserName(texts, "Supervisor"), msg::LoginNotSupervisor);
    EXPECT_EQ(Login_CheckUserName(texts, ""), msg::LoginNoUserName);
}

}  // namespace
