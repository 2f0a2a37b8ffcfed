#include "platform/identity_rename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/other_account.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void Append(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileIdentity, SameFileAndUnchangedSinceTellReplacementAndRewriteApart) {
    TempDir dir;
    const std::string path = dir.write("in.ZAL", "P;A\r\n");
    FileIdentity stamp;
    ASSERT_TRUE(File_Identify(path, stamp));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileIdentity held;
    ASSERT_TRUE(File_IdentifyOpen(fd, held));
    EXPECT_EQ(held, stamp);
    EXPECT_TRUE(held.unchangedSince(stamp));

    // Grown in place: the same file, not unchanged.
    Append(path, "P;B\r\n");
    ASSERT_TRUE(File_IdentifyOpen(fd, held));
    EXPECT_TRUE(held.sameFile(stamp));
    EXPECT_FALSE(held.unchangedSince(stamp));
    EXPECT_FALSE(held.contentUnchangedSince(stamp));

    // A change time other than the stamped one alone makes it changed, size and modification
    // time alone do not.
    FileIdentity olderChange = held;
    olderChange.changedNanoseconds ^= 1;
    EXPECT_FALSE(held.unchangedSince(olderChange));
    EXPECT_TRUE(held.contentUnchangedSince(olderChange));

    // Replaced by another file under the name: another file, the open one stays itself.
    const std::string other = dir.write("incoming.tmp", "P;A\r\n");
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    FileIdentity atName;
    ASSERT_TRUE(File_Identify(path, atName));
    EXPECT_FALSE(atName.sameFile(held));
    FileIdentity stillHeld;
    ASSERT_TRUE(File_IdentifyOpen(fd, stillHeld));
    EXPECT_TRUE(stillHeld.sameFile(held));
    close(fd);

    EXPECT_FALSE(File_IdentifyOpen(-1, held));
}

// Every outcome that a file system state before the move leads to, with the file held open as
// a run holds its transfer file.
TEST(IdentityRename, MovesOnlyTheHeldUnchangedFile) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> after;  // what happens between the stamp and the move
        IdentityMove outcome;
        const char* atFrom;  // content left at the name; nullptr: nothing
        const char* atTo;    // content at the backup name; nullptr: nothing
    };
    const std::string original = "P;ORIGINAL\r\n";
    const Case cases[] = {
        {"untouched", [](const TempDir&) {}, IdentityMove::Moved, nullptr, "P;ORIGINAL\r\n"},
        {"new delivery renamed onto the name",
         [](const TempDir& d) {
             const std::string incoming = d.write("incoming.tmp", "P;NEW\r\n");
             std::rename(incoming.c_str(), d.file("NewData.ZAL").c_str());
         },
         IdentityMove::AnotherFile, "P;NEW\r\n", nullptr},
        {"rewritten in place, same inode",
         [](const TempDir& d) { d.write("NewData.ZAL", "P;REWRITTEN-LONGER\r\n"); },
         IdentityMove::Changed, "P;REWRITTEN-LONGER\r\n", nullptr},
        {"appended to", [](const TempDir& d) { Append(d.file("NewData.ZAL"), "P;MORE\r\n"); },
         IdentityMove::Changed, "P;ORIGINAL\r\nP;MORE\r\n", nullptr},
        {"backup name taken", [](const TempDir& d) { d.write("NewData.BAK", "P;OLD BACKUP\r\n"); },
         IdentityMove::TargetTaken, "P;ORIGINAL\r\n", "P;OLD BACKUP\r\n"},
        {"name gone", [](const TempDir& d) { fs::remove(d.file("NewData.ZAL")); },
         IdentityMove::Missing, nullptr, nullptr},
        {"moved away and linked back as a symbolic link",
         [](const TempDir& d) {
             fs::rename(d.file("NewData.ZAL"), d.file("elsewhere.ZAL"));
             fs::create_symlink(d.file("elsewhere.ZAL"), d.file("NewData.ZAL"));
         },
         IdentityMove::AnotherFile, "P;ORIGINAL\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string from = dir.write("NewData.ZAL", original);
        const std::string to = dir.file("NewData.BAK");
        const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        FileIdentity stamp;
        ASSERT_TRUE(File_IdentifyOpen(fd, stamp));

        c.after(dir);
        const IdentityMoveResult result = File_MoveOpenFile(fd, from, to, stamp);
        EXPECT_EQ(IdentityMove_Name(result.outcome), std::string(IdentityMove_Name(c.outcome)));
        EXPECT_TRUE(result.displacedTo.empty());

        bool present = false;
        const std::string atFrom = ReadWholeFile(from, &present);
        EXPECT_EQ(present, c.atFrom != nullptr);
        if (c.atFrom != nullptr) {
            EXPECT_EQ(atFrom, c.atFrom);
        }
        const std::string atTo = ReadWholeFile(to, &present);
        EXPECT_EQ(present, c.atTo != nullptr);
        if (c.atTo != nullptr) {
            EXPECT_EQ(atTo, c.atTo);
        }
        if (result.outcome == IdentityMove::Moved) {
            FileIdentity moved;
            ASSERT_TRUE(File_Identify(to, moved));
            EXPECT_TRUE(moved.sameFile(stamp));
            struct stat info {};
            ASSERT_EQ(stat(to.c_str(), &info), 0);
            EXPECT_EQ(info.st_nlink, 1u);  // no second name is left behind
        }
        // No hidden name is left in the folder, whatever the outcome.
        for (const std::string& name : Names(dir)) {
            EXPECT_EQ(name.find(".zal-moving-"), std::string::npos) << name;
        }
        close(fd);
    }
}

