/*
 * Runs Language_Enumerate and CurrentLanguage against real library files on disk. The fixture
 * gives a test two temporary directories: one holds ZAL.INI and is found through the ZAL_WINDIR
 * variable, the other takes copies of the fixture libraries under the names the test needs. A test
 * then lists that second directory into the table, or switches to one entry and looks at the
 * module, the recorded window calls and the setting read back. The variable has to be set before a
 * setting is read or written, which is why SetUp does it ahead of the test body.
 */
#include "text/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "testing/temp_dir.h"
#include "text/message_text.h"

namespace {

// The fixture libraries built from settings/testdata/*.rc.
std::string FixtureLibrary(const char* name) {
    return std::string(ZAL_TEXT_FIXTURE_DIR) + "/" + name + ".dll";
}

// Records what a switch does to the window.
struct RecordingWindow : LanguageWindow {
    // Copies the text into a std::string, so it stays valid whatever the caller does with its
    // buffer after the call.
    void setTitle(const char* text) override { titles.push_back(text); }
    void setMenu(const Menu& menu) override {
        ++menus;
        lastMenu = menu;
    }
    void redraw() override { ++redraws; }

    // Kept as a list, so comparing it with a one-element vector proves both the text and that the
    // title was set exactly once.
    std::vector<std::string> titles;
    int menus = 0;
    int redraws = 0;
    Menu lastMenu;
};

// Gathers the command ids at every depth of a menu by calling itself on the children. The set
// drops order and repeats, so a comparison tells which commands exist but not where or how often.
std::set<std::uint16_t> CommandIds(const std::vector<MenuItem>& items) {
    std::set<std::uint16_t> ids;
    for (const MenuItem& item : items) {
        if (item.kind == MenuItem::Kind::Command) {
            ids.insert(item.id);
        }
        // Children are searched whatever the item's kind, because an item that is no command
        // itself may still hold some. An empty list of children ends the recursion.
        for (std::uint16_t id : CommandIds(item.children)) {
            ids.insert(id);
        }
    }
    return ids;
}

// Reads the title straight from a module, past CurrentLanguage. It also serves as a probe: when a
// handle that gave a title before now gives "", its library has been freed.
std::string TitleOf(ModuleHandle module) {
    char title[256];
    LoadString(module, msg::MainTitle, title, sizeof title);
    return title;
}

class LanguageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The last argument overwrites an inherited value; without it the tests could work on some
        // other ZAL.INI.
        setenv("ZAL_WINDIR", windir.path().c_str(), 1);
        // No test installs a library of this name, so reading it back later proves that the
        // setting was not touched.
        windir.write("ZAL.INI", "[ZAL]\nLanguage=ZAL_OLD.DLL\n");
    }
    // The variable belongs to the whole process and would otherwise carry over into tests of other
    // fixtures.
    void TearDown() override { unsetenv("ZAL_WINDIR"); }

    // Copies a fixture library into the language directory under `name`.
    std::string Install(const char* fixture, const std::string& name) {
        const std::string target = languages.file(name);
        // Without this option copy_file would throw when the name is already installed.
        std::filesystem::copy_file(FixtureLibrary(fixture), target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target;
    }

    // The slash at the end matters: a stored path is expected to be this string followed directly
    // by the file name.
    std::string Directory() const { return languages.path() + "/"; }

    // Builds an entry by hand, with an empty name. The array starts zeroed and strncpy leaves its
    // last byte alone, so the path is terminated even when it is cut.
    LanguageEntry Entry(const std::string& path) {
        LanguageEntry entry{};
        std::strncpy(entry.path, path.c_str(), sizeof entry.path - 1);
        return entry;
    }

    // Asks the settings functions rather than CurrentLanguage, so a test sees what a switch
    // stored.
    std::string LanguageSetting() {
        char value[kSettingRoom];
        (void)Settings_GetLanguage(value);
        return value;
    }

    TempDir windir;
    TempDir languages;
    LanguageTable table{};
    // Declared after the directories and therefore destroyed before them, so its library is let go
    // first.
    CurrentLanguage language;
};

TEST_F(LanguageTest, EmptyOrMissingDirectoryGivesNoLibraries) {
    // Nonzero bytes everywhere make the checks below prove that the count and all entries are
    // cleared; a zeroed table would pass even if nothing were written.
    std::memset(&table, 0x55, sizeof table);
    EXPECT_EQ(Language_Enumerate(Directory().c_str(), table), 0);
    EXPECT_EQ(table.count, 0);
    for (const LanguageEntry& entry : table.entries) {
        EXPECT_STREQ(entry.path, "");
        EXPECT_STREQ(entry.name, "");
    }
    EXPECT_EQ(Language_Enumerate((Directory() + "missing/").c_str(), table), 0);
}

