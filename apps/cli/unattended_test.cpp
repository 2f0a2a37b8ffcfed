// Unattended operation at the command line: a log on a full disk, two watchers on one folder, a
// manual transfer beside a watch, and a watch whose backup fails. Every file is applied exactly
// once, and the transfer file or its backup is always there. The waits are for what the commands
// do, with generous deadlines.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"

namespace {

namespace fs = std::filesystem;
using cli_test::CommandResult;
using cli_test::Installation;
using cli_test::Occurrences;
using cli_test::WithoutResumeNotes;

constexpr auto kDeadline = std::chrono::seconds(60);

// A transfer file of `persons` adds, each followed by an update of a person who does not exist
// (rejected): `persons` entries in its log.
std::string FileOf(const std::string& prefix, int persons) {
    std::string text;
    for (int i = 1; i <= persons; ++i) {
        const std::string name = prefix + " " + std::to_string(i);
        text += "P,A," + name + ",,,A,A,Office,Staff,,,,\r\n";
        text += "P,U,Nobody " + name + ",&,&,&,&,&,&,&,&,&,&\r\n";
    }
    return text;
}

// Waits until `done` holds (true) or the deadline passes (false). While it waits, the transfer
// file or its backup must be there at every look.
bool WaitUntil(const Installation& install, const std::function<bool()>& done) {
    const std::string input = install.product("NewData.ZAL");
    const std::string backup = install.product("NewData.BAK");
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        EXPECT_TRUE(fs::exists(input) || fs::exists(backup)) << "the file and its backup are gone";
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Moves a new transfer file into place in one step, as a delivery should.
void Deliver(const Installation& install, const std::string& content) {
    const std::string incoming = install.product("incoming.tmp");
    cli_test::WriteFile(incoming, content);
    fs::rename(incoming, install.product("NewData.ZAL"));
}

// True once the file of `content` is backed up and no transfer file waits.
bool BackedUp(const Installation& install, const std::string& content) {
    return !fs::exists(install.product("NewData.ZAL")) &&
           ReadWholeFile(install.product("NewData.BAK")) == content;
}

// The contents of the archived backups, with how often each is there.
std::map<std::string, int> ArchivedBackups(const Installation& install) {
    std::map<std::string, int> found;
    const fs::path folder = install.product("archive");
    if (!fs::exists(folder)) {
        return found;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".BAK") {
            ++found[ReadWholeFile(entry.path().string())];
        }
    }
    return found;
}

// The log of one complete run of FileOf(prefix, persons).
std::string LogOf(const std::string& prefix, int persons) {
    std::string log;
    for (int i = 1; i <= persons; ++i) {
        const std::string name = "Nobody " + prefix + " " + std::to_string(i);
        log += "& <5338 " + std::to_string(2 * i) + "|" + name + "|<5351>>\r\n";
        log += "P,U," + name + ",&,&,&,&,&,&,&,&,&,&\r\n";
    }
    return log + "& <5332 " + std::to_string(2 * persons) + "|" + std::to_string(persons) +
           ">\r\n& <5344>\r\n";
}

// A log without the zero summaries that runs which found no transfer file appended to it, as
// an old log gets them.
std::string WithoutZeroSummaries(std::string log) {
    const std::string zero = "& <5332 0|0>\r\n& <5344>\r\n";
    while (log.size() >= zero.size() &&
           log.compare(log.size() - zero.size(), zero.size(), zero) == 0) {
        log.resize(log.size() - zero.size());
    }
    return log;
}

// The log and the archived logs, each as its run wrote it, with how often each is there.
std::map<std::string, int> Logs(const Installation& install) {
    std::map<std::string, int> found;
    ++found[WithoutZeroSummaries(ReadWholeFile(install.product("NewData.LOG")))];
    const fs::path folder = install.product("archive");
    if (fs::exists(folder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".LOG") {
                ++found[WithoutZeroSummaries(ReadWholeFile(entry.path().string()))];
            }
        }
    }
    return found;
}

