#include "text/library_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/cp1252.h"
#include "testing/temp_dir.h"
#include "text/language.h"
#include "text/message_text.h"

namespace {

std::string HostileLibrary() {
    return std::string(ZAL_TEXT_FIXTURE_DIR) + "/hostile.dll";
}

// Whether UTF-8 text holds a C0 control other than the tab, DEL, or a C1 control (U+0080 to
// U+009F, encoded C2 80 to C2 9F): what a terminal may take as the start of a sequence.
bool HoldsControl(std::string_view utf8) {
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return true;
        }
        if (byte == 0xC2 && at + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[at + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

// Every byte is tested against what it becomes on the terminal: exactly the bytes whose
// character is a control (the tab aside) are replaced, and the printable bytes 0x80 to 0x9F of
// Windows-1252 stay.
TEST(LibraryText, ReplacesExactlyTheBytesThatBecomeControls) {
    for (int value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        const bool control = HoldsControl(Cp1252_ToUtf8(std::string_view(&byte, 1)));
        EXPECT_EQ(Text_IsForbiddenControl(byte), control) << "byte " << value;
        char text[] = {'a', byte, 'b'};
        Text_ReplaceControls(text, sizeof text);
        EXPECT_EQ(std::string(text, 3), control ? "a?b" : std::string("a") + byte + "b")
            << "byte " << value;
    }
}

class HostileLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        library = LoadLibrary(HostileLibrary().c_str());
        ASSERT_GE(library, 32) << HostileLibrary();
    }
    void TearDown() override { FreeLibrary(library); }

    ModuleHandle library = kAppInstance;
};

// Whichever way a text is taken from the library, it arrives without its control characters;
// the tab stays, and so do €, „ and ….
TEST_F(HostileLibraryTest, EveryTextArrivesClean) {
    const struct {
        MessageId id;
        std::string expected;  // Windows-1252; "*" is not compared byte for byte
    } cases[] = {
        {msg::MainTitle, "Hostile?]0;owned? Title"},
        {msg::LanguageName, "Host?ile"},
        {msg::OwnSettingMissing, "esc ?[2J nl ? cr ? tab \t del ? bel ? end"},
        {msg::ProductSettingMissing, "*"},
    };
    CurrentLanguage language;
    language.setLibrary(library);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[kTextRoom];
        ASSERT_GT(Text_LoadLibraryString(library, c.id, buffer, kTextRoom), 0);
        const std::string direct = buffer;
        EXPECT_EQ(Text_Get(language.texts(), c.id), direct);
        char formatted[kTextRoom];
        Text_FormatMessage(language.texts(), c.id, formatted, sizeof formatted, 1);
        EXPECT_EQ(std::string(formatted), direct);
        EXPECT_FALSE(HoldsControl(Cp1252_ToUtf8(direct))) << Cp1252_ToUtf8(direct);
        if (c.expected != "*") {
            EXPECT_EQ(direct, c.expected);
        }
    }
    language.setLibrary(kAppInstance);  // the fixture frees the library

    // The C1 controls become '?'; the printable neighbours of Windows-1252 stay.
    char c1Buffer[kTextRoom];
    Text_LoadLibraryString(library, msg::ProductSettingMissing, c1Buffer, kTextRoom);
    const std::string c1 = c1Buffer;
    EXPECT_EQ(c1.substr(0, 8), "c1 ?????");
    EXPECT_NE(c1.find("euro \x80 quote \x84 dots \x85"), std::string::npos) << c1;
}

TEST_F(HostileLibraryTest, MenuCaptionsArriveClean) {
    Menu menu;
    ASSERT_TRUE(Text_LoadLibraryMenu(library, "menuHostile", menu));
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0].caption, "&File?[31m");
    ASSERT_EQ(menu.items[0].children.size(), 1u);
    EXPECT_EQ(menu.items[0].children[0].caption, "&Mode?");
    EXPECT_FALSE(Text_LoadLibraryMenu(library, "menuNone", menu));
    EXPECT_EQ(menu.items[0].caption, "&File?[31m") << "a missing menu leaves `menu` as it was";
}

// The list of languages shows each library's name, and a switch sets its title: both clean.
TEST(HostileLanguage, NameAndTitleArriveClean) {
    TempDir languages;
    TempDir windir;
    setenv("ZAL_WINDIR", windir.path().c_str(), 1);
    std::filesystem::copy_file(HostileLibrary(), languages.file("ZAL_HOST.DLL"));
    LanguageTable table;
    ASSERT_EQ(Language_Enumerate((languages.path() + "/").c_str(), table), 1);
    EXPECT_STREQ(table.entries[0].name, "Host?ile");

    struct TitleWindow : LanguageWindow {
        void setTitle(const char* text) override { title = text; }
        void setMenu(const Menu&) override {}
        void redraw() override {}
        std::string title;
    } window;
    CurrentLanguage language;
    ASSERT_EQ(language.switchTo(table.entries[0], &window), LanguageSwitchResult::Switched);
    EXPECT_EQ(window.title, "Hostile?]0;owned? Title");
    unsetenv("ZAL_WINDIR");
}

}  // namespace
