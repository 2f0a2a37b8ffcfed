/*
 * Checks how a password is taken from a file or from a prompt, through the ok, password and
 * problem fields of the result. The file cases write real files in a temporary directory and set
 * their permissions, and the prompt case covers only the refusal without a terminal.
 */
#include "cli/password_source.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

struct FileCase {
    const char* content;
    unsigned mode;
    bool ok;
    const char* password;  // when ok
};

TEST(PasswordSourceReadFile, TakesTheFirstLineOfAFileOnlyItsOwnerCanRead) {
    // Only the line end is cut, as LF or CR LF, and an empty first line is an accepted empty
    // password. The last three rows add a read bit for the group (0640), for others (0604) and for
    // both (0644).
    const FileCase cases[] = {
        {"secret\n", 0600, true, "secret"},
        {"secret\r\nsecond line\n", 0400, true, "secret"},
        {"no line end", 0600, true, "no line end"},
        {"  blanks stay  \n", 0600, true, "  blanks stay  "},
        {"", 0600, true, ""},
        {"\n", 0600, true, ""},
        {"secret\n", 0640, false, nullptr},
        {"secret\n", 0604, false, nullptr},
        {"secret\n", 0644, false, nullptr},
    };
    for (const FileCase& c : cases) {
        TempDir dir;
        const std::string path = dir.write("password", c.content);
        // Set after writing, so that the mode is exactly the row's, whatever the umask.
        chmod(path.c_str(), c.mode);

        const PasswordResult result = PasswordSource_ReadFile(path);

        SCOPED_TRACE(std::string(c.content) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(result.ok, c.ok) << result.problem;
        if (c.ok) {
            EXPECT_EQ(result.password, c.password);
        } else {
            EXPECT_TRUE(result.password.empty());
            EXPECT_NE(result.problem.find("group or others"), std::string::npos);
        }
    }
}

TEST(PasswordSourceReadFile, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    EXPECT_FALSE(PasswordSource_ReadFile(dir.file("missing")).ok);
    EXPECT_FALSE(PasswordSource_ReadFile(dir.path()).ok);
    // A device that opens and reads without error, so readability alone must not be enough.
    EXPECT_FALSE(PasswordSource_ReadFile("/dev/null").ok);
}

TEST(PasswordSourcePrompt, NeedsATerminal) {
    // The tests run with stdin that is not a terminal (CTest, or a pipe).
    if (isatty(0)) {
        GTEST_SKIP() << "stdin is a terminal";
    }
    const PasswordResult result = PasswordSource_Prompt("Password: ");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.problem.find("--password-file"), std::string::npos);
}

}  // namespace
