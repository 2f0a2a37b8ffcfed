/*
 * Exercises Startup_RunChecks against real files: a throwaway settings directory named by
 * ZAL_WINDIR and a second one holding small language libraries. One test passes checks 1 to 8, one
 * walks a table of broken setups, and one replaces a settings file with a FIFO or a device link.
 * The table and device tests reuse one CurrentLanguage and one pair of directories for all their
 * cases, so each pass clears the INI files first and releases the library last. Check 9 is not run
 * here, as it belongs to the window.
 */
#include "engine/startup_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"
#include "text/language.h"

namespace {

std::string FixtureLibrary(const char* name) {
    return std::string(ZAL_TEXT_FIXTURE_DIR) + "/" + name + ".dll";
}

// SetUp must run before any check, since it names the settings directory and fills the language
// directory; the INI files are left to each test.
class StartupChecksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("ZAL_WINDIR", windir.path().c_str(), 1);
        for (const char* fixture : {"alpha", "no_title", "no_menu"}) {
            // The copies end in ".DLL" where the fixtures end in ".dll". On a file system that
            // tells case apart, a Language setting must therefore say "alpha.DLL".
            std::filesystem::copy_file(FixtureLibrary(fixture),
                                       languages.file(std::string(fixture) + ".DLL"));
        }
        // This file exists but holds plain text, so loading it fails on its content and not
        // because it is absent.
        languages.write("ZAL_TXT.DLL", "not a library\n");
    }
    void TearDown() override { unsetenv("ZAL_WINDIR"); }

    // A complete setup, with `language` as the Language setting.
    void Configure(const std::string& language) {
        windir.write("CORVN.INI", "[Corvane-S v8]\nRouter.Exe=/opt/product/router.exe\n");
        // LanguageDir is written without a trailing slash; AllChecksPass expects the checks to add
        // it.
        windir.write("ZAL.INI", "[ZAL]\nMode=1\nLanguage=" + language +
                                    "\nLanguageDir=" + languages.path() + "\n");
    }

    TempDir windir;
    TempDir languages;
    char directory[kSettingRoom] = "";
    // Declared last and so destroyed first, while the directory that its library came from still
    // exists.
    CurrentLanguage language;
};

TEST_F(StartupChecksTest, AllChecksPass) {
    Configure("alpha.DLL");
    const StartupOutcome outcome = Startup_RunChecks(language, directory);
    // The text is streamed only when the assertion fails, so the null fatalText of a successful
    // outcome is never printed.
    ASSERT_TRUE(outcome.ok) << outcome.fatalText;
    EXPECT_EQ(outcome.fatalText, nullptr);
    EXPECT_EQ(std::string(directory), languages.path() + "/");
    EXPECT_EQ(outcome.title, "Alpha Title");
    EXPECT_FALSE(outcome.menu.items.empty());
    EXPECT_NE(outcome.library, kAppInstance);
    EXPECT_EQ(language.library(), outcome.library);
}

