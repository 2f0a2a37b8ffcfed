// zal-cli mode, input and language: the settings of the Mode, Input and Language dialogs.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"

namespace {

using cli_test::CommandResult;
using cli_test::Installation;

// The line counts only together with its ending, so a longer value does not match: "Mode=2" is not
// found in "Mode=21\r\n". Both endings are tried because a line ending in CR LF does not contain
// its text followed directly by LF.
bool HasLine(const std::string& ini, const std::string& line) {
    return ini.find(line + "\r\n") != std::string::npos ||
           ini.find(line + "\n") != std::string::npos;
}

TEST(ModeCommand, ShowsTheModeAndWritesTheChoice) {
    Installation install(3);  // any mode but 2 is manual
    CommandResult result = install.zal({"mode"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "<5280>\n* manual\t<5268>\n  automatic\t<5269>\n");

    // The letter case of the argument does not matter: "Automatic" selects the choice that is
    // listed as "automatic".
    result = install.zal({"mode", "Automatic"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "<5280>: <5269>\n");
    EXPECT_TRUE(HasLine(install.zalIni(), "Mode=2")) << install.zalIni();
    // This run learns the mode from ZAL.INI alone, so the moved star proves that the written value
    // is also read back.
    EXPECT_EQ(install.zal({"mode"}).out, "<5280>\n  manual\t<5268>\n* automatic\t<5269>\n");

    result = install.zal({"mode", "manual"});
    EXPECT_EQ(result.status, 0);
    // Choosing manual stores 1; the 3 that the installation began with does not come back.
    EXPECT_TRUE(HasLine(install.zalIni(), "Mode=1")) << install.zalIni();
    // The other entries stay as they were.
    EXPECT_TRUE(HasLine(install.zalIni(), "Language=ZAL_TEST.DLL"));
    EXPECT_TRUE(HasLine(install.zalIni(), "Input=NewData.ZAL"));
}

// Fills the product directory with names that belong among the choices and names that do not, so
// listing and choosing are tested against the same files.
class InputCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"B.ZAL", "a.zal", "NewData.ZAL", "notes.txt", ".hidden.ZAL"}) {
            cli_test::WriteFile(install.product(name), "");
        }
        // A directory with the right extension: a check of the name alone would offer it.
        std::filesystem::create_directory(install.product("folder.ZAL"));
    }
    Installation install;
};

TEST_F(InputCommand, ListsTheTransferFilesOfTheProductDirectory) {
    const CommandResult result = install.zal({"input"});
    EXPECT_EQ(result.status, 0);
    // The whole output is compared, so an extra name fails the test as surely as a lost one. The
    // order ignores letter case; by byte values a.zal would come last, since "a" sorts after "B"
    // and "N".
    EXPECT_EQ(install.masked(result.out),
              "<5282>: NewData.ZAL\nEncoding: windows-1252\n<5300>: <DIR>/product/\n<5299>:\n"
              "  a.zal\n  B.ZAL\n* NewData.ZAL\n");
}

// A refused Input or Encoding is named with its file and key; the choices are still listed.
TEST_F(InputCommand, NamesARefusedSetting) {
    const struct {
        const char* entry;
        const char* refusal;
    } cases[] = {
        {"Input=../../x/victim.ZAL",
         "zal-cli: ZAL.INI [ZAL] Input: not a file name in the product directory"},
        {"Encoding=latin-1", "zal-cli: ZAL.INI [ZAL] Encoding: not an encoding"},
    };
    for (const auto& c : cases) {
        // ZAL.INI is replaced whole and its other entries are valid, so the refusal can only
        // concern the entry under test. In the Encoding case there is no Input entry at all, and
        // the refusal still names Encoding.
        cli_test::WriteFile(install.windowsDir() + "/ZAL.INI",
                            "[ZAL]\r\nMode=1\r\nLanguage=ZAL_TEST.DLL\r\nLanguageDir=" +
                                install.root() + "/languages\r\n" + c.entry + "\r\n");
        const CommandResult result = install.zal({"input"});
        EXPECT_EQ(result.status, 1) << c.entry;
        // The refusal must follow the language's text directly, since both are searched for as one
        // string.
        EXPECT_NE(result.err.find(std::string("<5282>: <5444>\n") + c.refusal), std::string::npos)
            << result.err;
        EXPECT_NE(result.out.find("  B.ZAL\n"), std::string::npos) << result.out;
    }
    // The accepted counterpart: an encoding written in capitals is taken and shown in its
    // lower-case form, even without an Input entry.
    cli_test::WriteFile(install.windowsDir() + "/ZAL.INI",
                        "[ZAL]\r\nMode=1\r\nLanguage=ZAL_TEST.DLL\r\nLanguageDir=" +
                            install.root() + "/languages\r\nEncoding=UTF-8\r\n");
    EXPECT_NE(install.zal({"input"}).out.find("Encoding: utf-8\n"), std::string::npos);
}

