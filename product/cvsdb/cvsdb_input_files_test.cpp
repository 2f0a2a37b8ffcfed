// cvsdb with FIFOs, devices and other files that are not regular at its inputs, run as the built
// binary: --password-file by the same rules as zal-cli, and CORVN.INI as every settings file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using namespace std::string_literals;

struct CommandRun {
    int status;
    std::string err;
};

// Runs `cvsdb --database DB init --password-file FILE` with stdin from /dev/null.
CommandRun InitWith(const TempDir& dir, const std::string& passwordFile) {
    const std::string command = "ZAL_WINDIR='" + dir.path() +
                                "' '" ZAL_CVSDB_COMMAND "' --database '" + dir.file("c.db") +
                                "' init --password-file '" + passwordFile +
                                "' </dev/null >/dev/null 2>'" + dir.file("err") + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.read("err")};
}

// Each is refused at once, naming the file, and no database is created: a FIFO is never waited
// on, a device never read, and a NUL byte never cuts the password short.
TEST(CvsdbInputFiles, InitRefusesWhatZalCliRefuses) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string withNul = dir.write("nul", "fir\0st\n"s);
    ASSERT_EQ(chmod(withNul.c_str(), 0600), 0);
    const std::string good = dir.write("good", "first\n");
    ASSERT_EQ(chmod(good.c_str(), 0600), 0);
    const std::string link = dir.file("link");
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);

    struct Case {
        std::string file;
        const char* reason;
    };
    std::vector<Case> cases = {
        {fifo, "is not a regular file"},       {"/dev/zero", "is not a regular file"},
        {dir.path(), "is not a regular file"}, {withNul, "NUL byte"},
        {link, "is a symbolic link"},
    };
    const std::string foreign = dir.write("foreign", "first\n");
    ASSERT_EQ(chmod(foreign.c_str(), 0600), 0);
    if (geteuid() == 0 && chown(foreign.c_str(), 12345, 12345) == 0) {
        cases.push_back({foreign, "belongs to another user"});
    }
    for (const Case& c : cases) {
        const CommandRun r = InitWith(dir, c.file);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_THAT(r.err, HasSubstr(c.file)) << c.file;
        EXPECT_THAT(r.err, HasSubstr(c.reason)) << c.file;
        EXPECT_FALSE(std::ifstream(dir.file("c.db")).good()) << c.file;
    }
    const CommandRun r = InitWith(dir, good);
    EXPECT_EQ(r.status, 0) << r.err;
}

// Without --database the database comes from CORVN.INI; one that is a FIFO is refused at once,
// naming it, rather than waited on or passed over for the default file.
TEST(CvsdbInputFiles, InitRefusesACorvnIniThatIsNoRegularFile) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("CORVN.INI").c_str(), 0600), 0);
    const std::string good = dir.write("good", "first\n");
    ASSERT_EQ(chmod(good.c_str(), 0600), 0);
    const std::string command = "ZAL_WINDIR='" + dir.path() +
                                "' '" ZAL_CVSDB_COMMAND "' init --password-file '" + good +
                                "' </dev/null >/dev/null 2>'" + dir.file("err") + "'";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_THAT(dir.read("err"), HasSubstr(dir.file("CORVN.INI") + ": a FIFO, not a regular file"));
    EXPECT_FALSE(std::ifstream(dir.file("corvane.db")).good());
}

}  // namespace
