/*
 * Drives InputPickup through a series of looks without real waiting: the tests move the clock by
 * hand and set whether the file counts as free, busy or unverified. The files themselves are real,
 * so their stamps change as they would in use. Because the pickup remembers what it saw, each test
 * is a sequence in which a look may matter for its effect on later looks. The last test checks the
 * texts alone and needs no file.
 */
#include "engine/input_pickup.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"

namespace {

using std::chrono::seconds;

constexpr seconds kInterval(30);

// The pickup with a clock that moves only when the test says so, and a check that sees the real
// file but reports its holders as the test sets them.
class InputPickupTest : public ::testing::Test {
  protected:
    PickupDecision look() { return pickup.look(path.c_str()); }
    void write(const std::string& bytes) { dir.write("NewData.ZAL", bytes); }

    TempDir dir;
    std::string path = dir.file("NewData.ZAL");
    // Only differences between two readings count, so it does not matter where the clock starts.
    std::chrono::steady_clock::time_point now;
    InputState holders = InputState::Unverified;
    // Both functions read members through `this`, so `now` and `holders` can be changed between
    // looks and take effect at the next one.
    InputPickup pickup{kInterval, [this] { return now; },
                       [this](const char* file) {
                           // The real check supplies the stamp and notices a missing file. Only
                           // the state of an existing file is replaced, so a test gets Absent by
                           // removing the file.
                           InputAvailability found = Input_Availability(file);
                           if (found.state != InputState::Missing) {
                               found.state = holders;
                           }
                           return found;
                       }};
};

TEST_F(InputPickupTest, AFileThatCannotBeToldIsTakenAfterOneUnchangedInterval) {
    write("C,A\r\n");
    PickupDecision decision = look();
    EXPECT_EQ(decision.state, PickupState::Waiting);
    EXPECT_TRUE(decision.firstWait) << "the moment to say why";
    EXPECT_EQ(decision.waitLeft, kInterval);

    now += seconds(29);
    decision = look();
    EXPECT_EQ(decision.state, PickupState::Waiting);
    EXPECT_FALSE(decision.firstWait) << "said once per file, not at every look";
    EXPECT_EQ(decision.waitLeft, seconds(1));

    // Now exactly 30 s have passed. The limit is inclusive, so the file is taken at this look and
    // not one later.
    now += seconds(1);
    decision = look();
    ASSERT_EQ(decision.state, PickupState::Take);
    EXPECT_FALSE(decision.firstWait);
    EXPECT_EQ(decision.quietStamp, Input_Availability(path.c_str()).check.stamp)
        << "the run checks the file against what stayed unchanged";
}

// Every change starts the interval again; a file put in the name's place is a new file, which is
// said again.
struct ChangeCase {
    const char* name;
    std::function<void(const TempDir& dir)> change;
    // Whether the first look after the change is expected to say again why the file waits.
    bool newFile;
};

const ChangeCase kChanges[] = {
    {"appended to", [](const TempDir& d) { d.write("NewData.ZAL", "C,A\r\nP,A\r\n"); }, false},
    {"same size, new time",
     [](const TempDir& d) {
         d.write("NewData.ZAL", "P,A\r\n");
         const auto file = d.file("NewData.ZAL");
         // "P,A" has the same length as "C,A", and both writes may fall within one tick of the
         // file time. Moving the time 5 s ahead makes sure that the stamp differs.
         std::filesystem::last_write_time(
             file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
     },
     false},
    {"replaced by another file",
     [](const TempDir& d) {
         // The bytes are those already there; what changes is the file behind the name.
         std::filesystem::rename(d.write("NewData.tmp", "C,A\r\n"), d.file("NewData.ZAL"));
     },
     true},
};

TEST_F(InputPickupTest, AChangedFileWaitsAgain) {
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(c.name);
        write("C,A\r\n");
        ASSERT_EQ(look().state, PickupState::Waiting);
        // Without a change only 10 s would be left, so a wait of the full 30 s below proves the
        // restart.
        now += seconds(20);
        c.change(dir);
        PickupDecision decision = look();
        EXPECT_EQ(decision.state, PickupState::Waiting);
        EXPECT_EQ(decision.waitLeft, kInterval) << "the whole interval again";
        EXPECT_EQ(decision.firstWait, c.newFile);
        now += seconds(29);
        EXPECT_EQ(look().state, PickupState::Waiting);
        now += seconds(1);
        EXPECT_EQ(look().state, PickupState::Take);
        // The next case starts from a file that is gone.
        std::filesystem::remove(path);
        // This look has an effect: finding the file missing clears the wait and the file last
        // told, so the next case begins afresh.
        EXPECT_EQ(look().state, PickupState::Absent);
    }
}

TEST_F(InputPickupTest, ASightOfAHolderStartsTheWaitAgain) {
    write("C,A\r\n");
    ASSERT_EQ(look().state, PickupState::Waiting);
    // 20 s before and 20 s after the busy look make 40 s, more than the interval. The file would
    // be taken if the time before still counted.
    now += seconds(20);
    holders = InputState::Busy;
    EXPECT_EQ(look().state, PickupState::Busy);
    holders = InputState::Unverified;
    now += seconds(20);
    const PickupDecision decision = look();
    EXPECT_EQ(decision.state, PickupState::Waiting);
    EXPECT_EQ(decision.waitLeft, kInterval);
    EXPECT_FALSE(decision.firstWait) << "the same file: said already";
}

TEST_F(InputPickupTest, AFreeFileIsTakenAtOnceAndABusyOneLeft) {
    EXPECT_EQ(look().state, PickupState::Absent);
    write("C,A\r\n");
    holders = InputState::Busy;
    EXPECT_EQ(look().state, PickupState::Busy);
    // The clock has not moved since the start, so the file is taken without any wait.
    holders = InputState::Free;
    const PickupDecision decision = look();
    EXPECT_EQ(decision.state, PickupState::Take);
    EXPECT_FALSE(decision.quietStamp.known()) << "nothing for the run to hold it to";
}

TEST_F(InputPickupTest, AFileThatCameBackIsSaidAgain) {
    write("C,A\r\n");
    EXPECT_TRUE(look().firstWait);
    std::filesystem::remove(path);
    // The pickup learns that the file was gone only by looking while it is away. This look makes
    // it forget the file it has told.
    EXPECT_EQ(look().state, PickupState::Absent);
    write("C,A\r\n");
    EXPECT_TRUE(look().firstWait);
}

// The reason is put together from the language library's texts: which lease outcome, which
// part of the scan, and the interval in whole seconds where it is one.
TEST(PickupTexts, SayWhichCheckCouldNotBeMade) {
    const TableTextProvider texts = TableTextProvider::Visible();
    InputAvailability found;
    found.state = InputState::Unverified;
    found.check.lease = LeaseOutcome::NoRight;
    found.check.unreadableProcesses = 3;
    found.check.firstUnreadable = 1;
    // The outer text 5520 takes the path, then the lease text and the scan text, each already
    // formatted. 3|1 are the number of unreadable processes and the first of them.
    EXPECT_EQ(Pickup_UnverifiedReason(texts, "/srv/NewData.ZAL", found),
              "<5520 /srv/NewData.ZAL|<5521>|<5525 3|1>>");
    found.check.lease = LeaseOutcome::NotSupported;
    // The counts 3 and 1 are still set, but the text for an unreadable /proc takes their place.
    found.check.procUnreadable = true;
    EXPECT_EQ(Pickup_UnverifiedReason(texts, "N.ZAL", found), "<5520 N.ZAL|<5522>|<5524>>");
    found.check.lease = LeaseOutcome::Failed;
    // The note is the reason, a space and the text 5526 around the interval. 1500 ms is no whole
    // number of seconds, so it appears through 5529.
    EXPECT_EQ(Pickup_WaitNote(texts, "N.ZAL", found, std::chrono::milliseconds(1500)),
              "<5520 N.ZAL|<5523>|<5524>> <5526 <5529 1500>>");
    EXPECT_EQ(Pickup_IntervalText(texts, std::chrono::seconds(30)), "<5528 30>");
}

}  // namespace