TEST_F(InputCommand, WritesOnlyANameAmongTheChoices) {
    // The typed name is matched without regard to case, but the directory's own spelling is
    // stored: "b.zal" becomes Input=B.ZAL, which still names the file where file names are
    // case-sensitive.
    CommandResult result = install.zal({"input", "b.zal"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "<5282>: B.ZAL\n");
    EXPECT_TRUE(HasLine(install.zalIni(), "Input=B.ZAL")) << install.zalIni();

    // One name for each ground of refusal: no such file, another extension, a directory, a hidden
    // file, and a path. The last one leads to a.zal, which is a valid choice by its plain name, so
    // it is the path form that is refused.
    for (const char* refused :
         {"missing.ZAL", "notes.txt", "folder.ZAL", ".hidden.ZAL", "../product/a.zal"}) {
        result = install.zal({"input", refused});
        EXPECT_EQ(result.status, 1) << refused;
        EXPECT_NE(result.err.find("is not a transfer file"), std::string::npos) << result.err;
    }
    // None of the refused names has replaced the earlier choice.
    EXPECT_TRUE(HasLine(install.zalIni(), "Input=B.ZAL"));
}

TEST(LanguageCommand, ShowsTheLibrariesAndSwitchesByDisplayName) {
    Installation install;
    CommandResult result = install.zal({"language"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "<5281>: Test\n  English\n* Test\n");

    result = install.zal({"language", "ENGLISH"});
    EXPECT_EQ(result.status, 0);
    // The confirmation already comes from the new library: the test library would have given
    // "<5281>" in place of "Language".
    EXPECT_EQ(result.out, "Language: English\n");
    // The setting holds the library's file name, while the user chooses by display name.
    EXPECT_TRUE(HasLine(install.zalIni(), "Language=ZAL_ENG.DLL")) << install.zalIni();

    // From now on every text is English, the supervisor's name included.
    result = install.zal({"mode"});
    EXPECT_EQ(result.out, "Mode\n* manual\tManual\n  automatic\tAutomatic\n");

    result = install.zal({"language", "Klingon"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no language library is called Klingon"), std::string::npos);
    EXPECT_TRUE(HasLine(install.zalIni(), "Language=ZAL_ENG.DLL"));
}

// A library's display name reaches the terminal without its escape character.
TEST(LanguageCommand, ShowsAHostileLibrarysNameWithoutControlCharacters) {
    Installation install;
    // Lying in the language directory is enough to be listed; ZAL.INI still names the test
    // library.
    std::filesystem::copy_file(std::string(ZAL_TEXT_FIXTURE_DIR) + "/hostile.dll",
                               install.root() + "/languages/ZAL_HOST.DLL");
    const CommandResult result = install.zal({"language"});
    EXPECT_EQ(result.status, 0);
    // The escape character shows as "?", and the name keeps its sorted place between English and
    // Test.
    EXPECT_EQ(result.out, "<5281>: Test\n  English\n  Host?ile\n* Test\n");
}

// A switch that cannot write its setting has changed nothing: it is a failure, not a success.
TEST(LanguageCommand, SettingThatCannotBeWrittenIsFatal) {
    Installation install;
    // A line break in the library's file name cannot go into ZAL.INI.
    std::filesystem::rename(install.root() + "/languages/ZAL_ENG.DLL",
                            install.root() + "/languages/ZAL_\nE.DLL");

    // The display name comes from inside the library, so English is still found under the odd file
    // name and only the writing of the setting fails.
    const CommandResult result = install.zal({"language", "English"});

    EXPECT_EQ(result.status, 1) << result.out;
    // The message is in English although the setting still names the test library: the new library
    // is already in use when the write fails.
    EXPECT_EQ(result.err,
              "Language: An entry of the ZAL settings (ZAL.INI) is missing or could not be "
              "written.\n");
    // The line confirming a switch must not appear before the setting is stored.
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(HasLine(install.zalIni(), "Language=ZAL_TEST.DLL")) << install.zalIni();
}

}  // namespace