// A match is "ZAL_", up to four characters without a dot, then ".DLL", in upper or lower case.
// "ZAL_.DLL" with nothing between and "ZAL_ABCD.DLL" with four pass; "ZAL_ABCDE.DLL" with five
// does not.
TEST_F(LanguageTest, FindsOnlyNamesThatMatchTheLibraryPattern) {
    for (const char* name :
         {"ZAL_.DLL", "ZAL_ABCD.DLL", "zal_eng.dll", "Zal_Ä.Dll", "ZAL_ABCDE.DLL", "ZALABCD.DLL",
          "ZAL_AB.TXT", "ZAL_A.B.DLL", "ZAL_AB.DLL.BAK", "XZAL_A.DLL"}) {
        // Each name gets a loadable library, so one that is left out can only have failed on its
        // name.
        Install("alpha", name);
    }
    languages.write(".DLL", "a text file");
    // This name fits the pattern, so leaving it out takes a look at the kind of directory entry as
    // well.
    std::filesystem::create_directory(languages.file("ZAL_DIR.DLL"));

    ASSERT_EQ(Language_Enumerate(Directory().c_str(), table), 4);
    // The order of a directory listing is unspecified, so the paths are compared as a set.
    std::set<std::string> found;
    for (int i = 0; i < table.count; ++i) {
        found.insert(table.entries[i].path);
        EXPECT_STREQ(table.entries[i].name, "Alpha");
    }
    EXPECT_EQ(found,
              (std::set<std::string>{Directory() + "ZAL_.DLL", Directory() + "ZAL_ABCD.DLL",
                                     Directory() + "zal_eng.dll", Directory() + "Zal_Ä.Dll"}));
}

TEST_F(LanguageTest, NamesOfTheLibraries) {
    Install("long_name", "ZAL_LONG.DLL");
    languages.write("ZAL_TXT.DLL", "not a library at all\n");
    ASSERT_EQ(Language_Enumerate(Directory().c_str(), table), 2);
    // Either file may come first, so the path decides which name to expect.
    for (int i = 0; i < table.count; ++i) {
        const std::string path = table.entries[i].path;
        if (path == Directory() + "ZAL_LONG.DLL") {
            EXPECT_STREQ(table.entries[i].name, "ABCDEFGHIJKLMNO");  // the first 15 of 20
        } else {
            EXPECT_EQ(path, Directory() + "ZAL_TXT.DLL");
            EXPECT_STREQ(table.entries[i].name, "");  // counted, but has no name
        }
    }
}

