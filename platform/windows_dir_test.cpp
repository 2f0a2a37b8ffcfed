/*
 * Checks which environment variable decides the directory and how a profile name becomes a path.
 * The variables belong to the whole process, so the tests change them only through scoped objects
 * that put the old values back, and the lookups run in a temporary directory.
 */
#include "platform/windows_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "testing/temp_dir.h"

namespace {

// Sets or clears an environment variable for one test and puts the old value back afterwards.
class ScopedEnv {
  public:
    // The name is kept as a pointer and used again in the destructor, so it must outlive the
    // object; the string literals used here do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // The old value is copied before setenv, which may overwrite or replace the storage
            // that getenv points to.
            old_ = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty optional means that the variable was unset, which is restored as unset and not
        // as an empty value.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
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
    for (const auto& c : cases) {
        // A null in the table unsets the variable, while "" sets it to an empty value; both must
        // lead to the next choice.
        ScopedEnv windir("ZAL_WINDIR", c.windir);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(Windows_Directory(), c.expected) << (c.windir ? c.windir : "-");
    }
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
    // Now both spellings exist, and the exact one must be returned although "corvn.ini" matches as
    // well.
    dir.write("CORVN.INI", "");
    EXPECT_EQ(Windows_ProfilePath("CORVN.INI"), dir.file("CORVN.INI"));
}

}  // namespace
