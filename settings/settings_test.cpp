/*
 * Checks the settings routines against real files: each test writes CORVN.INI and ZAL.INI into its
 * own temporary directory, calls the routines, and compares the returned message id, the value
 * handed back and, where a value can be refused, the refusal text. The routines find that
 * directory through the environment variable ZAL_WINDIR, which the fixture sets before a test and
 * removes after it. Most tests are tables of file contents with the expected outcome, and the file
 * is written afresh for every row. Output variables start with a value the row does not expect
 * wherever possible, so a routine that returns the right id without storing its result still
 * fails.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "settings/install_dirs.h"
#include "testing/temp_dir.h"

namespace {

// A Windows directory of its own for every test, holding the two settings files.
class SettingsTest : public ::testing::Test {
  protected:
    // The last argument 1 makes setenv replace a ZAL_WINDIR inherited from the shell; with 0 the
    // tests would read and write the settings files of whoever runs them. setenv copies the
    // string, so the pointer from c_str() need not outlive the call.
    void SetUp() override { setenv("ZAL_WINDIR", windir.path().c_str(), 1); }
    // The variable belongs to the whole process, so left in place it would still name this test's
    // directory when later code in the same program runs.
    void TearDown() override { unsetenv("ZAL_WINDIR"); }

    // Replaces the whole file and does not add to it: entries left out here are missing at the
    // next read, which the tests use to go back to defaults. The entries must bring their own line
    // ends.
    void TransferIni(const std::string& entries) { windir.write("ZAL.INI", "[ZAL]\n" + entries); }
    void ProductIni(const std::string& entries) {
        windir.write("CORVN.INI", "[Corvane-S v8]\n" + entries);
    }

    // googletest builds a new fixture object for each test, so no settings file is carried over
    // from one test to the next.
    TempDir windir;
    // Starts non-empty, so that a routine which fails without clearing its buffer is caught by a
    // comparison with the empty string.
    char buffer[kSettingRoom] = "not touched";
};

// With no ZAL.INI at all, LanguageDir, Input and Language fall back to usable defaults and
// succeed, while Mode has only the default 0, which counts as missing.
TEST_F(SettingsTest, NoTransferIni) {
    EXPECT_FALSE(Settings_HasTransferIni());
    EXPECT_EQ(Settings_GetLanguageDir(buffer), msg::Success);
    EXPECT_STREQ(buffer, kInstalledLanguageDir);
    // 9 is neither the default nor a known mode, so reading 0 afterwards proves that the routine
    // stores the value even when it reports a failure.
    std::int16_t mode = 9;
    EXPECT_EQ(Settings_GetMode(mode), msg::OwnSettingMissing);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(Settings_GetInput(buffer), msg::Success);
    EXPECT_STREQ(buffer, "NewData.ZAL");
    EXPECT_EQ(Settings_GetLanguage(buffer), msg::Success);
    EXPECT_STREQ(buffer, "<English>");
}

// An empty entry and an absent one differ: "Language=" fails with an empty buffer, while no
// Language line gives the default. Both make the start-up check false, because that check wants a
// value really present in the file.
TEST_F(SettingsTest, LanguageEntry) {
    TransferIni("Language=\n");
    EXPECT_FALSE(Settings_HasTransferIni());
    EXPECT_EQ(Settings_GetLanguage(buffer), msg::OwnSettingMissing);
    EXPECT_STREQ(buffer, "");

    // ZAL.INI exists here and has a valid entry, yet the start-up check stays false: it looks for
    // Language, not for the file or for just any entry.
    TransferIni("Mode=1\n");
    EXPECT_FALSE(Settings_HasTransferIni());
    EXPECT_EQ(Settings_GetLanguage(buffer), msg::Success);
    EXPECT_STREQ(buffer, "<English>");

    // Lower-case key and blanks around the equals sign: keys match in any letter case, and the
    // blanks do not become part of the value.
    TransferIni("language = ZAL_DEU.DLL\n");
    EXPECT_TRUE(Settings_HasTransferIni());
    EXPECT_EQ(Settings_GetLanguage(buffer), msg::Success);
    EXPECT_STREQ(buffer, "ZAL_DEU.DLL");
}

// Settings_GetMode fails only for 0, whether it was written as 0 or comes from text, an empty
// entry or no entry. It does not check for known modes, so 3 and -1 succeed; Settings_IsAutomatic
// then treats them as manual.
TEST_F(SettingsTest, Mode) {
    // The last row guards the narrowing to 16 bits: 65538 is 65536 + 2, so keeping just the low 16
    // bits would give 2 and switch automatic mode on. The value must stop at 32767 instead.
    const struct {
        const char* entries;
        std::int16_t mode;
        MessageId result;
        bool automatic;
    } cases[] = {
        {"", 0, msg::OwnSettingMissing, false},
        {"Mode=0\n", 0, msg::OwnSettingMissing, false},
        {"Mode=auto\n", 0, msg::OwnSettingMissing, false},
        {"Mode=\n", 0, msg::OwnSettingMissing, false},
        {"Mode=1\n", 1, msg::Success, false},
        {"Mode=2\n", 2, msg::Success, true},
        {"Mode=3\n", 3, msg::Success, false},
        {"Mode=-1\n", -1, msg::Success, false},
        {"Mode=65538\n", INT16_MAX, msg::Success, false},  // never wrapped into 2
    };
    for (const auto& c : cases) {
        TransferIni(c.entries);
        // 99 appears in no row, so a mode left unstored shows up as a mismatch.
        std::int16_t mode = 99;
        EXPECT_EQ(Settings_GetMode(mode), c.result) << c.entries;
        EXPECT_EQ(mode, c.mode) << c.entries;
        EXPECT_EQ(Settings_IsAutomatic(), c.automatic) << c.entries;
    }
}

// Setting one entry must leave the rest of the file alone.
TEST_F(SettingsTest, ModeIsWrittenAsADecimalNumber) {
    TransferIni("Language=ZAL_ENG.DLL\nMode=1\n");
    EXPECT_EQ(Settings_SetMode(kModeAutomatic), msg::Success);
    // Compares the file byte for byte: the Mode line is changed in place, with no second Mode line
    // added, and the Language line before it keeps its position and spelling.
    EXPECT_EQ(windir.read("ZAL.INI"), "[ZAL]\nLanguage=ZAL_ENG.DLL\nMode=2\n");
    std::int16_t mode = 0;
    EXPECT_EQ(Settings_GetMode(mode), msg::Success);
    EXPECT_EQ(mode, kModeAutomatic);
}

TEST_F(SettingsTest, FailedWritesGive5444) {
    // A directory at the file's name makes the write fail for every user. Taking away write
    // permission would not do, since root could still write and the test would then depend on who
    // runs it.
    std::filesystem::create_directory(windir.file("ZAL.INI"));
    EXPECT_EQ(Settings_SetMode(kModeManual), msg::OwnSettingMissing);
    EXPECT_EQ(Settings_SetInput("a.ZAL"), msg::OwnSettingMissing);
    EXPECT_EQ(Settings_SetLanguage("ZAL_ENG.DLL"), msg::OwnSettingMissing);
}

// Unlike a missing Input, which gives "NewData.ZAL", an empty one is an error. 259 characters is
// the longest value that fits, as the 260th byte holds the terminating zero.
TEST_F(SettingsTest, InputValues) {
    TransferIni("Input=Persons.TXT\n");
    EXPECT_EQ(Settings_GetInput(buffer), msg::Success);
    EXPECT_STREQ(buffer, "Persons.TXT");

    TransferIni("Input=\n");
    EXPECT_EQ(Settings_GetInput(buffer), msg::OwnSettingMissing);
    EXPECT_STREQ(buffer, "");

    // 259 characters fit.
    TransferIni("Input=" + std::string(259, 'n') + "\n");
    EXPECT_EQ(Settings_GetInput(buffer), msg::Success);
    EXPECT_EQ(std::string(buffer), std::string(259, 'n'));
}

// A value that does not fit its room, or an Input that would lead out of the product directory,
// is never used, never cut, and is named with its file and key; so is an unknown Encoding.
TEST_F(SettingsTest, RefusedValuesAreNamedAndNeverUsed) {
    const std::string tooLong = "the value is longer than 259 characters; it is refused, not cut";
    const std::string notAName =
        "not a file name in the product directory (no \"/\", \"\\\" or \"..\")";
    // Without a folder of this system the product directory would be "/".
    const std::string noFolder =
        "names no folder of this system; give the full path of the product's program, such as "
        "/opt/corvane/ROUTER.EXE";
    // One row is one bad entry in one file. The plain function pointer works because the readers
    // listed share the signature of a buffer in and a message id out; readers with a typed result
    // have tests of their own.
    const struct {
        const char* file;
        std::string entry;
        SettingKey key;
        MessageId (*read)(char*);
        MessageId result;
        std::string refusal;  // after "<file> [<section>] <key>: "
    } cases[] = {
        {"CORVN.INI", "Router.Exe=" + std::string(100000, '/'), SettingKey::RouterExe,
         Settings_GetProductDir, msg::ProductSettingMissing, tooLong},
        {"CORVN.INI", "Router.Exe=ROUTER.EXE", SettingKey::RouterExe, Settings_GetProductDir,
         msg::ProductSettingMissing, noFolder},
        {"CORVN.INI", "Router.Exe=C:\\Corvane\\ROUTER.EXE", SettingKey::RouterExe,
         Settings_GetProductDir, msg::ProductSettingMissing, noFolder},
        {"CORVN.INI", "Router.Exe=C:ROUTER.EXE", SettingKey::RouterExe, Settings_GetProductDir,
         msg::ProductSettingMissing, noFolder},
        {"ZAL.INI", "Language=" + std::string(260, 'l'), SettingKey::Language, Settings_GetLanguage,
         msg::OwnSettingMissing, tooLong},
        {"ZAL.INI", "LanguageDir=/" + std::string(300, 'd'), SettingKey::LanguageDir,
         Settings_GetLanguageDir, msg::OwnSettingMissing, tooLong},
        {"ZAL.INI", "Input=" + std::string(300, 'n'), SettingKey::Input, Settings_GetInput,
         msg::OwnSettingMissing, tooLong},
        {"ZAL.INI", "Input=../../x/victim", SettingKey::Input, Settings_GetInput,
         msg::OwnSettingMissing, notAName},
        {"ZAL.INI", "Input=/etc/passwd", SettingKey::Input, Settings_GetInput,
         msg::OwnSettingMissing, notAName},
        {"ZAL.INI", "Input=..\\x.ZAL", SettingKey::Input, Settings_GetInput, msg::OwnSettingMissing,
         notAName},
        {"ZAL.INI", "Input=..", SettingKey::Input, Settings_GetInput, msg::OwnSettingMissing,
         notAName},
        {"ZAL.INI", "Input=.", SettingKey::Input, Settings_GetInput, msg::OwnSettingMissing,
         notAName},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message by its first 40 characters, since one entry carries a
        // value 100000 characters long.
        SCOPED_TRACE(c.entry.substr(0, 40));
        // Both files are first reset to usable contents, and then the one under test is
        // overwritten. A failure of the joined path further down can then come only from the entry
        // of this row.
        windir.write("CORVN.INI", "[Corvane-S v8]\nRouter.Exe=/opt/product/router.exe\n");
        windir.write("ZAL.INI", "[ZAL]\nLanguage=ZAL_ENG.DLL\nLanguageDir=/lang\n");
        const std::string section = std::string(c.file) == "CORVN.INI" ? "Corvane-S v8" : "ZAL";
        // The file now holds just the bad entry, so the good values written above for this file
        // are gone, while the other file keeps its own.
        windir.write(c.file, "[" + section + "]\n" + c.entry + "\n");
        strcpy(buffer, "x");
        EXPECT_EQ(c.read(buffer), c.result);
        EXPECT_STREQ(buffer, "");
        // The key is the text before the first equals sign, for example "Input" from
        // "Input=../../x/victim", so the expected message needs no extra column in the table.
        const std::string key = c.entry.substr(0, c.entry.find('='));
        EXPECT_EQ(Settings_Refusal(c.key),
                  std::string(c.file) + " [" + section + "] " + key + ": " + c.refusal);
        // Only these two values take part in the transfer path; a bad Language or LanguageDir does
        // not affect it.
        if (c.key == SettingKey::RouterExe || c.key == SettingKey::Input) {
            strcpy(buffer, "x");
            // A refused Router.Exe must stop the path. It may not be treated like a missing one,
            // which contributes an empty directory and would turn the result into a bare relative
            // file name.
            EXPECT_EQ(Settings_GetTransferPath(buffer), c.result) << "no path from a refused value";
            EXPECT_STREQ(buffer, "");
        }
    }
    // A missing or usable value has nothing to name.
    windir.write("ZAL.INI", "[ZAL]\nInput=a.ZAL\n");
    // Router.Exe still holds the good path from the last round of the loop and Input was just
    // written, so these two are usable; the other twelve keys are missing. Both situations must
    // give an empty text. A new SettingKey has to be added to this list by hand.
    for (SettingKey key : {SettingKey::RouterExe, SettingKey::Language, SettingKey::LanguageDir,
                           SettingKey::Input, SettingKey::Encoding, SettingKey::ArchiveKeep,
                           SettingKey::MaxDeletes, SettingKey::GroupLines, SettingKey::GroupMillis,
                           SettingKey::InputPattern, SettingKey::ExpectEvery,
                           SettingKey::MetricsFile, SettingKey::HistoryKeep, SettingKey::History}) {
        EXPECT_EQ(Settings_Refusal(key), "");
    }
}

// A FIFO or a device at a settings file's name gives no entry and is never replaced; the
// refusal names the file and what it is.
TEST_F(SettingsTest, NonRegularFilesAtTheSettingsPathsAreRefused) {
    // Full paths are kept because the refusal text is expected to contain them.
    const std::string zalIni = windir.file("ZAL.INI");
    const std::string corvnIni = windir.file("CORVN.INI");
    // Opening a FIFO for reading normally blocks until a writer appears, and this one has no
    // writer. A routine that opened it like an ordinary file would hang here instead of failing.
    ASSERT_EQ(mkfifo(zalIni.c_str(), 0600), 0);
    // A link to a device that delivers zero bytes without end: a read up to end of file would not
    // finish. It also shows that the type that counts is that of the link's target, since the
    // refusal speaks of a character device and not of a link.
    std::filesystem::create_symlink("/dev/zero", corvnIni);

    EXPECT_FALSE(Settings_HasTransferIni());
    EXPECT_FALSE(Settings_HasProductIni());
    EXPECT_EQ(Settings_GetProductDir(buffer), msg::ProductSettingMissing);
    // The writers must refuse too. Writing a new file over the name would succeed as a write but
    // would destroy the FIFO.
    EXPECT_EQ(Settings_SetMode(kModeAutomatic), msg::OwnSettingMissing);
    EXPECT_EQ(Settings_SetInput("a.ZAL"), msg::OwnSettingMissing);
    EXPECT_EQ(Settings_Refusal(SettingKey::Input),
              "ZAL.INI [ZAL] Input: " + zalIni +
                  ": a FIFO, not a regular file; a settings file must be a regular file of at "
                  "most 1 MiB");
    EXPECT_EQ(Settings_Refusal(SettingKey::RouterExe),
              "CORVN.INI [Corvane-S v8] Router.Exe: " + corvnIni +
                  ": a character device, not a regular file; a settings file must be a regular "
                  "file of at most 1 MiB");
    // lstat describes the entry at the name itself, without opening it or following links, so it
    // shows whether the FIFO is still there after the refused writes.
    struct stat info {};
    ASSERT_EQ(lstat(zalIni.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // is_symlink does not follow the link, so this fails if the link was replaced by a regular
    // file.
    EXPECT_TRUE(std::filesystem::is_symlink(corvnIni));
}

// Tests the predicate alone first, then that the writer obeys it. A leading dot, blanks and
// several single dots are allowed.
TEST_F(SettingsTest, TransferFileNames) {
    for (const char* name : {"NewData.ZAL", "a", ".hidden.ZAL", "a b.ZAL", "x.y.ZAL"}) {
        EXPECT_TRUE(Settings_IsTransferFileName(name)) << name;
    }
    // The test for ".." looks anywhere in the name, so "a..ZAL" is refused although it would stay
    // in its directory. The backslash is refused as well, even though it is an ordinary character
    // in file names on this system.
    for (const char* name :
         {"", ".", "..", "../a.ZAL", "a/b.ZAL", "/a.ZAL", "a\\b.ZAL", "a..ZAL", "C:\\X\\A.ZAL"}) {
        EXPECT_FALSE(Settings_IsTransferFileName(name)) << name;
    }
    // A null pointer is answered with false, not read.
    EXPECT_FALSE(Settings_IsTransferFileName(nullptr));
    // A name that Input could not hold is not written either.
    TransferIni("Input=old.ZAL\n");
    // What remains after the directory is taken off is what gets tested: "/x/.." leaves "..",
    // "/dir/" leaves an empty name, and "a\b.ZAL" has no "/" to split at and keeps its backslash.
    for (const char* given : {"/x/..", "a\\b.ZAL", "/dir/"}) {
        EXPECT_EQ(Settings_SetInput(given), msg::OwnSettingMissing) << given;
    }
    // Reading the old name back proves that the refusal came before any change to the file.
    EXPECT_EQ(Settings_GetInput(buffer), msg::Success);
    EXPECT_STREQ(buffer, "old.ZAL");
}

// Letter case is ignored, but the spelling is otherwise exact: "utf8" without the hyphen is
// refused. An empty entry is refused too, while a missing one means Windows-1252.
TEST_F(SettingsTest, Encoding) {
    const struct {
        const char* entries;
        MessageId result;
        TextEncoding encoding;
    } cases[] = {
        {"", msg::Success, TextEncoding::Windows1252},
        {"Encoding=windows-1252\n", msg::Success, TextEncoding::Windows1252},
        {"Encoding=Windows-1252\n", msg::Success, TextEncoding::Windows1252},
        {"Encoding=utf-8\n", msg::Success, TextEncoding::Utf8},
        {"encoding = UTF-8\n", msg::Success, TextEncoding::Utf8},
        {"Encoding=utf8\n", msg::OwnSettingMissing, TextEncoding::Windows1252},
        {"Encoding=latin-1\n", msg::OwnSettingMissing, TextEncoding::Windows1252},
        {"Encoding=\n", msg::OwnSettingMissing, TextEncoding::Windows1252},
    };
    for (const auto& c : cases) {
        TransferIni(c.entries);
        // Starts as the encoding that failures and the default do not give, so the Windows-1252
        // rows prove that the variable is written.
        TextEncoding encoding = TextEncoding::Utf8;
        EXPECT_EQ(Settings_GetEncoding(encoding), c.result) << c.entries;
        EXPECT_EQ(encoding, c.encoding) << c.entries;
        // Ties the two routines together: there is a refusal text exactly when the reader fails.
        EXPECT_EQ(Settings_Refusal(SettingKey::Encoding).empty(), c.result == msg::Success);
    }
    EXPECT_STREQ(Settings_EncodingName(TextEncoding::Windows1252), "windows-1252");
    EXPECT_STREQ(Settings_EncodingName(TextEncoding::Utf8), "utf-8");
}

// Only digits count as a number here: a sign, a unit or a word makes the whole value invalid, and
// its leading digits are not used.
TEST_F(SettingsTest, ArchiveKeep) {
    const std::string refusal =
        "ZAL.INI [ZAL] ArchiveKeep: not a count; it must be a whole number, 0 for no archive";
    // 4294967295 is the largest 32-bit value and is accepted; one more must be refused, because
    // wrapped to 32 bits it would become 0, which is itself a valid setting. On failure the stored
    // value is 0 and not the default of 30, so the result must be checked to tell a bad entry from
    // "ArchiveKeep=0".
    const struct {
        const char* entries;
        MessageId result;
        std::uint32_t keep;
    } cases[] = {
        {"", msg::Success, kArchiveKeepDefault},
        {"ArchiveKeep=0\n", msg::Success, 0},
        {"archivekeep = 7\n", msg::Success, 7},
        {"ArchiveKeep=4294967295\n", msg::Success, 4294967295u},
        {"ArchiveKeep=4294967296\n", msg::OwnSettingMissing, 0},
        {"ArchiveKeep=-1\n", msg::OwnSettingMissing, 0},
        {"ArchiveKeep=+3\n", msg::OwnSettingMissing, 0},
        {"ArchiveKeep=3 days\n", msg::OwnSettingMissing, 0},
        {"ArchiveKeep=ten\n", msg::OwnSettingMissing, 0},
        {"ArchiveKeep=\n", msg::OwnSettingMissing, 0},
    };
    for (const auto& c : cases) {
        TransferIni(c.entries);
        std::uint32_t keep = 99;
        EXPECT_EQ(Settings_GetArchiveKeep(keep), c.result) << c.entries;
        EXPECT_EQ(keep, c.keep) << c.entries;
        EXPECT_EQ(Settings_Refusal(SettingKey::ArchiveKeep),
                  c.result == msg::Success ? std::string() : refusal)
            << c.entries;
    }
}

// Both keys run through one table because they follow the same rule with different upper limits.
// Each limit is tried at the last accepted number and the first refused one, such as 100000 and
// 100001. 0 is below the range for both, and a refused value is neither clamped nor taken in part:
// "200 ms" gives the default, not a parsed 200.
TEST_F(SettingsTest, GroupLinesAndGroupMillis) {
    const struct {
        SettingKey key;
        const char* entries;
        MessageId result;
        std::uint32_t value;
    } cases[] = {
        {SettingKey::GroupLines, "", msg::Success, kGroupLinesDefault},
        {SettingKey::GroupLines, "GroupLines=1\n", msg::Success, 1},
        {SettingKey::GroupLines, "grouplines = 250\n", msg::Success, 250},
        {SettingKey::GroupLines, "GroupLines=100000\n", msg::Success, 100000},
        {SettingKey::GroupLines, "GroupLines=100001\n", msg::OwnSettingMissing, kGroupLinesDefault},
        {SettingKey::GroupLines, "GroupLines=0\n", msg::OwnSettingMissing, kGroupLinesDefault},
        {SettingKey::GroupLines, "GroupLines=-5\n", msg::OwnSettingMissing, kGroupLinesDefault},
        {SettingKey::GroupLines, "GroupLines=1e3\n", msg::OwnSettingMissing, kGroupLinesDefault},
        {SettingKey::GroupLines, "GroupLines=\n", msg::OwnSettingMissing, kGroupLinesDefault},
        {SettingKey::GroupMillis, "", msg::Success, kGroupMillisDefault},
        {SettingKey::GroupMillis, "GroupMillis=1\n", msg::Success, 1},
        {SettingKey::GroupMillis, "GroupMillis=60000\n", msg::Success, 60000},
        {SettingKey::GroupMillis, "GroupMillis=60001\n", msg::OwnSettingMissing,
         kGroupMillisDefault},
        {SettingKey::GroupMillis, "GroupMillis=0\n", msg::OwnSettingMissing, kGroupMillisDefault},
        {SettingKey::GroupMillis, "GroupMillis=200 ms\n", msg::OwnSettingMissing,
         kGroupMillisDefault},
        {SettingKey::GroupMillis, "GroupMillis=99999999999\n", msg::OwnSettingMissing,
         kGroupMillisDefault},
    };
    for (const auto& c : cases) {
        TransferIni(c.entries);
        // 7 is no row's expected value, so the default must really be stored on failure.
        std::uint32_t value = 7;
        const bool lines = c.key == SettingKey::GroupLines;
        // The table holds keys only, so the reader is picked here; a row with any key other than
        // GroupLines would be read as GroupMillis.
        EXPECT_EQ(lines ? Settings_GetGroupLines(value) : Settings_GetGroupMillis(value), c.result)
            << c.entries;
        EXPECT_EQ(value, c.value) << c.entries;
        const std::string refusal =
            lines ? "ZAL.INI [ZAL] GroupLines: not a whole number from 1 to 100000"
                  : "ZAL.INI [ZAL] GroupMillis: not a whole number from 1 to 60000";
        EXPECT_EQ(Settings_Refusal(c.key), c.result == msg::Success ? std::string() : refusal)
            << c.entries;
    }
}

// For these two keys an empty value is a valid choice meaning none, so a missing InputPattern, an
// empty one and a missing MetricsFile succeed with an empty buffer. An empty buffer therefore does
// not show a failure; the returned id does.
TEST_F(SettingsTest, InputPatternAndMetricsFile) {
    // 260 characters, one more than fits beside the terminating zero.
    const std::string tooLong(kSettingRoom, 'a');
    const std::string patternRefusal =
        "ZAL.INI [ZAL] InputPattern: not a name pattern in the product directory (no \"/\", "
        "\"\\\" or \"..\")";
    const std::string metricsRefusal = "ZAL.INI [ZAL] MetricsFile: not the absolute path of a file";
    const std::string longRefusal =
        ": the value is longer than 259 characters; it is refused, not cut";
    const struct {
        SettingKey key;
        std::string entries;
        MessageId result;
        std::string value;
        std::string refusal;
    } cases[] = {
        {SettingKey::InputPattern, "", msg::Success, "", ""},
        {SettingKey::InputPattern, "InputPattern=\n", msg::Success, "", ""},
        {SettingKey::InputPattern, "InputPattern=NewData-*.ZAL\n", msg::Success, "NewData-*.ZAL",
         ""},
        {SettingKey::InputPattern, "inputpattern = A?.zal\n", msg::Success, "A?.zal", ""},
        {SettingKey::InputPattern, "InputPattern=../*.ZAL\n", msg::OwnSettingMissing, "",
         patternRefusal},
        {SettingKey::InputPattern, "InputPattern=in/*.ZAL\n", msg::OwnSettingMissing, "",
         patternRefusal},
        {SettingKey::InputPattern, "InputPattern=C:\\*.ZAL\n", msg::OwnSettingMissing, "",
         patternRefusal},
        {SettingKey::InputPattern, "InputPattern=" + tooLong + "\n", msg::OwnSettingMissing, "",
         "ZAL.INI [ZAL] InputPattern" + longRefusal},
        {SettingKey::MetricsFile, "", msg::Success, "", ""},
        {SettingKey::MetricsFile, "MetricsFile=/var/lib/node/zal.prom\n", msg::Success,
         "/var/lib/node/zal.prom", ""},
        {SettingKey::MetricsFile, "MetricsFile=zal.prom\n", msg::OwnSettingMissing, "",
         metricsRefusal},
        {SettingKey::MetricsFile, "MetricsFile=/var/lib/node/\n", msg::OwnSettingMissing, "",
         metricsRefusal},
        {SettingKey::MetricsFile, "MetricsFile=/\n", msg::OwnSettingMissing, "", metricsRefusal},
        {SettingKey::MetricsFile, "MetricsFile=/" + tooLong + "\n", msg::OwnSettingMissing, "",
         "ZAL.INI [ZAL] MetricsFile" + longRefusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries.substr(0, 40));
        TransferIni(c.entries);
        // The buffer is marked before every row, as many rows expect an empty string that a
        // previous row could have left behind.
        strcpy(buffer, "x");
        const bool pattern = c.key == SettingKey::InputPattern;
        EXPECT_EQ(pattern ? Settings_GetInputPattern(buffer) : Settings_GetMetricsFile(buffer),
                  c.result);
        EXPECT_EQ(std::string(buffer), c.value);
        EXPECT_EQ(Settings_Refusal(c.key), c.refusal);
    }
}

// Each row sets both entries, which are read by separate routines with their own defaults. 36525
// is the last accepted number of days and 36526 the first refused.
TEST_F(SettingsTest, HistoryKeepAndHistory) {
    const std::string keepRefusal =
        "ZAL.INI [ZAL] HistoryKeep: not a number of days from 0 to 36525, 0 keeping everything";
    const std::string historyRefusal =
        "ZAL.INI [ZAL] History: neither 1 (record the change history) nor 0 (record none)";
    // History is compared as text and not as a number, so "00" is refused although it equals zero.
    // When it is refused, recording stays on: a typing mistake does not switch the history off.
    const struct {
        const char* entries;
        MessageId keepResult;
        std::uint32_t days;
        MessageId historyResult;
        bool on;
    } cases[] = {
        {"", msg::Success, kHistoryKeepDefault, msg::Success, true},
        {"HistoryKeep=0\nHistory=0\n", msg::Success, 0, msg::Success, false},
        {"historykeep = 36525\nhistory = 1\n", msg::Success, 36525, msg::Success, true},
        {"HistoryKeep=36526\nHistory=2\n", msg::OwnSettingMissing, kHistoryKeepDefault,
         msg::OwnSettingMissing, true},
        {"HistoryKeep=-1\nHistory=yes\n", msg::OwnSettingMissing, kHistoryKeepDefault,
         msg::OwnSettingMissing, true},
        {"HistoryKeep=\nHistory=\n", msg::OwnSettingMissing, kHistoryKeepDefault,
         msg::OwnSettingMissing, true},
        {"HistoryKeep=30d\nHistory=00\n", msg::OwnSettingMissing, kHistoryKeepDefault,
         msg::OwnSettingMissing, true},
    };
    for (const auto& c : cases) {
        TransferIni(c.entries);
        std::uint32_t days = 7;
        // Starts false because the default and the failure value are both true; a flag left
        // unstored would otherwise go unnoticed.
        bool on = false;
        EXPECT_EQ(Settings_GetHistoryKeep(days), c.keepResult) << c.entries;
        EXPECT_EQ(days, c.days) << c.entries;
        EXPECT_EQ(Settings_GetHistory(on), c.historyResult) << c.entries;
        EXPECT_EQ(on, c.on) << c.entries;
        EXPECT_EQ(Settings_Refusal(SettingKey::HistoryKeep),
                  c.keepResult == msg::Success ? std::string() : keepRefusal)
            << c.entries;
        EXPECT_EQ(Settings_Refusal(SettingKey::History),
                  c.historyResult == msg::Success ? std::string() : historyRefusal)
            << c.entries;
    }
}

// 0 is both a valid entry and the value stored on failure, so only the returned id separates "no
// expectation" from a bad entry. "24h" and "1.5" are refused whole, not read as 24 and 1, and
// 99999999999 does not fit in 32 bits.
TEST_F(SettingsTest, ExpectEvery) {
    const std::string refusal =
        "ZAL.INI [ZAL] ExpectEvery: not a number of hours from 0 to 8784, 0 for none";
    const struct {
        const char* entries;
        MessageId result;
        std::uint32_t hours;
    } cases[] = {
        {"", msg::Success, 0},
        {"ExpectEvery=0\n", msg::Success, 0},
        {"ExpectEvery=26\n", msg::Success, 26},
        {"expectevery = 8784\n", msg::Success, 8784},
        {"ExpectEvery=8785\n", msg::OwnSettingMissing, 0},
        {"ExpectEvery=-1\n", msg::OwnSettingMissing, 0},
        {"ExpectEvery=24h\n", msg::OwnSettingMissing, 0},
        {"ExpectEvery=1.5\n", msg::OwnSettingMissing, 0},
        {"ExpectEvery=\n", msg::OwnSettingMissing, 0},
        {"ExpectEvery=99999999999\n", msg::OwnSettingMissing, 0},
    };
    for (const auto& c : cases) {
        TransferIni(c.entries);
        std::uint32_t hours = 7;
        EXPECT_EQ(Settings_GetExpectEvery(hours), c.result) << c.entries;
        EXPECT_EQ(hours, c.hours) << c.entries;
        EXPECT_EQ(Settings_Refusal(SettingKey::ExpectEvery),
                  c.result == msg::Success ? std::string() : refusal)
            << c.entries;
    }
}

// The kind follows from the form of the value: digits alone give a count, digits with a "%"
// directly after them a percentage, and a plain 0 gives Off. "10 %" is refused because of the
// blank.
TEST_F(SettingsTest, MaxDeletes) {
    using Kind = DeleteLimit::Kind;
    const std::string refusal =
        "ZAL.INI [ZAL] MaxDeletes: not a limit; it must be a count of persons (0 for no limit) or "
        "a percentage of the persons stored from 1% to 100%";
    const struct {
        const char* entries;
        MessageId result;
        Kind kind;
        std::uint32_t value;
    } cases[] = {
        {"", msg::Success, Kind::Count, kMaxDeletesDefault},
        {"MaxDeletes=25\n", msg::Success, Kind::Count, 25},
        {"MaxDeletes=0\n", msg::Success, Kind::Off, 0},
        {"MaxDeletes=10%\n", msg::Success, Kind::Percent, 10},
        {"maxdeletes = 100%\n", msg::Success, Kind::Percent, 100},
        {"MaxDeletes=1%\n", msg::Success, Kind::Percent, 1},
        // 0% would mean "no deletes at all" beside 0 for "no limit": refused, not guessed at.
        {"MaxDeletes=0%\n", msg::OwnSettingMissing, Kind::Count, kMaxDeletesDefault},
        {"MaxDeletes=101%\n", msg::OwnSettingMissing, Kind::Count, kMaxDeletesDefault},
        {"MaxDeletes=2.5%\n", msg::OwnSettingMissing, Kind::Count, kMaxDeletesDefault},
        {"MaxDeletes=10 %\n", msg::OwnSettingMissing, Kind::Count, kMaxDeletesDefault},
        {"MaxDeletes=%\n", msg::OwnSettingMissing, Kind::Count, kMaxDeletesDefault},
        {"MaxDeletes=-5\n", msg::OwnSettingMissing, Kind::Count, kMaxDeletesDefault},
        {"MaxDeletes=many\n", msg::OwnSettingMissing, Kind::Count, kMaxDeletesDefault},
        {"MaxDeletes=\n", msg::OwnSettingMissing, Kind::Count, kMaxDeletesDefault},
    };
    for (const auto& c : cases) {
        TransferIni(c.entries);
        // Differs from the default in both members, so a refused value must restore kind and
        // number together; restoring one alone would leave a mixed limit.
        DeleteLimit limit{Kind::Off, 99};
        EXPECT_EQ(Settings_GetMaxDeletes(limit), c.result) << c.entries;
        EXPECT_EQ(limit.kind, c.kind) << c.entries;
        EXPECT_EQ(limit.value, c.value) << c.entries;
        EXPECT_EQ(Settings_Refusal(SettingKey::MaxDeletes),
                  c.result == msg::Success ? std::string() : refusal)
            << c.entries;
    }
    // The key name is the same text that starts each refusal above, without the colon and the
    // reason.
    EXPECT_EQ(Settings_KeyName(SettingKey::MaxDeletes), "ZAL.INI [ZAL] MaxDeletes");
}

// The same paths go to both writers, since both cut off the directory in the same way. A relative
// directory is removed just like an absolute one.
TEST_F(SettingsTest, SetKeepsOnlyTheFileName) {
    const struct {
        const char* given;
        const char* written;
    } cases[] = {
        {"NEWDATA.ZAL", "NEWDATA.ZAL"},
        {"/x/A.ZAL", "A.ZAL"},
        {"relative/dir/B", "B"},
        {"/lang/ZAL_DEU.DLL", "ZAL_DEU.DLL"},
    };
    for (const auto& c : cases) {
        // Starts every row from the same file, so a name written by the previous row cannot make
        // this one pass.
        TransferIni("Language=ZAL_ENG.DLL\nLanguageDir=/lang\n");
        EXPECT_EQ(Settings_SetInput(c.given), msg::Success) << c.given;
        EXPECT_EQ(Settings_GetInput(buffer), msg::Success);
        EXPECT_STREQ(buffer, c.written);

        // Written after Input into the same file, so this also runs with an entry that the
        // settings routines themselves have added.
        EXPECT_EQ(Settings_SetLanguage(c.given), msg::Success) << c.given;
        EXPECT_EQ(Settings_GetLanguage(buffer), msg::Success);
        EXPECT_STREQ(buffer, c.written);
        // LanguageDir is never written, and stays.
        EXPECT_EQ(Settings_GetLanguageDir(buffer), msg::Success);
        // The file says "/lang"; the closing separator is added when the value is read.
        EXPECT_STREQ(buffer, "/lang/");
    }
}

// The length limit applies to the name that would be stored, not to the path that was given.
TEST_F(SettingsTest, NameTooLongForTheSettingIsNotCut) {
    TransferIni("Input=old.ZAL\n");
    // The name alone has 260 + 4 = 264 characters, over the limit of 259.
    const std::string path = "/dir/" + std::string(260, 'x') + ".ZAL";
    EXPECT_EQ(Settings_SetInput(path.c_str()), msg::OwnSettingMissing);
    // The refused write must leave the previous name in place, neither emptied nor replaced by a
    // shortened one.
    EXPECT_EQ(Settings_GetInput(buffer), msg::Success);
    EXPECT_STREQ(buffer, "old.ZAL");
    // A long directory in front of a short name is no problem.
    const std::string longDirectory = "/" + std::string(400, 'd') + "/new.ZAL";
    // The path has 409 characters, but only the 7 of "new.ZAL" are stored, so the length has to be
    // checked after the directory is removed.
    EXPECT_EQ(Settings_SetInput(longDirectory.c_str()), msg::Success);
    EXPECT_EQ(Settings_GetInput(buffer), msg::Success);
    EXPECT_STREQ(buffer, "new.ZAL");
}

// The directory is everything up to and including the last "/". A value that already ends in one
// is kept whole, "/router.exe" leaves the root, and a relative path is accepted because it does
// name a folder.
TEST_F(SettingsTest, ProductDirectory) {
    const struct {
        const char* router;
        const char* directory;
    } cases[] = {
        {"/opt/product/bin/router.exe", "/opt/product/bin/"},
        {"/opt/product/bin/", "/opt/product/bin/"},
        {"/router.exe", "/"},
        {"rel/router", "rel/"},
    };
    for (const auto& c : cases) {
        ProductIni(std::string("Router.Exe=") + c.router + "\n");
        EXPECT_TRUE(Settings_HasProductIni());
        EXPECT_EQ(Settings_GetProductDir(buffer), msg::Success) << c.router;
        EXPECT_STREQ(buffer, c.directory);
    }
}

// No file, an empty value, a section name that matches only in part, and a section without the key
// all count as missing. The start-up check and the reader must agree on each of them.
TEST_F(SettingsTest, ProductDirectoryMissing) {
    EXPECT_FALSE(Settings_HasProductIni());
    EXPECT_EQ(Settings_GetProductDir(buffer), msg::ProductSettingMissing);
    EXPECT_STREQ(buffer, "");

    for (const char* content : {"[Corvane-S v8]\nRouter.Exe=\n", "[Corvane-S]\nRouter.Exe=/a/b\n",
                                "[Corvane-S v8]\nDatabase=/a/db\n"}) {
        windir.write("CORVN.INI", content);
        EXPECT_FALSE(Settings_HasProductIni()) << content;
        strcpy(buffer, "x");
        EXPECT_EQ(Settings_GetProductDir(buffer), msg::ProductSettingMissing) << content;
        EXPECT_STREQ(buffer, "");
    }
}

// A separator is added only when it is lacking, so "/" does not become "//".
TEST_F(SettingsTest, LanguageDirectory) {
    // The two long rows both hold 259 characters. The first, 1 + 257 + 1, already ends in "/" and
    // fits as it is; the second, 1 + 258, still needs a separator, which makes 260 and leaves no
    // byte for the terminating zero.
    const struct {
        std::string value;
        MessageId result;
        std::string directory;
    } cases[] = {
        {"/lang/", msg::Success, "/lang/"},
        {"/lang", msg::Success, "/lang/"},
        {"/", msg::Success, "/"},
        {"", msg::OwnSettingMissing, ""},
        {"/" + std::string(257, 'l') + "/", msg::Success, "/" + std::string(257, 'l') + "/"},
        // 259 characters and the separator would not fit; cut, they would name another folder.
        {"/" + std::string(258, 'l'), msg::OwnSettingMissing, ""},
    };
    for (const auto& c : cases) {
        TransferIni("LanguageDir=" + c.value + "\n");
        strcpy(buffer, "x");
        EXPECT_EQ(Settings_GetLanguageDir(buffer), c.result) << c.value;
        EXPECT_EQ(std::string(buffer), c.directory);
    }

    // Without the entry, the installation's own libraries; the empty entry above still fails.
    TransferIni("Language=ZAL_ENG.DLL\n");
    strcpy(buffer, "x");
    EXPECT_EQ(Settings_GetLanguageDir(buffer), msg::Success);
    EXPECT_STREQ(buffer, kInstalledLanguageDir);
    // The built-in directory is a constant and not a value read from the file, so its closing
    // separator is checked here; file names are appended to it directly.
    EXPECT_EQ(buffer[std::strlen(buffer) - 1], '/');
    EXPECT_EQ(Settings_Refusal(SettingKey::LanguageDir), "");
}

// The join adds no separator of its own: the directory must already end in one, and an empty
// directory gives the bare name. An empty name is accepted too and gives the directory alone.
TEST_F(SettingsTest, JoinedPathsAreNeverCut) {
    // The limit is on the sum: 200 + 59 = 259 characters fit, 200 + 60 = 260 do not.
    const struct {
        std::string directory;
        std::string name;
        MessageId result;
    } cases[] = {
        {"/dir/", "a.ZAL", msg::Success},
        {"", "a.ZAL", msg::Success},
        {"/dir/", "", msg::Success},
        {std::string(200, 'd'), std::string(59, 'n'), msg::Success},
        {std::string(200, 'd'), std::string(60, 'n'), msg::OwnSettingMissing},
        {std::string(259, 'd'), "a", msg::OwnSettingMissing},
    };
    for (const auto& c : cases) {
        char out[kSettingRoom] = "x";
        EXPECT_EQ(
            Settings_JoinPath(c.directory.c_str(), c.name.c_str(), out, msg::OwnSettingMissing),
            c.result);
        // On failure the output must be empty, so a caller that overlooks the result does not work
        // on part of a path.
        EXPECT_EQ(std::string(out), c.result == msg::Success ? c.directory + c.name : "");
    }
}

// Runs the whole chain: the directory from CORVN.INI, the name from ZAL.INI or its default, then
// the join.
TEST_F(SettingsTest, TransferPath) {
    ProductIni("Router.Exe=/opt/product/router.exe\n");
    TransferIni("Language=ZAL_ENG.DLL\n");
    EXPECT_EQ(Settings_GetTransferPath(buffer), msg::Success);
    EXPECT_STREQ(buffer, "/opt/product/NewData.ZAL");

    TransferIni("Input=Persons.TXT\n");
    EXPECT_EQ(Settings_GetTransferPath(buffer), msg::Success);
    EXPECT_STREQ(buffer, "/opt/product/Persons.TXT");

    // Product directory and Input each fit, but not together.
    ProductIni("Router.Exe=/" + std::string(200, 'p') + "/router.exe\n");
    // The directory takes 1 + 200 + 1 = 202 characters, and 60 more make 262. The failure is
    // charged to Router.Exe and not to Input, because the id passed for a path that is too long
    // belongs to the setting that holds the directory.
    TransferIni("Input=" + std::string(60, 'i') + "\n");
    EXPECT_EQ(Settings_GetTransferPath(buffer), msg::ProductSettingMissing);
    EXPECT_STREQ(buffer, "");

    // A missing product directory contributes nothing.
    std::filesystem::remove(windir.file("CORVN.INI"));
    // Here Router.Exe is missing, not refused, so the call succeeds with a relative path, which
    // the system resolves against the current directory of the process.
    TransferIni("Input=a.ZAL\n");
    EXPECT_EQ(Settings_GetTransferPath(buffer), msg::Success);
    EXPECT_STREQ(buffer, "a.ZAL");
}

// The file is replaced between two reads within one process; a value remembered from the first
// read would give 1 again at the second.
TEST_F(SettingsTest, ChangesByHandAreSeenAtTheNextUse) {
    TransferIni("Mode=1\n");
    std::int16_t mode = 0;
    (void)Settings_GetMode(mode);
    EXPECT_EQ(mode, 1);
    TransferIni("Mode=2\n");
    (void)Settings_GetMode(mode);
    EXPECT_EQ(mode, 2);
}

}  // namespace