TEST_F(LanguageTest, AtMost32LibrariesInDirectoryOrder) {
    for (int i = 0; i < 40; ++i) {
        // Counting from 100 gives ZAL_100.DLL to ZAL_139.DLL, three digits each and so within the
        // pattern.
        Install(i % 2 ? "alpha" : "beta", "ZAL_" + std::to_string(100 + i) + ".DLL");
    }
    std::vector<std::string> order;
    // No file is added or removed between this pass and the enumeration, so both should meet the
    // files in the same order.
    for (const auto& item : std::filesystem::directory_iterator(languages.path())) {
        order.push_back(item.path().string());
    }
    ASSERT_EQ(Language_Enumerate(Directory().c_str(), table), 32);
    for (int i = 0; i < 32; ++i) {
        // Comparing with the unsorted order shows that the first 32 files are taken as they come.
        EXPECT_EQ(table.entries[i].path, order[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(std::string(table.entries[i].name) == "Alpha" ||
                    std::string(table.entries[i].name) == "Beta");
    }
}

TEST_F(LanguageTest, DuplicateNamesAreAllListed) {
    Install("alpha", "ZAL_A1.DLL");
    Install("alpha", "ZAL_A2.DLL");
    ASSERT_EQ(Language_Enumerate(Directory().c_str(), table), 2);
    EXPECT_STREQ(table.entries[0].name, "Alpha");
    EXPECT_STREQ(table.entries[1].name, "Alpha");
    EXPECT_STRNE(table.entries[0].path, table.entries[1].path);
}

TEST_F(LanguageTest, PathTooLongForTheTableIsLeftOut) {
    std::string deep = languages.path() + "/";
    // Pads the directory to 117 characters, since 117 + 11 for the file name is 128. The slash
    // added below makes the full path 129 characters long.
    while (deep.size() + std::strlen("ZAL_ENG.DLL") <= 127) {
        deep += "d";
    }
    std::filesystem::create_directory(deep);
    std::filesystem::copy_file(FixtureLibrary("alpha"), deep + "/ZAL_ENG.DLL");
    EXPECT_EQ(Language_Enumerate((deep + "/").c_str(), table), 0);
}

TEST_F(LanguageTest, SwitchMakesTheLibraryCurrent) {
    EXPECT_EQ(language.library(), kAppInstance);
    RecordingWindow window;
    const LanguageEntry alpha = Entry(Install("alpha", "ZAL_A.DLL"));
    ASSERT_EQ(language.switchTo(alpha, &window), LanguageSwitchResult::Switched);
    // Kept so that the handle can be probed after the next switch.
    const ModuleHandle first = language.library();
    EXPECT_NE(first, kAppInstance);
    EXPECT_EQ(TitleOf(first), "Alpha Title");
    EXPECT_EQ(window.titles, std::vector<std::string>{"Alpha Title"});
    EXPECT_EQ(window.menus, 1);
    EXPECT_EQ(window.redraws, 1);
    EXPECT_EQ(CommandIds(window.lastMenu.items),
              (std::set<std::uint16_t>{2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008}));
    // Only the file name is stored, although the entry held the full path.
    EXPECT_EQ(LanguageSetting(), "ZAL_A.DLL");

    // The next switch frees the previous library.
    const LanguageEntry beta = Entry(Install("beta", "ZAL_B.DLL"));
    // A null window is allowed: the library and the setting still change.
    ASSERT_EQ(language.switchTo(beta, nullptr), LanguageSwitchResult::Switched);
    EXPECT_NE(language.library(), first);
    EXPECT_EQ(TitleOf(language.library()), "Beta Title");
    EXPECT_EQ(TitleOf(first), "");
    EXPECT_EQ(LanguageSetting(), "ZAL_B.DLL");
}

// The switch itself goes on when the setting cannot be written; it tells a caller that asks.
TEST_F(LanguageTest, SwitchReportsWhetherTheSettingWasWritten) {
    // Starts with the value that is not expected, so the check proves that switchTo wrote through
    // the pointer.
    MessageId written = msg::OwnSettingMissing;
    ASSERT_EQ(language.switchTo(Entry(Install("alpha", "ZAL_A.DLL")), nullptr, &written),
              LanguageSwitchResult::Switched);
    EXPECT_EQ(written, msg::Success);

    std::filesystem::remove(windir.file("ZAL.INI"));
    // A directory in the file's place fails the write even for a user whom file permissions would
    // not stop.
    std::filesystem::create_directory(windir.file("ZAL.INI"));  // cannot be written
    written = msg::Success;
    ASSERT_EQ(language.switchTo(Entry(Install("beta", "ZAL_B.DLL")), nullptr, &written),
              LanguageSwitchResult::Switched);
    EXPECT_EQ(written, msg::OwnSettingMissing);
    EXPECT_EQ(TitleOf(language.library()), "Beta Title");
}

TEST_F(LanguageTest, FailedSwitchKeepsTheCurrentLibraryAndTheSetting) {
    ASSERT_EQ(language.switchTo(Entry(Install("alpha", "ZAL_A.DLL")), nullptr),
              LanguageSwitchResult::Switched);
    const ModuleHandle current = language.library();
    // Begins with the signature of a Windows library, so a look at the first two bytes would not
    // be enough to reject it.
    languages.write("ZAL_TXT.DLL", "MZ but not really a library");
    const struct {
        std::string path;
        LanguageSwitchResult result;
        const char* text;
    } cases[] = {
        {Directory() + "ZAL_NONE.DLL", LanguageSwitchResult::CannotLoad,
         "Could Not Load Language File"},
        {Directory() + "ZAL_TXT.DLL", LanguageSwitchResult::CannotLoad,
         "Could Not Load Language File"},
        {"", LanguageSwitchResult::CannotLoad, "Could Not Load Language File"},
        {Install("no_title", "ZAL_NT.DLL"), LanguageSwitchResult::NoTitle,
         "Could Not Load Language Title"},
        {Install("no_menu", "ZAL_NM.DLL"), LanguageSwitchResult::NoMenu,
         "Could Not Load Language Menu"},
    };
    // All cases run on the same object, so the first library has to survive five failures in a
    // row.
    for (const auto& c : cases) {
        RecordingWindow window;
        const LanguageSwitchResult result = language.switchTo(Entry(c.path), &window);
        EXPECT_EQ(result, c.result) << c.path;
        EXPECT_STREQ(Language_SwitchFailureText(result), c.text);
        EXPECT_EQ(language.library(), current) << c.path;
        // An equal handle alone would not show that the library is still loaded; reading its title
        // does.
        EXPECT_EQ(TitleOf(current), "Alpha Title") << c.path;
        EXPECT_EQ(LanguageSetting(), "ZAL_A.DLL") << c.path;
        // The NoMenu case counts most here: a title set before the menu was loaded would be
        // recorded.
        EXPECT_TRUE(window.titles.empty());
        EXPECT_EQ(window.menus, 0);
        EXPECT_EQ(window.redraws, 0);
    }
}

TEST_F(LanguageTest, FailedFirstSwitchKeepsTheProgramsOwnModule) {
    EXPECT_EQ(language.switchTo(Entry(Install("no_menu", "ZAL_NM.DLL")), nullptr),
              LanguageSwitchResult::NoMenu);
    EXPECT_EQ(language.library(), kAppInstance);
    // Still the value from SetUp, so a failed first switch writes nothing.
    EXPECT_EQ(LanguageSetting(), "ZAL_OLD.DLL");
}

TEST_F(LanguageTest, EntryPathWithoutTerminatorIsNotReadBeyondTheEntry) {
    LanguageEntry entry;
    // Both arrays are filled to the last byte and hold no NUL, so the path's length has to be
    // bounded by the array.
    std::memset(entry.path, 'x', sizeof entry.path);
    std::memset(entry.name, 'y', sizeof entry.name);
    EXPECT_EQ(language.switchTo(entry, nullptr), LanguageSwitchResult::CannotLoad);
}

TEST_F(LanguageTest, CurrentLibraryAndItsTexts) {
    char text[256];
    EXPECT_EQ(language.texts().loadString(msg::MainTitle, text, sizeof text), 0);

    const ModuleHandle library = LoadLibrary(Install("beta", "ZAL_B.DLL").c_str());
    // LoadLibrary reports failure as a value below 32, the 16-bit Windows convention.
    ASSERT_GE(library, 32u);
    // Hands the library over: release() frees it further down, so the test does not.
    language.setLibrary(library);
    EXPECT_EQ(language.library(), library);
    EXPECT_EQ(language.texts().loadString(msg::OwnSettingMissing, text, sizeof text), 20);
    EXPECT_STREQ(text, "Beta setting missing");
    // Room 5 leaves four characters and the NUL.
    EXPECT_EQ(language.texts().loadString(msg::OwnSettingMissing, text, 5), 4);
    EXPECT_STREQ(text, "Beta");
    // At this level a missing text is just length 0; the placeholder is added by Text_Load.
    EXPECT_EQ(language.texts().loadString(msg::ErrorEntry, text, sizeof text), 0);

    language.release();
    EXPECT_EQ(language.library(), kAppInstance);
    EXPECT_EQ(TitleOf(library), "");  // freed
    language.release();               // the program's own module is never freed
    EXPECT_EQ(language.library(), kAppInstance);
}

// Two instances in one process, as two program runs would have them: each has its own library and
// texts, and the end of one frees its library only.
TEST_F(LanguageTest, TwoInstancesKeepTheirOwnLibraries) {
    ASSERT_EQ(language.switchTo(Entry(Install("alpha", "ZAL_A.DLL")), nullptr),
              LanguageSwitchResult::Switched);
    // Declared outside the block so that the handle can still be probed once its owner is gone.
    ModuleHandle beta = kAppInstance;
    {
        CurrentLanguage other;
        EXPECT_EQ(other.library(), kAppInstance);
        ASSERT_EQ(other.switchTo(Entry(Install("beta", "ZAL_B.DLL")), nullptr),
                  LanguageSwitchResult::Switched);
        beta = other.library();
        EXPECT_NE(beta, language.library());
        // Both objects are alive here, so a provider shared between them would give the same title
        // twice.
        EXPECT_EQ(Text_Get(language.texts(), msg::MainTitle), "Alpha Title");
        EXPECT_EQ(Text_Get(other.texts(), msg::MainTitle), "Beta Title");
    }
    EXPECT_EQ(TitleOf(beta), "");  // freed with its owner
    EXPECT_EQ(Text_Get(language.texts(), msg::MainTitle), "Alpha Title");
}

}  // namespace