// A group member's links in the product folder (2770, owned by nobody here): a link at the
// transfer file to a file outside, and a hard link at the log. Neither outside file is read,
// written or changed, and each refusal names its path.
TEST(Unattended, LinksThatAGroupMemberPlantedInTheProductFolderReachNothingOutside) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the folder and the links to other accounts";
    }
    constexpr uid_t kFolderOwner = 65534;
    constexpr uid_t kGroupMember = 65533;
    Installation install;
    const std::string folder = install.productDir();
    ASSERT_EQ(chown(folder.c_str(), kFolderOwner, kFolderOwner), 0);
    ASSERT_EQ(chmod(folder.c_str(), 02770), 0);
    cli_test::WriteFile(install.product("outside.txt"), "P,A,Secret,,P001,A,A,,,,,,\r\n");
    const std::string secret = install.product("../secret.ZAL");
    ASSERT_EQ(rename(install.product("outside.txt").c_str(), secret.c_str()), 0);
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);

    const std::string input = install.product("NewData.ZAL");
    ASSERT_EQ(symlink(secret.c_str(), input.c_str()), 0);
    ASSERT_EQ(lchown(input.c_str(), kGroupMember, kGroupMember), 0);
    const CommandResult linked = install.zal({"transfer", "--backup"});
    EXPECT_NE(linked.status, 0);
    EXPECT_NE(linked.err.find("<5465 " + input + ">"), std::string::npos) << linked.err;
    EXPECT_FALSE(fs::exists(install.product("NewData.LOG"))) << "nothing was copied out";
    EXPECT_TRUE(fs::is_symlink(input)) << "the link was not backed up";
    EXPECT_EQ(install.persons().find("Secret"), std::string::npos);
    ASSERT_EQ(unlink(input.c_str()), 0);

    // Without an archive the log would be emptied, rewritten and chmod'ed in place.
    cli_test::WriteFile(install.windowsDir() + "/ZAL.INI", install.zalIni() + "ArchiveKeep=0\r\n");
    cli_test::WriteFile(input, "P,A,Jones,,P002,A,A,,,,,,\r\n");
    const std::string outsideLog = install.product("../outside.LOG");
    cli_test::WriteFile(outsideLog, "keep me");
    ASSERT_EQ(chmod(outsideLog.c_str(), 0644), 0);
    ASSERT_EQ(link(outsideLog.c_str(), install.product("NewData.LOG").c_str()), 0);
    const CommandResult hard = install.zal({"transfer"});
    EXPECT_EQ(ReadWholeFile(outsideLog), "keep me");
    struct stat info {};
    ASSERT_EQ(stat(outsideLog.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(hard.status, 1);
    EXPECT_NE(hard.err.find("<5466 " + install.product("NewData.LOG") + ">"), std::string::npos)
        << hard.err;
    EXPECT_EQ(install.persons().find("Jones"), std::string::npos) << "nothing was applied";
    EXPECT_TRUE(fs::exists(input));
}

TEST(Unattended, TwoWatchersOnOneFolderApplyEachFileOnce) {
    Installation install(2);
    auto first = install.start({"watch", "--interval", "1"}, "first.err");
    auto second = install.start({"watch", "--interval", "1"}, "second.err");
    ASSERT_TRUE(first->readUntil("<5269>: "));
    ASSERT_TRUE(second->readUntil("<5269>: "));

    constexpr int kFiles = 6;
    constexpr int kPersons = 30;
    std::vector<std::string> files;
    std::map<std::string, int> expectedLogs;
    for (int k = 0; k < kFiles; ++k) {
        files.push_back(FileOf("Watched " + std::to_string(k), kPersons));
        ++expectedLogs[LogOf("Watched " + std::to_string(k), kPersons)];
        Deliver(install, files.back());
        ASSERT_TRUE(WaitUntil(install, [&] { return BackedUp(install, files.back()); }))
            << "file " << k << " was not backed up";
    }
    first->signal(SIGTERM);
    second->signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0);
    EXPECT_EQ(second->wait(), 0);

    // A watcher that found the file taken by the other writes nothing into the other's log:
    // each run's log is there once, whole.
    const std::string out = first->output() + second->output();
    const std::string err = install.scratchFile("first.err") + install.scratchFile("second.err");
    EXPECT_EQ(Occurrences(out, "<5332 60|30>"), static_cast<std::size_t>(kFiles)) << out;
    EXPECT_EQ(Logs(install), expectedLogs);
    EXPECT_EQ(Occurrences(err, "<5338 "), static_cast<std::size_t>(kFiles * kPersons))
        << "each rejected line once";
    EXPECT_EQ(Occurrences(err, "<5348>"), 0u) << "a file was applied twice";
    EXPECT_EQ(Occurrences(install.persons(), "\n"),
              static_cast<std::size_t>(kFiles * kPersons) + 1);
    // Each replaced backup went to the archive once: the backup that the run before made.
    std::map<std::string, int> expected;
    for (int k = 0; k + 1 < kFiles; ++k) {
        ++expected[files[k]];
    }
    EXPECT_EQ(ArchivedBackups(install), expected);
}

