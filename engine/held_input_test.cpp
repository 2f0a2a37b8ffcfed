#include "engine/held_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "testing/temp_dir.h"

namespace {

class HeldInputTest : public ::testing::Test {
  protected:
    void SetUp() override { path = dir.write("NewData.ZAL", "P,A,Brown\r\n"); }

    // A HeldInput of the file, opened as a run opens it.
    HeldInput hold() const {
        auto reader = std::make_unique<InputReader>();
        EXPECT_EQ(reader->open(path.c_str()), msg::Success);
        return HeldInput(std::move(reader), path.c_str());
    }
    bool free() const { return Input_Availability(path.c_str()).state == InputState::Free; }

    TempDir dir;
    std::string path;
};

// The file stays taken for as long as one handle holds it, through every move, and is free once
// the last holder lets it go: by release, by being moved over, or by its end.
TEST_F(HeldInputTest, TheFileIsTakenUntilTheLastHolderLetsItGo) {
    {
        HeldInput held = hold();
        EXPECT_TRUE(held.held());
        EXPECT_EQ(held.path(), path);
        EXPECT_FALSE(free());

        HeldInput moved = std::move(held);
        EXPECT_TRUE(moved.held());
        EXPECT_FALSE(free()) << "a move let the file go";

        moved.release();
        EXPECT_FALSE(moved.held());
        EXPECT_TRUE(moved.path().empty());
        EXPECT_TRUE(free());
        moved.release();  // twice is harmless
    }
    {
        HeldInput held = hold();
        held = HeldInput{};  // moved over by nothing
        EXPECT_TRUE(free());
    }
    {
        const HeldInput held = hold();
        EXPECT_FALSE(free());
    }
    EXPECT_TRUE(free()) << "the destructor kept the file";
}

}  // namespace
