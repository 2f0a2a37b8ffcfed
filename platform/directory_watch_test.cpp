/*
 * Drives DirectoryWatch with real file operations in temporary folders and checks which of them
 * consume() reports. The fixture follows NewData.ZAL in dir before each test, or skips the test
 * without inotify. Acting and reading the queue happen in one thread, so no test depends on
 * timing.
 */
#include "platform/directory_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

class DirectoryWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!watch.available()) {
            GTEST_SKIP() << "no inotify here: " << watch.failure();
        }
        // The file does not exist yet; its folder is enough, because the watch is on the folder.
        ASSERT_TRUE(watch.follow(dir.file("NewData.ZAL"))) << watch.failure();
    }

    TempDir dir;
    TempDir elsewhere;
    DirectoryWatch watch;
};

// act runs between two calls of consume(), and wakes is what the second one must return.
struct FolderEventCase {
    const char* name;
    std::function<void(const TempDir& dir, const TempDir& elsewhere)> act;
    bool wakes;
};

const FolderEventCase kFolderEvents[] = {
    {"written and closed", [](const TempDir& d, const TempDir&) { d.write("NewData.ZAL", "x"); },
     true},
    {"renamed to the name in the folder",
     [](const TempDir& d, const TempDir&) {
         // The write closes a file of another name, so only the rename can wake the watch.
         std::filesystem::rename(d.write("NewData.tmp", "x"), d.file("NewData.ZAL"));
     },
     true},
    {"moved in from another folder",
     [](const TempDir& d, const TempDir& e) {
         std::filesystem::rename(e.write("NewData.ZAL", "x"), d.file("NewData.ZAL"));
     },
     true},
    {"another file written", [](const TempDir& d, const TempDir&) { d.write("NewData.LOG", "x"); },
     false},
    {"only read",
     [](const TempDir& d, const TempDir&) {
         // Closing a descriptor opened for reading raises IN_CLOSE_NOWRITE, which is not among the
         // watched events.
         const int fd = open(d.file("NewData.ZAL").c_str(), O_RDONLY | O_CLOEXEC);
         close(fd);
     },
     false},
    {"renamed away",
     [](const TempDir& d, const TempDir&) {
         // This does queue an IN_MOVED_TO, but under the name NewData.BAK.
         std::filesystem::rename(d.file("NewData.ZAL"), d.file("NewData.BAK"));
     },
     false},
    {"written in the file's name in another folder",
     [](const TempDir&, const TempDir& e) { e.write("NewData.ZAL", "x"); }, false},
};

// The kernel queues an event within the call that causes it, so consume() right after the act
// sees all of it.
TEST_F(DirectoryWatchTest, WakesOnlyForTheFileClosedAfterWritingOrMovedIn) {
    for (const FolderEventCase& c : kFolderEvents) {
        SCOPED_TRACE(c.name);
        // Each case starts with NewData.ZAL present in dir, and with no backup and no copy in the
        // other folder, whatever the case before left behind.
        std::filesystem::remove(dir.file("NewData.BAK"));
        if (!std::filesystem::exists(dir.file("NewData.ZAL"))) {
            dir.write("NewData.ZAL", "x");
        }
        std::filesystem::remove(elsewhere.file("NewData.ZAL"));
        // Drops the events of the preparation; writing NewData.ZAL above would itself count as a
        // wake.
        watch.consume();
        c.act(dir, elsewhere);
        EXPECT_EQ(watch.consume(), c.wakes);
        EXPECT_FALSE(watch.consume()) << "every event was read";
    }
}

TEST_F(DirectoryWatchTest, TheDescriptorIsReadableWhileEventsArePending) {
    EXPECT_FALSE(watch.waitFor(std::chrono::milliseconds(0)));
    dir.write("NewData.ZAL", "x");
    // The event is queued already, so the 20 seconds are only an upper limit.
    EXPECT_TRUE(watch.waitFor(std::chrono::seconds(20)));
    EXPECT_TRUE(watch.consume());
    EXPECT_FALSE(watch.waitFor(std::chrono::milliseconds(0)));
}

TEST_F(DirectoryWatchTest, FollowsTheFileToAnotherFolderAndGivesUpAMissingOne) {
    ASSERT_TRUE(watch.follow(elsewhere.file("Other.ZAL")));
    EXPECT_EQ(watch.folder(), elsewhere.path());
    dir.write("NewData.ZAL", "x");
    EXPECT_FALSE(watch.consume()) << "the folder before is no longer watched";
    elsewhere.write("Other.ZAL", "x");
    EXPECT_TRUE(watch.consume());

    // The old watch is removed before the new one is tried, so a failure leaves none, while
    // folder() still names the folder asked for.
    EXPECT_FALSE(watch.follow(dir.file("missing/NewData.ZAL")));
    EXPECT_EQ(watch.folder(), dir.file("missing"));
    EXPECT_NE(watch.failure().find("inotify_add_watch"), std::string::npos) << watch.failure();
    elsewhere.write("Other.ZAL", "y");
    EXPECT_FALSE(watch.consume()) << "idle after a failure";

    std::filesystem::create_directory(dir.file("missing"));
    // The same path is tried afresh, since the failed attempt left folder_ empty.
    ASSERT_TRUE(watch.follow(dir.file("missing/NewData.ZAL")));
    dir.write("missing/NewData.ZAL", "x");
    EXPECT_TRUE(watch.consume());
}

// A watched folder that is removed and made again is watched again at the next follow().
TEST_F(DirectoryWatchTest, AFolderMadeAgainIsWatchedAgain) {
    const std::string folder = dir.file("drop");
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(watch.follow(folder + "/NewData.ZAL"));
    std::filesystem::remove(folder);
    // This call has to read the IN_IGNORED event. Until then follow() would find the same folder
    // text and keep the dead watch.
    EXPECT_FALSE(watch.consume());
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(watch.follow(folder + "/NewData.ZAL"));
    dir.write("drop/NewData.ZAL", "x");
    EXPECT_TRUE(watch.consume());
}

}  // namespace