TEST(Unattended, AManualTransferBesideAWatchAppliesEachFileOnce) {
    Installation install(2);
    auto watch = install.start({"watch", "--interval", "1"}, "watch.err");
    ASSERT_TRUE(watch->readUntil("<5269>: "));

    constexpr int kFiles = 6;
    constexpr int kPersons = 30;
    std::size_t manualRuns = 0;
    std::map<std::string, int> expectedLogs;
    std::string manualErr;
    for (int k = 0; k < kFiles; ++k) {
        const std::string content = FileOf("Manual " + std::to_string(k), kPersons);
        ++expectedLogs[LogOf("Manual " + std::to_string(k), kPersons)];
        Deliver(install, content);
        // Whichever takes the file first applies it; the other finds it taken or gone.
        const CommandResult manual = install.zal({"transfer", "--backup"});
        EXPECT_TRUE(manual.status == 1 || manual.status == 2) << manual.err;
        if (manual.status == 2) {
            ++manualRuns;
        }
        manualErr += manual.err;
        ASSERT_TRUE(WaitUntil(install, [&] { return BackedUp(install, content); }))
            << "file " << k << " was not backed up";
    }
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);

    const std::string err = install.scratchFile("watch.err") + manualErr;
    EXPECT_EQ(Occurrences(watch->output(), "<5332 60|30>") + manualRuns,
              static_cast<std::size_t>(kFiles));
    EXPECT_EQ(Occurrences(err, "<5338 "), static_cast<std::size_t>(kFiles * kPersons))
        << "each rejected line once";
    EXPECT_EQ(Occurrences(err, "<5348>"), 0u) << "a file was applied twice";
    EXPECT_EQ(Occurrences(install.persons(), "\n"),
              static_cast<std::size_t>(kFiles * kPersons) + 1);
    EXPECT_EQ(Logs(install), expectedLogs);
}

// A directory in the backup's place cannot be removed, by root neither: the backup fails, the
// file stays, and the next poll skips it as applied before, saying so once.
TEST(Unattended, AWatchWhoseBackupFailsDoesNotApplyTheFileAgain) {
    Installation install(2);
    fs::create_directories(install.product("NewData.BAK/inside"));
    auto watch = install.start({"watch", "--interval", "1"}, "watch.err");
    ASSERT_TRUE(watch->readUntil("<5269>: "));
    const std::string content = FileOf("Kept", 3);
    Deliver(install, content);

    ASSERT_TRUE(watch->readUntil("<5332 6|3>")) << watch->output();
    const auto errors = [&] { return install.scratchFile("watch.err"); };
    ASSERT_TRUE(WaitUntil(install, [&] { return errors().find("<5452>") != std::string::npos; }))
        << errors();
    ASSERT_TRUE(WaitUntil(install, [&] { return errors().find("<5502 ") != std::string::npos; }))
        << "the second poll did not skip the file: " << errors();
    // Later polls find the same file and stay silent.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);

    EXPECT_EQ(Occurrences(watch->output(), "<5332 "), 1u) << watch->output();
    EXPECT_EQ(Occurrences(errors(), "<5502 "), 1u) << errors();
    EXPECT_EQ(Occurrences(errors(), "<5338 "), 3u) << errors();
    EXPECT_EQ(ReadWholeFile(install.product("NewData.ZAL")), content);
    EXPECT_EQ(Occurrences(install.persons(), "\n"), 4u);
}

}  // namespace