// Each check fails in its turn; nothing after the failed check has happened.
TEST_F(StartupChecksTest, TheFirstFailedCheckStops) {
    struct Case {
        const char* what;
        std::string zalIni;  // empty: no file
        std::string corvnIni;
        const char* text;
        // True just for the rows that fail at check 7 or 8, after the library has been loaded.
        bool libraryLoaded;
        const char* detail;  // part of what it says it read and why it failed
    };
    const std::string dirEntry = "LanguageDir=" + languages.path() + "\n";
    const std::string corvn = "[Corvane-S v8]\nRouter.Exe=/opt/product/router.exe\n";
    // The first row lacks both files and expects the ZAL.INI text, which pins the order of checks
    // 1 and 2. An empty Language or a missing Router.Exe also counts as its file not found. In
    // "library path too long" the 250-character name passes the Language check, but with a
    // directory and slash of 10 characters or more the path reaches at least 260, over the limit
    // of 259.
    const Case cases[] = {
        {"no ZAL.INI, no CORVN.INI", "", "", "ZAL.INI File Not Found", false,
         "/ZAL.INI: No such file or directory"},
        {"no ZAL.INI", "", corvn, "ZAL.INI File Not Found", false,
         "/ZAL.INI: No such file or directory"},
        {"empty Language", "[ZAL]\nLanguage=\n" + dirEntry, corvn, "ZAL.INI File Not Found", false,
         "ZAL.INI [ZAL] Language: no value"},
        {"no CORVN.INI", "[ZAL]\nLanguage=alpha.DLL\n" + dirEntry, "", "CORVN.INI File Not Found",
         false, "/CORVN.INI: No such file or directory"},
        {"no Router.Exe", "[ZAL]\nLanguage=alpha.DLL\n" + dirEntry, "[Corvane-S v8]\nX=1\n",
         "CORVN.INI File Not Found", false, "CORVN.INI [Corvane-S v8] Router.Exe: no value"},
        // Without LanguageDir the installation's directory is tried, which has no alpha.DLL.
        {"no LanguageDir", "[ZAL]\nLanguage=alpha.DLL\n", corvn, "Could Not Load Language File",
         false, "ZAL.INI [ZAL] Language = alpha.DLL: "},
        {"empty LanguageDir", "[ZAL]\nLanguage=alpha.DLL\nLanguageDir=\n", corvn,
         "ZAL.INI Language Directory Not Found", false, "ZAL.INI [ZAL] LanguageDir: no value"},
        {"library missing", "[ZAL]\nLanguage=ZAL_NONE.DLL\n" + dirEntry, corvn,
         "Could Not Load Language File", false, "/ZAL_NONE.DLL: No such file or directory"},
        {"not a library", "[ZAL]\nLanguage=ZAL_TXT.DLL\n" + dirEntry, corvn,
         "Could Not Load Language File", false,
         "/ZAL_TXT.DLL: not a resource library that can be read"},
        {"library path too long", "[ZAL]\nLanguage=" + std::string(250, 'x') + "\n" + dirEntry,
         corvn, "Could Not Load Language File", false,
         "xxx: the path is longer than 259 characters"},
        {"no title", "[ZAL]\nLanguage=no_title.DLL\n" + dirEntry, corvn,
         "Could Not Load Language Title", true, "/no_title.DLL: it holds no title (string 5252)"},
        {"no menu", "[ZAL]\nLanguage=no_menu.DLL\n" + dirEntry, corvn,
         "Could Not Load Language Menu", true, "/no_menu.DLL: it holds no menu \"menuMain\""},
        // A value longer than its room fails its check and is named; it is never cut into
        // another one (this Router.Exe, cut, would make the product directory "/").
        {"Router.Exe too long", "[ZAL]\nLanguage=alpha.DLL\n" + dirEntry,
         "[Corvane-S v8]\nRouter.Exe=" + std::string(100000, '/') + "router.exe\n",
         "CORVN.INI Executable Directory Not Found", false, "CORVN.INI [Corvane-S v8] Router.Exe"},
        {"Language too long", "[ZAL]\nLanguage=" + std::string(300, 'x') + "\n" + dirEntry, corvn,
         "ZAL.INI Language File Not Found", false, "ZAL.INI [ZAL] Language"},
        {"LanguageDir too long",
         "[ZAL]\nLanguage=alpha.DLL\nLanguageDir=/" + std::string(300, 'd') + "\n", corvn,
         "ZAL.INI Language Directory Not Found", false, "ZAL.INI [ZAL] LanguageDir"},
    };
    for (const Case& c : cases) {
        // An empty string in a row means no file, so the files of the row before must go. Removing
        // a file that does not exist is no error.
        std::filesystem::remove(windir.file("ZAL.INI"));
        std::filesystem::remove(windir.file("CORVN.INI"));
        if (!c.zalIni.empty()) {
            windir.write("ZAL.INI", c.zalIni);
        }
        if (!c.corvnIni.empty()) {
            windir.write("CORVN.INI", c.corvnIni);
        }
        const StartupOutcome outcome = Startup_RunChecks(language, directory);
        EXPECT_FALSE(outcome.ok) << c.what;
        // A failed ASSERT leaves the whole test, so later rows do not run; the EXPECT lines let
        // the loop go on, and c.what names the row.
        ASSERT_NE(outcome.fatalText, nullptr) << c.what;
        EXPECT_STREQ(outcome.fatalText, c.text) << c.what;
        // Only a part is looked for, because the full detail may contain the temporary directory's
        // path, which differs between runs.
        EXPECT_NE(outcome.detail.find(c.detail), std::string::npos)
            << c.what << ": " << outcome.detail;
        if (c.libraryLoaded) {
            // The library stays current, for the shutdown to free it.
            EXPECT_NE(outcome.library, kAppInstance) << c.what;
            EXPECT_EQ(language.library(), outcome.library) << c.what;
        } else {
            EXPECT_EQ(outcome.library, kAppInstance) << c.what;
            EXPECT_EQ(language.library(), kAppInstance) << c.what;
        }
        // Without this, the row after "no menu" could still find that row's library current, where
        // it expects kAppInstance.
        language.release();
    }
}

// A settings file that is not a regular file is refused at once, naming its path and what it is:
// a FIFO is never waited on, a link to a device never read.
TEST_F(StartupChecksTest, NonRegularSettingsFilesAreRefusedWithTheirPath) {
    const struct {
        const char* file;
        bool fifo;  // else a link to /dev/zero
        const char* text;
        const char* kind;
    } cases[] = {
        {"ZAL.INI", true, "ZAL.INI File Not Found", "a FIFO, not a regular file"},
        {"ZAL.INI", false, "ZAL.INI File Not Found", "a character device, not a regular file"},
        {"CORVN.INI", true, "CORVN.INI File Not Found", "a FIFO, not a regular file"},
        {"CORVN.INI", false, "CORVN.INI File Not Found", "a character device, not a regular file"},
    };
    for (const auto& c : cases) {
        // Adds the case's name to every failure reported in this pass, so the checks below need
        // not repeat it.
        SCOPED_TRACE(std::string(c.file) + (c.fifo ? " FIFO" : " /dev/zero"));
        // The last case's FIFO goes first: writing a file's content into it would wait.
        std::filesystem::remove(windir.file("ZAL.INI"));
        std::filesystem::remove(windir.file("CORVN.INI"));
        // Both files start out valid and one is then replaced, so a CORVN.INI case gets past check
        // 1 and fails on its own file.
        Configure("alpha.DLL");
        const std::string path = windir.file(c.file);
        // The name must be free: mkfifo fails on an existing file, and create_symlink throws.
        std::filesystem::remove(path);
        if (c.fifo) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink("/dev/zero", path);
        }
        // Nothing ever opens the FIFO for writing, so a check that opened it for an ordinary
        // blocking read would hang here instead of failing.
        const StartupOutcome outcome = Startup_RunChecks(language, directory);
        EXPECT_FALSE(outcome.ok);
        ASSERT_NE(outcome.fatalText, nullptr);
        EXPECT_STREQ(outcome.fatalText, c.text);
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // when the detail begins with the path, a colon and the kind, and npos otherwise.
        EXPECT_EQ(outcome.detail.rfind(path + ": " + c.kind, 0), 0u) << outcome.detail;
        language.release();
    }
}

}  // namespace
