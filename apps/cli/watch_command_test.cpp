// zal-cli watch: automatic mode without a display.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"

namespace {

using cli_test::Installation;
using cli_test::Occurrences;
using cli_test::TestData;
using cli_test::WriteFile;

TEST(Watch, TakesTheFileOnlyAfterItsWriterClosedItThenBacksItUp) {
    Installation install(2);
    const std::string input = install.product("NewData.ZAL");
    // The writer still has the file open while watch polls.
    const int writer = open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(writer, 0);
    const std::string content = ReadWholeFile(TestData("watch/NewData.ZAL"));
    ASSERT_EQ(write(writer, content.data(), content.size()), static_cast<ssize_t>(content.size()));

    auto zal = install.start({"watch", "--interval", "1"}, "watch.err");
    ASSERT_TRUE(zal->readUntil("<5269>: ")) << install.scratchFile("watch.err");
    // Several polls pass while the file is held open: it must stay untouched.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_TRUE(std::filesystem::exists(input));
    EXPECT_FALSE(std::filesystem::exists(install.product("NewData.LOG")));
    EXPECT_FALSE(std::filesystem::exists(install.product("NewData.BAK")));

    close(writer);
    ASSERT_TRUE(zal->readUntil("<5332 2|1>\n")) << zal->output();
    EXPECT_FALSE(std::filesystem::exists(input));
    EXPECT_EQ(ReadWholeFile(install.product("NewData.BAK")), content);
    EXPECT_EQ(ReadWholeFile(install.product("NewData.LOG")),
              ReadWholeFile(TestData("watch/expected.log")));

    zal->signal(SIGTERM);
    EXPECT_EQ(zal->wait(), 0);
    EXPECT_EQ(install.masked(zal->output()), ReadWholeFile(TestData("watch/expected.out")));
    EXPECT_EQ(install.scratchFile("watch.err"), "<5338 2|Not There|<5351>>\n");
    EXPECT_NE(install.persons().find("Watched Person"), std::string::npos);
}

// A file closed after writing, or moved in under the transfer file's name, is taken at once: the
// interval (a minute here) is only the fallback. The bound of the wait is generous; what counts
// is that the file was processed at all before the first poll.
TEST(Watch, TakesAClosedOrMovedInFileWithoutWaitingForTheInterval) {
    const struct {
        const char* name;
        std::function<void(const Installation&, const std::string& content)> deliver;
    } cases[] = {
        {"written and closed in place",
         [](const Installation& install, const std::string& content) {
             WriteFile(install.product("NewData.ZAL"), content);
         }},
        {"written elsewhere and moved in",
         [](const Installation& install, const std::string& content) {
             WriteFile(install.product("NewData.tmp"), content);
             std::filesystem::rename(install.product("NewData.tmp"),
                                     install.product("NewData.ZAL"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation install(2);
        auto zal = install.start({"watch", "--interval", "60"}, "watch.err");
        ASSERT_TRUE(zal->readUntil("<5269>: ")) << install.scratchFile("watch.err");
        const std::string content = ReadWholeFile(TestData("watch/NewData.ZAL"));
        c.deliver(install, content);
        EXPECT_TRUE(zal->readUntil("NewData.ZAL: <5332 2|1>\n", std::chrono::seconds(20)))
            << zal->output();
        EXPECT_EQ(ReadWholeFile(install.product("NewData.BAK")), content);
        zal->signal(SIGTERM);
        EXPECT_EQ(zal->wait(), 0);
    }
}

// The transfer file belongs to another account and zal-cli runs without CAP_LEASE, so it can tell
// neither by a lease nor by a complete look at the open files whether that account still writes
// it. A single transfer refuses it with the reason; watch says why once and takes it when it has
// stayed unchanged for an interval.
TEST(Watch, AFileOfAnotherAccountIsTakenOnlyOnceItStayedUnchanged) {
    constexpr uid_t kWatcher = 65533;
    constexpr uid_t kWriter = 65534;
    Installation install(2);
    if (!install.runAs(kWatcher)) {
        GTEST_SKIP() << "running zal-cli under a second account needs root and setpriv";
    }
    const std::string input = install.product("NewData.ZAL");
    const std::string content = ReadWholeFile(TestData("watch/NewData.ZAL"));
    WriteFile(input, content);
    ASSERT_EQ(chown(input.c_str(), kWriter, kWriter), 0);
    const std::string reason = "<5520 " + input + "|<5521>|";  // no lease: not the owner

    const cli_test::CommandResult once = install.zal({"transfer"});
    EXPECT_EQ(once.status, 1);
    EXPECT_NE(once.err.find(reason), std::string::npos) << once.err;
    EXPECT_NE(once.err.find("> <5527>"), std::string::npos) << "a single transfer does not wait";
    EXPECT_NE(once.err.find("<5385>: <5458>"), std::string::npos) << "refused as a busy file";
    EXPECT_EQ(ReadWholeFile(input), content);
    EXPECT_FALSE(std::filesystem::exists(install.product("NewData.LOG")));

    auto zal = install.start({"watch", "--interval", "1"}, "watch.err");
    ASSERT_TRUE(zal->readUntil("NewData.ZAL: <5332 2|1>\n", std::chrono::seconds(20)))
        << zal->output() << install.scratchFile("watch.err");
    EXPECT_EQ(ReadWholeFile(install.product("NewData.BAK")), content);
    zal->signal(SIGTERM);
    EXPECT_EQ(zal->wait(), 0);
    const std::string err = install.scratchFile("watch.err");
    const std::size_t said = err.find(reason);
    ASSERT_NE(said, std::string::npos) << err;
    EXPECT_EQ(err.find(reason, said + 1), std::string::npos) << "said once, not at every look";
    EXPECT_NE(err.find("> <5526 <5528 1>>"), std::string::npos) << err;
}

TEST(Watch, ReadsTheSettingsAtEveryPoll) {
    Installation install(2);
    auto zal = install.start({"watch", "--interval", "1"}, "watch.err");
    ASSERT_TRUE(zal->readUntil("<5269>: "));
    // The Input setting changes while watch runs; the next poll looks for the new name.
    install.writeZalIni(2, "ZAL_TEST.DLL", "Later.ZAL");
    std::filesystem::copy_file(TestData("watch/NewData.ZAL"), install.product("Later.ZAL"));

    ASSERT_TRUE(zal->readUntil("Later.ZAL: <5332 2|1>\n")) << zal->output();
    EXPECT_TRUE(std::filesystem::exists(install.product("Later.BAK")));
    zal->signal(SIGTERM);
    EXPECT_EQ(zal->wait(), 0);
}

// Mode set to manual by hand while watch runs: the file is left for the operator until the mode
// is automatic again.
TEST(Watch, LeavesTheFileWhileTheModeIsManual) {
    Installation install(2);
    auto zal = install.start({"watch", "--interval", "1"}, "watch.err");
    ASSERT_TRUE(zal->readUntil("<5269>: "));
    install.writeZalIni(1, "ZAL_TEST.DLL", "NewData.ZAL");
    std::filesystem::copy_file(TestData("watch/NewData.ZAL"), install.product("NewData.ZAL"));

    ASSERT_TRUE(zal->readUntil("NewData.ZAL: <5268>\n")) << zal->output();
    EXPECT_TRUE(std::filesystem::exists(install.product("NewData.ZAL")));
    EXPECT_FALSE(std::filesystem::exists(install.product("NewData.LOG")));

    install.writeZalIni(2, "ZAL_TEST.DLL", "NewData.ZAL");
    ASSERT_TRUE(zal->readUntil("NewData.ZAL: <5332 2|1>\n")) << zal->output();
    EXPECT_TRUE(std::filesystem::exists(install.product("NewData.BAK")));
    zal->signal(SIGTERM);
    EXPECT_EQ(zal->wait(), 0);
}

// Reads the file until it holds `text`, or a minute passes.
bool FileHolds(const std::string& path, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadWholeFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A file over MaxDeletes stays where it is, untouched, poll after poll, and is told once on
// stderr; once the limit allows it, the next poll applies it.
TEST(Watch, HoldsAFileOverTheDeleteLimitAndSaysItOnce) {
    Installation install(2);
    cli_test::WriteFile(
        install.product("NewData.ZAL"),
        "P,A,Anna,,PC1,A,A,Office,Staff,,,,\r\nP,A,Bert,,PC2,A,A,Office,Staff,,,,\r\n");
    ASSERT_EQ(install.zal({"transfer"}).status, 0);
    const std::string deletes = "P,D,Anna,,,,,,,,,,\r\nP,D,Bert,,,,,,,,,,\r\n";
    cli_test::WriteFile(install.product("NewData.ZAL"), deletes);
    cli_test::WriteFile(install.product("NewData.LOG"), "& old run\r\n");
    const std::string settings = install.zalIni();
    cli_test::WriteFile(install.windowsDir() + "/ZAL.INI", settings + "MaxDeletes=1\r\n");
    const std::string held =
        install.product("NewData.ZAL") + ": <5340 2|1|ZAL.INI [ZAL] MaxDeletes>\n";

    auto zal = install.start({"watch", "--interval", "1"}, "watch.err");
    const std::string errors = install.root() + "/scratch/watch.err";
    ASSERT_TRUE(FileHolds(errors, held)) << ReadWholeFile(errors);
    // Further polls find the same file held.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(ReadWholeFile(install.product("NewData.ZAL")), deletes);
    EXPECT_EQ(ReadWholeFile(install.product("NewData.LOG")), "& old run\r\n");
    EXPECT_FALSE(std::filesystem::exists(install.product("NewData.BAK")));
    EXPECT_NE(install.persons().find("Anna"), std::string::npos);

    cli_test::WriteFile(install.windowsDir() + "/ZAL.INI", settings + "MaxDeletes=2\r\n");
    ASSERT_TRUE(zal->readUntil("NewData.ZAL: <5332 2|0>\n")) << zal->output();
    zal->signal(SIGTERM);
    EXPECT_EQ(zal->wait(), 0);
    EXPECT_EQ(Occurrences(ReadWholeFile(errors), held), 1u) << ReadWholeFile(errors);
    EXPECT_EQ(install.persons().find("Anna"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(install.product("NewData.BAK")), deletes);
    // The old log went to the archive, and the watch says where.
    EXPECT_NE(
        install.masked(zal->output()).find("NewData.ZAL: <5339 <DIR>/product/archive/NewData-"),
        std::string::npos)
        << zal->output();
}

TEST(Watch, RefusesToStartOutsideAutomaticMode) {
    for (const int mode : {0, 1, 3}) {
        Installation install(mode);
        const cli_test::CommandResult result = install.zal({"watch", "--interval", "1"});
        EXPECT_EQ(result.status, 1) << "mode " << mode;
        const std::string shown = mode == 0 ? "<5533>" : std::to_string(mode);
        EXPECT_NE(result.err.find("zal-cli: <5532 " + shown + ">\n"), std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
