/*
 * Checks how the folder for the settings is chosen and how a bare profile name becomes a full
 * path. The tests steer the lookup through environment variables set by ScopedEnv and through
 * files made in a TempDir, then compare the returned strings. A ScopedEnv must live as long as the
 * calls it is meant to influence, since its destructor restores the old environment.
 */
#include "platform/windows_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace {

// Sets or clears an environment variable for one test and puts the old value back afterwards.
class ScopedEnv {
  public:
    // The name is kept as a pointer and used again in the destructor, so it must outlive the
    // object; the tests pass literals. A null value removes the variable, which is a different
    // case from setting it to an empty text.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied, because the setenv or unsetenv below may invalidate the text that getenv
            // returned.
            old_ = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    // Empty when the variable did not exist before, so that the destructor removes it instead of
    // leaving it set to an empty text.
    std::optional<std::string> old_;
};

TEST(WindowsDirectory, ChosenFromTheEnvironment) {
    const struct {
        const char* windir;
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/w/dir", "/x", "/h", "/w/dir"},
        {"/w/dir//", "/x", "/h", "/w/dir"},
        {"", "/x", "/h", "/x/corvane"},
        {nullptr, "/x", "/h", "/x/corvane"},
        {nullptr, nullptr, "/h", "/h/.config/corvane"},
        {nullptr, "", "/h", "/h/.config/corvane"},
        {nullptr, "relative", "/h", "/h/.config/corvane"},
    };
    if (std::filesystem::exists("/etc/corvane/ZAL.INI")) {
        GTEST_SKIP() << "this machine has settings in /etc/corvane, which come before the default";
    }
    // An empty or unset list would bring in /etc/xdg, whose contents this test does not control.
    ScopedEnv xdgDirs("XDG_CONFIG_DIRS", "/nonexistent");
    for (const auto& c : cases) {
        ScopedEnv windir("ZAL_WINDIR", c.windir);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(Windows_Directory(), c.expected) << (c.windir ? c.windir : "-");
    }
}

TEST(WindowsDirectory, SearchOrderEndsWithTheSystemFolders) {
    const struct {
        const char* xdgHome;
        const char* xdgDirs;
        std::vector<std::string> expected;
    } cases[] = {
        {"/x", nullptr, {"/x/corvane", "/etc/xdg/corvane", "/etc/corvane"}},
        {"/x", "", {"/x/corvane", "/etc/xdg/corvane", "/etc/corvane"}},
        {nullptr, "/a:/b/", {"/h/.config/corvane", "/a/corvane", "/b/corvane", "/etc/corvane"}},
        // Relative and empty entries are ignored.
        {"/x", "rel::/c", {"/x/corvane", "/c/corvane", "/etc/corvane"}},
    };
    ScopedEnv windir("ZAL_WINDIR", nullptr);
    ScopedEnv home("HOME", "/h");
    for (const auto& c : cases) {
        ScopedEnv xdgHome("XDG_CONFIG_HOME", c.xdgHome);
        ScopedEnv xdgDirs("XDG_CONFIG_DIRS", c.xdgDirs);
        EXPECT_EQ(Windows_SearchOrder(), c.expected) << (c.xdgDirs ? c.xdgDirs : "-");
    }
}

TEST(WindowsDirectory, TheFirstFolderWithSettingsIsTaken) {
    TempDir dir;
    const std::string user = dir.path() + "/user";
    const std::string first = dir.path() + "/first";
    const std::string second = dir.path() + "/second";
    // All three folders exist from the start, so the choice can rest only on which of them holds a
    // settings file.
    for (const std::string& folder : {user, first, second}) {
        std::filesystem::create_directories(folder + "/corvane");
    }
    ScopedEnv windir("ZAL_WINDIR", nullptr);
    ScopedEnv xdgHome("XDG_CONFIG_HOME", user.c_str());
    ScopedEnv xdgDirs("XDG_CONFIG_DIRS", (first + ":" + second).c_str());
    // Settings nowhere: the user's own folder, where they are to be made.
    EXPECT_EQ(Windows_Directory(), user + "/corvane");
    dir.write("second/corvane/zal.ini", "");
    EXPECT_EQ(Windows_Directory(), second + "/corvane");
    EXPECT_EQ(Windows_ProfilePath("ZAL.INI"), second + "/corvane/zal.ini");
    // Files appear from the lowest rank to the highest and the earlier ones stay, so each step
    // shows a better place overriding a worse one.
    dir.write("first/corvane/ZAL.INI", "");
    EXPECT_EQ(Windows_Directory(), first + "/corvane");
    // The user's own settings come before the system's.
    dir.write("user/corvane/ZAL.INI", "");
    EXPECT_EQ(Windows_Directory(), user + "/corvane");
}

TEST(WindowsDirectory, ProfilePaths) {
    TempDir dir;
    ScopedEnv windir("ZAL_WINDIR", dir.path().c_str());
    EXPECT_EQ(Windows_ProfilePath("ZAL.INI"), dir.file("ZAL.INI"));
    EXPECT_EQ(Windows_ProfilePath("/etc/other.ini"), "/etc/other.ini");
    EXPECT_EQ(Windows_ProfilePath("sub/x.ini"), "sub/x.ini");
    EXPECT_EQ(Windows_ProfilePath(""), "");
    EXPECT_EQ(Windows_ProfilePath(nullptr), "");
    // An existing file is found whatever the case of its name.
    dir.write("corvn.ini", "");
    EXPECT_EQ(Windows_ProfilePath("CORVN.INI"), dir.file("corvn.ini"));
    // With both spellings present, the exact one wins over the lower-case one.
    dir.write("CORVN.INI", "");
    EXPECT_EQ(Windows_ProfilePath("CORVN.INI"), dir.file("CORVN.INI"));
}

}  // namespace
