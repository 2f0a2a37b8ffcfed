#include "platform/password_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

using namespace std::string_literals;

// The first line is the password; a NUL byte in it would cut it short, so it is refused, while
// one after the first line is no part of the password.
TEST(PasswordFileRead, TakesTheWholeFirstLineOrRefusesIt) {
    const struct {
        std::string content;
        bool ok;
        std::string password;  // when ok
    } cases[] = {
        {"secret\n", true, "secret"},
        {"secret\rsecond\n", true, "secret"},
        {"secret\r\n", true, "secret"},
        {"\xE2\x82\xAC-utf-8\n", true, "\xE2\x82\xAC-utf-8"},
        {"secret\n\0after"s, true, "secret"},
        {"sec\0ret\n"s, false, ""},
        {"\0secret\n"s, false, ""},
        {"secret\0"s, false, ""},
        {"\0"s, false, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.write("password", c.content);
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);

        const PasswordResult result = PasswordFile_Read(path);

        SCOPED_TRACE(testing::PrintToString(c.content));
        EXPECT_EQ(result.ok, c.ok) << result.problem;
        EXPECT_EQ(result.password, c.password);
        if (!c.ok) {
            EXPECT_NE(result.problem.find("NUL byte"), std::string::npos) << result.problem;
            EXPECT_NE(result.problem.find(path), std::string::npos) << result.problem;
        }
    }
}

// A device that never ends and a FIFO without a writer are refused at once, never read or waited
// on; a directory and a device are no regular files either.
TEST(PasswordFileRead, RefusesNonRegularFilesWithoutReadingThem) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, "/dev/zero"s, "/dev/null"s, dir.path()}) {
        const PasswordResult result = PasswordFile_Read(path);
        EXPECT_FALSE(result.ok) << path;
        EXPECT_TRUE(result.password.empty());
        EXPECT_NE(result.problem.find(path + " is not a regular file"), std::string::npos)
            << result.problem;
    }
}

TEST(PasswordFileRead, RefusesAFileOfAnotherUserEvenWithMode0600) {
    TempDir dir;
    const std::string foreign = dir.write("foreign", "secret\n");
    ASSERT_EQ(chmod(foreign.c_str(), 0600), 0);
    // Only root can give a file to another user.
    if (geteuid() != 0 || chown(foreign.c_str(), 12345, 12345) != 0) {
        GTEST_SKIP() << "cannot give a file to another user";
    }
    const PasswordResult result = PasswordFile_Read(foreign);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.problem.find("belongs to another user"), std::string::npos) << result.problem;
}

TEST(PasswordFileWipe, LeavesTheStringEmpty) {
    std::string password = "secret";
    PasswordFile_Wipe(password);
    EXPECT_TRUE(password.empty());
}

}  // namespace