// Acts on the file system right before the steps it waits for, once each: another program that
// is quicker than the move at exactly that point.
class ActBefore : public MoveObserver {
  public:
    std::vector<std::pair<MoveStep, std::function<void()>>> acts;
    void before(MoveStep step) override {
        for (auto& [when, act] : acts) {
            if (when == step && act) {
                std::function<void()> once = std::move(act);
                act = nullptr;
                once();
            }
        }
    }
};

// What another program does between two steps of the move, and what each leaves: never a file
// lost, never another file under the backup name, never a second name left behind.
TEST(IdentityRename, AFileThatTakesTheNameWhileTheMoveRunsKeepsIt) {
    struct Act {
        MoveStep step;
        std::function<void(const TempDir&)> act;
    };
    struct Case {
        const char* name;
        std::vector<Act> acts;
        IdentityMove outcome;
        const char* atFrom;  // nullptr: nothing
        const char* atTo;
        bool displaced;  // a file was left under a hidden name, with the path told
    };
    const auto deliver = [](const char* content) {
        return [content](const TempDir& d) {
            const std::string incoming = d.write("incoming.tmp", content);
            ASSERT_EQ(std::rename(incoming.c_str(), d.file("NewData.ZAL").c_str()), 0);
        };
    };
    const Case cases[] = {
        {"a new delivery before the link",
         {{MoveStep::Link, deliver("P;NEW\r\n")}},
         IdentityMove::AnotherFile,
         "P;NEW\r\n",
         nullptr,
         false},
        {"the file moved away before the link",
         {{MoveStep::Link,
           [](const TempDir& d) { fs::rename(d.file("NewData.ZAL"), d.file("away.ZAL")); }}},
         IdentityMove::Missing,
         nullptr,
         nullptr,
         false},
        {"a new delivery after the link",
         {{MoveStep::TakeAside, deliver("P;NEW\r\n")}},
         IdentityMove::Moved,
         "P;NEW\r\n",
         "P;ORIGINAL\r\n",
         false},
        {"the name taken away after the link",
         {{MoveStep::TakeAside, [](const TempDir& d) { fs::remove(d.file("NewData.ZAL")); }}},
         IdentityMove::Moved,
         nullptr,
         "P;ORIGINAL\r\n",
         false},
        {"appended to after the link",
         {{MoveStep::TakeAside,
           [](const TempDir& d) { Append(d.file("NewData.ZAL"), "P;MORE\r\n"); }}},
         IdentityMove::ChangedInMove,
         nullptr,
         "P;ORIGINAL\r\nP;MORE\r\n",
         false},
        {"a new delivery after the link, and a third while it is aside",
         {{MoveStep::TakeAside, deliver("P;NEW\r\n")}, {MoveStep::PutBack, deliver("P;THIRD\r\n")}},
         IdentityMove::Moved,
         "P;THIRD\r\n",
         "P;ORIGINAL\r\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string from = dir.write("NewData.ZAL", "P;ORIGINAL\r\n");
        const std::string to = dir.file("NewData.BAK");
        FileIdentity stamp;
        ASSERT_TRUE(File_Identify(from, stamp));
        ActBefore observer;
        for (const Act& act : c.acts) {
            observer.acts.emplace_back(act.step, [&dir, &act] { act.act(dir); });
        }

        const IdentityMoveResult result = File_MoveIfIdentity(from, to, stamp, &observer);
        EXPECT_EQ(IdentityMove_Name(result.outcome), std::string(IdentityMove_Name(c.outcome)));
        bool present = false;
        const std::string atFrom = ReadWholeFile(from, &present);
        EXPECT_EQ(present, c.atFrom != nullptr);
        if (c.atFrom != nullptr) {
            EXPECT_EQ(atFrom, c.atFrom);
        }
        const std::string atTo = ReadWholeFile(to, &present);
        EXPECT_EQ(present, c.atTo != nullptr);
        if (c.atTo != nullptr) {
            EXPECT_EQ(atTo, c.atTo);
            struct stat info {};
            ASSERT_EQ(stat(to.c_str(), &info), 0);
            EXPECT_EQ(info.st_nlink, 1u);
        }
        EXPECT_EQ(!result.displacedTo.empty(), c.displaced);
        if (c.displaced) {
            EXPECT_EQ(ReadWholeFile(result.displacedTo), "P;NEW\r\n");
        }
        for (const std::string& name : Names(dir)) {
            if (!c.displaced) {
                EXPECT_EQ(name.find(".zal-moving-"), std::string::npos) << name;
            }
            EXPECT_NE(name, "incoming.tmp");
        }
    }
}

// A change of the file's inode alone (owner, mode, a restore of size and time) moves the change
// time, which the stamp records: such a file is not moved as the one that was read.
TEST(IdentityRename, AChangeTimeOtherThanTheStampedOneRefusesTheMove) {
    TempDir dir;
    const std::string from = dir.write("NewData.ZAL", "P;A\r\n");
    const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileIdentity stamp;
    ASSERT_TRUE(File_IdentifyOpen(fd, stamp));
    FileIdentity earlier = stamp;
    earlier.changedSeconds -= 1;
    EXPECT_EQ(File_MoveOpenFile(fd, from, dir.file("NewData.BAK"), earlier).outcome,
              IdentityMove::Changed);
    EXPECT_EQ(File_MoveIfIdentity(from, dir.file("NewData.BAK"), earlier).outcome,
              IdentityMove::Changed);
    EXPECT_TRUE(fs::exists(from));
    EXPECT_FALSE(fs::exists(dir.file("NewData.BAK")));
    close(fd);
}

// The archive of an old backup has no open file, only the identity recorded of it.
TEST(IdentityRename, MovesARecordedFileIntoAnotherFolder) {
    TempDir dir;
    fs::create_directory(dir.file("archive"));
    const std::string from = dir.write("NewData.BAK", "P;OLD\r\n");
    const std::string to = dir.file("archive/NewData.BAK");
    FileIdentity recorded;
    ASSERT_TRUE(File_Identify(from, recorded));

    // Another file renamed onto the name is not the recorded one and stays.
    const std::string newer = dir.write("incoming.tmp", "P;NEWER\r\n");
    fs::rename(newer, from);
    EXPECT_EQ(File_MoveIfIdentity(from, to, recorded).outcome, IdentityMove::AnotherFile);
    EXPECT_EQ(dir.read("NewData.BAK"), "P;NEWER\r\n");
    EXPECT_FALSE(fs::exists(to));

    // The recorded one is moved.
    FileIdentity newerRecorded;
    ASSERT_TRUE(File_Identify(from, newerRecorded));
    EXPECT_EQ(File_MoveIfIdentity(from, to, newerRecorded).outcome, IdentityMove::Moved);
    EXPECT_EQ(dir.read("archive/NewData.BAK"), "P;NEWER\r\n");
    EXPECT_FALSE(fs::exists(from));
    dir.write("NewData.BAK", "P;NEWER\r\n");

    // A folder that is not there is the system's refusal, with its reason; nothing moves.
    FileIdentity lastOne;
    ASSERT_TRUE(File_Identify(from, lastOne));
    const IdentityMoveResult missingFolder =
        File_MoveIfIdentity(from, dir.file("no-such-folder/NewData.BAK"), lastOne);
    EXPECT_EQ(missingFolder.outcome, IdentityMove::Failed);
    EXPECT_EQ(missingFolder.error, ENOENT);
    EXPECT_EQ(dir.read("NewData.BAK"), "P;NEWER\r\n");
}

TEST(IdentityRename, AnOpenFileThatIsNotTheStampedOneIsNotMoved) {
    TempDir dir;
    const std::string from = dir.write("NewData.ZAL", "P;A\r\n");
    const std::string other = dir.write("other.ZAL", "P;B\r\n");
    FileIdentity stamp;
    ASSERT_TRUE(File_Identify(from, stamp));
    const int fd = open(other.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(File_MoveOpenFile(fd, from, dir.file("NewData.BAK"), stamp).outcome,
              IdentityMove::AnotherFile);
    EXPECT_TRUE(fs::exists(from));
    close(fd);
    EXPECT_EQ(File_MoveOpenFile(-1, from, dir.file("NewData.BAK"), stamp).outcome,
              IdentityMove::Failed);
}

// A service that may not give another account's file a second name (protected_hardlinks) moves
// it by renaming, checked the same way.
TEST(IdentityRename, MovesAFileThatMayNotBeLinkedByRenamingIt) {
    if (const std::string why = OtherAccount_Unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    if (ReadWholeFile("/proc/sys/fs/protected_hardlinks").substr(0, 1) != "1") {
        GTEST_SKIP() << "hard links to other accounts' files are not restricted here";
    }
    TempDir dir;
    ASSERT_TRUE(OtherAccount_Give(dir.path(), kCheckerAccount));
    const std::string from = dir.write("NewData.ZAL", "P;A\r\n");
    ASSERT_TRUE(OtherAccount_Give(from, kWriterAccount));
    ASSERT_EQ(chmod(from.c_str(), 0644), 0);
    dir.write("Taken.BAK", "P;OLD\r\n");
    FileIdentity stamp;
    ASSERT_TRUE(File_Identify(from, stamp));

    const std::optional<std::string> outcomes = OtherAccount_Run(kCheckerAccount, [&] {
        const bool linkRefused =
            link(from.c_str(), dir.file("probe").c_str()) != 0 && errno == EPERM;
        const IdentityMove taken = File_MoveIfIdentity(from, dir.file("Taken.BAK"), stamp).outcome;
        const IdentityMove free = File_MoveIfIdentity(from, dir.file("NewData.BAK"), stamp).outcome;
        return std::to_string(linkRefused) + " " + IdentityMove_Name(taken) + ", " +
               IdentityMove_Name(free);
    });
    if (!outcomes) {
        GTEST_SKIP() << "a child may not take on uid " << kCheckerAccount << " here";
    }
    EXPECT_EQ(*outcomes, "1 target taken, moved");
    EXPECT_EQ(dir.read("NewData.BAK"), "P;A\r\n");
    EXPECT_EQ(dir.read("Taken.BAK"), "P;OLD\r\n");
    EXPECT_FALSE(fs::exists(from));
}

}  // namespace
