/*
 * Tests where a password may come from, using real files in temporary directories. One table
 * varies content and permission bits of a regular file, a second test tries paths of the wrong
 * kind or owner, and the last covers the prompt without a terminal. Refusals are matched by a part
 * of their problem text, so a file refused for the wrong reason fails the test.
 */
#include "apps/cli/password_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

struct FileCase {
    const char* content;
    // Permission bits in octal, as chmod takes them.
    unsigned mode;
    bool ok;
    const char* password;  // when ok
};

TEST(PasswordSourceReadFile, TakesTheFirstLineOfAFileOnlyItsOwnerCanRead) {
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
        {"secret\n", 0620, false, nullptr},
        {"secret\n", 0602, false, nullptr},
    };
    for (const FileCase& c : cases) {
        // A new directory for each case, so neither a file nor its mode carries over from the case
        // before.
        TempDir dir;
        const std::string path = dir.write("password", c.content);
        // Set explicitly because the umask could have removed the very group or other bits that a
        // case is about.
        chmod(path.c_str(), c.mode);

        const PasswordResult result = PasswordSource_ReadFile(path);

        // The mode appears in decimal in a failure message: 0640 shows as 416.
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

// Each is refused at once with its reason: none is read, and a FIFO is never waited on.
TEST(PasswordSourceReadFile, RefusesWhatIsNotItsOwnersRegularFile) {
    TempDir dir;
    const std::string good = dir.write("good", "secret\n");
    ASSERT_EQ(chmod(good.c_str(), 0600), 0);
    const std::string link = dir.file("link");
    // The target would be accepted under its own name, so only the link itself can cause the
    // refusal.
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string foreign = dir.write("foreign", "secret\n");
    ASSERT_EQ(chmod(foreign.c_str(), 0600), 0);
    // As root the effective user is 0, so owner 12345 is neither the caller nor root and the
    // ownership check must refuse.
    const bool canGiveAway = geteuid() == 0 && chown(foreign.c_str(), 12345, 12345) == 0;

    struct Case {
        std::string path;
        const char* reason;
    };
    std::vector<Case> cases = {
        {dir.file("missing"), "cannot read the password file"},
        {dir.path(), "is not a regular file"},
        {"/dev/null", "is not a regular file"},
        {fifo, "is not a regular file"},
        {link, "is a symbolic link"},
    };
    // Only root can give a file to another user.
    if (canGiveAway) {
        cases.push_back({foreign, "belongs to another user"});
    }
    for (const Case& c : cases) {
        const PasswordResult result = PasswordSource_ReadFile(c.path);
        EXPECT_FALSE(result.ok) << c.path;
        EXPECT_TRUE(result.password.empty());
        EXPECT_NE(result.problem.find(c.reason), std::string::npos) << result.problem;
    }
    // The counterpart to the refusals: a plain file with mode 0600 in the same directory is
    // accepted.
    EXPECT_TRUE(PasswordSource_ReadFile(good).ok);
}

TEST(PasswordSourcePrompt, NeedsATerminal) {
    // The tests run with stdin that is not a terminal (CTest, or a pipe).
    if (isatty(0)) {
        // On a terminal the prompt would wait for someone to type.
        GTEST_SKIP() << "stdin is a terminal";
    }
    const PasswordResult result = PasswordSource_Prompt("Password: ");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.problem.find("--password-file"), std::string::npos);
}

}  // namespace
