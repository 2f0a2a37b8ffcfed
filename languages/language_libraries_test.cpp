// The built language libraries against the contract that every language library must meet:
// every string, the placeholders of every format, the display name, the help file and the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "base/message_ids.h"
#include "platform/resource_library.h"
#include "testing/temp_dir.h"
#include "text/library_text.h"
#include "text/message_text.h"

namespace {

// The macro has to come from the build and name the folder where the libraries and their help
// files lie side by side.
std::string LanguageDir() {
    return ZAL_LANGUAGE_DIR;
}

// Builds the result from the length that LoadString returns, so a length of 0 gives an empty text,
// which the tests below take as a missing string. The buffer is well above the 255 characters
// allowed, so a text that is too long shows up as such and is not cut to fit.
std::string Text(ModuleHandle module, unsigned id) {
    char buffer[1024];
    const int length = LoadString(module, id, buffer, sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(length));
}

// The printf conversions of `format`, each as its length modifier and conversion letter
// ("s", "u", "lu"). A '*' width or precision takes an argument of its own and shows as "*".
std::vector<std::string> Conversions(const std::string& format) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        // Steps past the '%'. A second one is a literal percent sign that takes no argument, and
        // the loop's own increment then passes it.
        if (++i < format.size() && format[i] == '%') {
            continue;
        }
        // Skips flags, width and precision without checking their order. For "%-5lu" this passes
        // "-5", and the next loop collects the "l" that goes before the "u".
        while (i < format.size() && std::strchr("-+ #0123456789.*", format[i]) != nullptr) {
            if (format[i] == '*') {
                found.push_back("*");
            }
            ++i;
        }
        std::string conversion;
        while (i < format.size() && std::strchr("hlLqjzt", format[i]) != nullptr) {
            conversion += format[i++];
        }
        // A '%' with nothing after it becomes "<end>", which no expected list holds, so it fails
        // the comparison. Otherwise `i` stays on the conversion letter and the for loop moves past
        // it.
        conversion += i < format.size() ? std::string(1, format[i]) : std::string("<end>");
        found.push_back(conversion);
    }
    return found;
}

// Tests the parser on its own, since the placeholder test below relies on it. In "%*d" the star is
// recorded first and the "d" second, the order in which printf takes the two arguments.
TEST(Conversions, ParsesWhatPrintfWouldConsume) {
    EXPECT_EQ(Conversions("no format, 100%% sure"), std::vector<std::string>{});
    EXPECT_EQ(Conversions("%u\t%s\t%s"), (std::vector<std::string>{"u", "s", "s"}));
    EXPECT_EQ(Conversions("%-5lu of %*d %"), (std::vector<std::string>{"lu", "*", "d", "<end>"}));
}

// The arguments that each format receives; every other string must not have any.
const std::map<unsigned, std::vector<std::string>>& ExpectedConversions() {
    // Built on the first call and shared by later ones. Lists are compared in order, so a
    // translation may not swap placeholders of different kinds. "u" and "lu" are told apart
    // because printf reads each argument by the type its conversion names. A new format needs an
    // entry here, or its placeholders count as errors.
    static const std::map<unsigned, std::vector<std::string>> expected = {
        {msg::AboutVersion, {"s"}},
        {msg::AboutYear, {"s"}},
        {msg::StatusAdding, {"s"}},
        {msg::StatusDeleting, {"s"}},
        {msg::StatusUpdating, {"s"}},
        {msg::StatusIgnoring, {"s"}},
        {msg::SummaryComplete, {"u", "u"}},
        {msg::SummaryAborted, {"u", "u"}},
        {msg::DeleteDone, {"s"}},
        {msg::DeleteRestFinished, {"lu"}},
        {msg::DeleteRestStopped, {"lu"}},
        {msg::ErrorEntry, {"u", "s", "s"}},
        {msg::LogArchived, {"s"}},
        {msg::ArchiveFailed, {"s", "s"}},
        {msg::LinkRefused, {"s"}},
        {msg::LogNotOwn, {"s"}},
        {msg::LogHeld, {"s", "s"}},
        {msg::LogFailureDetail, {"s", "s"}},
        {msg::DeletesHeld, {"u", "u", "s"}},
        {msg::ConfirmManyDeletes, {"u", "u", "s"}},
        {msg::RunResumed, {"u"}},
        {msg::RunAppliedBefore, {"s"}},
        {msg::RunSkippedApplied, {"s"}},
        {msg::BackupAnotherFile, {"s"}},
        {msg::BackupInputChanged, {"s"}},
        {msg::InputChangedWhileRead, {"s"}},
        {msg::SpoolNotWritten, {"s", "s"}},
        {msg::ResumedFromCopy, {"s"}},
        {msg::PickupCannotTell, {"s", "s", "s"}},
        {msg::ProcessesUnreadable, {"u", "u"}},
        {msg::PickupTakenWhenQuiet, {"s"}},
        {msg::IntervalSeconds, {"u"}},
        {msg::IntervalMillis, {"u"}},
        {msg::NoInotify, {"s", "s"}},
        {msg::FolderNotWatched, {"s", "s", "s"}},
        {msg::WatchNeedsAutomatic, {"s"}},
        {msg::InputIsLog, {"s"}},
        {msg::CheckLogTooLong, {"u"}},
        {msg::StatusWatching, {"s", "s", "s"}},
        {msg::StatusRunning, {"s", "s", "s", "s"}},
        {msg::StatusLastRun, {"s", "s", "s", "s", "s"}},
        {msg::StatusHeld, {"s"}},
        {msg::StatusLastDelivery, {"s"}},
        {msg::DeliveryLate, {"u"}},
        {msg::LogRebuilt, {"u"}},
        {msg::RunStoppedAfter, {"u"}},
        {msg::ConfirmDeleteRest, {"lu"}},
        {msg::ProgressLeft, {"s", "s", "s", "s"}},
        {msg::ProgressDone, {"s", "s", "s"}},
        {msg::ProgressNoTotal, {"s", "s"}},
        {msg::LogViewerFailed, {"s"}},
    };
    return expected;
}

// One library under test: its file name within LanguageDir() and the name it must hold for its own
// language.
struct LanguageCase {
    const char* file;
    const char* displayName;
};

// GoogleTest finds this overload through the argument's namespace and prints the file name in
// place of the struct's bytes, so it has to stay in the namespace of LanguageCase.
void PrintTo(const LanguageCase& language, std::ostream* out) {
    *out << language.file;
}

// Loads the library named by the test parameter before each test and frees it afterwards, so the
// test bodies can read from module_ without checking it again.
class LanguageLibrary : public ::testing::TestWithParam<LanguageCase> {
  protected:
    void SetUp() override {
        module_ = LoadLibrary((LanguageDir() + "/" + GetParam().file).c_str());
        // A failed assertion in SetUp makes GoogleTest skip the test body, so no test reads from a
        // library that did not load.
        ASSERT_GT(module_, kAppInstance) << GetParam().file;
    }
    void TearDown() override {
        // TearDown also runs after SetUp has failed, so the handle is tested before it is freed.
        if (module_ >= 32) {
            FreeLibrary(module_);
        }
    }
    ModuleHandle module_ = 0;
};

TEST_P(LanguageLibrary, HoldsEveryStringWithTheRightPlaceholders) {
    for (const MessageId id : msg::kAllMessageIds) {
        const std::string text = Text(module_, id);
        // These checks are EXPECTs, so one run lists each faulty string and does not end at the
        // first.
        EXPECT_FALSE(text.empty()) << "string " << id << " is missing";
        EXPECT_LE(text.size(), 255u) << "string " << id;
        const auto expected = ExpectedConversions().find(id);
        // An id without an entry must have no conversions, so a stray '%' in a plain text fails
        // too.
        EXPECT_EQ(Conversions(text), expected == ExpectedConversions().end()
                                         ? std::vector<std::string>{}
                                         : expected->second)
            << "string " << id << ": " << text;
    }
}

// A control character would be shown as "?": a shipped text holds none but the tab.
TEST_P(LanguageLibrary, HoldsNoControlCharacters) {
    for (const MessageId id : msg::kAllMessageIds) {
        const std::string text = Text(module_, id);
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), Text_IsForbiddenControl))
            << "string " << id << ": " << text;
    }
}

// Line counts and line numbers are 32-bit: every library shows them whole past 65,535.
TEST_P(LanguageLibrary, ShowsCountsPast65535Whole) {
    // Both numbers are too large for 16 bits: cut to that size, 70000 would show as 4464 and 65537
    // as 1, and the searches below would miss them.
    const std::uint32_t lines = 70000;
    const std::uint32_t line = 65537;
    const std::string texts[] = {
        Text_FormatString(Text(module_, msg::SummaryComplete), lines, line),
        Text_FormatString(Text(module_, msg::SummaryAborted), lines, line),
        Text_FormatString(Text(module_, msg::ErrorEntry), line, "Smith", "bad"),
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find('%'), std::string::npos) << "every placeholder was filled: " << text;
        EXPECT_NE(text.find("65537"), std::string::npos) << text;
    }
    // The third text takes only the line number, so 70000 is looked for in the first two.
    EXPECT_NE(texts[0].find("70000"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("70000"), std::string::npos) << texts[1];
}

TEST_P(LanguageLibrary, NamesItselfAndItsSupervisor) {
    const std::string name = Text(module_, msg::LanguageName);
    EXPECT_EQ(name, GetParam().displayName);
    EXPECT_LE(name.size(), 15u);
    // The Login dialog reads at most 20 characters of user name.
    const std::string supervisor = Text(module_, msg::SupervisorName);
    EXPECT_FALSE(supervisor.empty());
    EXPECT_LE(supervisor.size(), 20u);
}

TEST_P(LanguageLibrary, HasItsHelpFileWithEveryContext) {
    const std::string helpFile = Text(module_, msg::HelpFile);
    ASSERT_FALSE(helpFile.empty());
    // The name is appended to the language folder below, so a separator in it would lead to
    // another folder.
    ASSERT_EQ(helpFile.find('/'), std::string::npos) << "a file name, not a path";
    bool ok = false;
    const std::string help = ReadWholeFile(LanguageDir() + "/" + helpFile, &ok);
    ASSERT_TRUE(ok) << helpFile << " is not beside the library";
    for (unsigned context = 1000; context <= 1006; ++context) {
        // The closing quote is part of the search, so a longer number such as context-10001 does
        // not pass for context-1000.
        const std::string anchor = "id=\"context-" + std::to_string(context) + "\"";
        EXPECT_NE(help.find(anchor), std::string::npos) << helpFile << " lacks " << anchor;
    }
}

// Walks the menu tree depth first and adds the id of each command to `commands`, checking captions
// on the way. A popup adds no id of its own, only those found among its children. The caller
// passes in the list, so the recursive calls all fill the same one.
void CollectCommands(const std::vector<MenuItem>& items, std::vector<unsigned>& commands) {
    for (const MenuItem& item : items) {
        if (item.kind == MenuItem::Kind::Popup) {
            EXPECT_FALSE(item.children.empty()) << "empty popup " << item.caption;
            CollectCommands(item.children, commands);
        } else if (item.kind == MenuItem::Kind::Command) {
            EXPECT_FALSE(item.caption.empty()) << "command " << item.id;
            commands.push_back(item.id);
        }
        // Popups need a mnemonic as well as commands; a separator cannot be chosen, so it is left
        // out.
        if (item.kind != MenuItem::Kind::Separator) {
            EXPECT_NE(item.caption.find('&'), std::string::npos) << "no mnemonic: " << item.caption;
        }
    }
}

TEST_P(LanguageLibrary, MenuHoldsEachCommandOnce) {
    Menu menu;
    ASSERT_TRUE(LoadMenu(module_, "menuMain", menu));
    std::vector<unsigned> commands;
    CollectCommands(menu.items, commands);
    // Sorting lets a library arrange its menu freely. Duplicates stay in, so a command that
    // appears twice makes the list too long and fails.
    std::sort(commands.begin(), commands.end());
    // These are the IDM_ numbers of zal_resource_ids.h, from IDM_MODE to IDM_EXIT; a new menu
    // command has to be added in both places.
    EXPECT_EQ(commands, (std::vector<unsigned>{2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008}));
}

// Runs each TEST_P above once for each library listed; a new language joins the contract by a line
// here.
INSTANTIATE_TEST_SUITE_P(Built, LanguageLibrary,
                         ::testing::Values(LanguageCase{"ZAL_ENG.DLL", "English"},
                                           LanguageCase{"ZAL_DEU.DLL", "Deutsch"},
                                           LanguageCase{"ZAL_TEST.DLL", "Test"},
                                           LanguageCase{"ZAL_LONG.DLL", "Long texts"}),
                         [](const auto& info) {
                             // Forms the suffix of the test's name, in which GoogleTest accepts no
                             // dot. "ZAL_ENG.DLL" loses its first four characters and then all
                             // from the dot on, leaving "ENG"; "ZAL_TEST.DLL" becomes "Test".
                             // Suffixes have to differ from one another.
                             const std::string name = std::string(info.param.file).substr(4);
                             return name.substr(0, 4) == "TEST" ? std::string("Test")
                                                                : name.substr(0, name.find('.'));
                         });

TEST(GermanLibrary, KeepsItsUmlauts) {
    const ModuleHandle module = LoadLibrary((LanguageDir() + "/ZAL_DEU.DLL").c_str());
    ASSERT_GT(module, kAppInstance);
    // The resource script is UTF-8; the library holds UTF-16 and the program gets Windows-1252.
    EXPECT_EQ(Text(module, msg::TransferTitle),
              "\xDC"
              "bertragung");
    // A hex escape takes in every hex digit that follows, which is why \xDC stands apart from
    // "bertragung". The "s" here is no hex digit, so \xF6 needs no split.
    EXPECT_EQ(Text(module, msg::ButtonDelete), "&L\xF6schen");
    // Menu captions are read through LoadMenu and not LoadString, so their umlauts are checked
    // separately.
    Menu menu;
    ASSERT_TRUE(LoadMenu(module, "menuMain", menu));
    // These are assertions because the comparison below indexes the first entry of the first
    // popup.
    ASSERT_FALSE(menu.items.empty());
    ASSERT_FALSE(menu.items[0].children.empty());
    EXPECT_EQ(menu.items[0].children[0].caption,
              "&\xDC"
              "bertragen...");
    FreeLibrary(module);
}

// Pins the texts of the test library, where a string is its own number in angle brackets unless it
// is listed in `special`.
TEST(TestLibrary, ShowsEveryNumberAndItsArguments) {
    const ModuleHandle module = LoadLibrary((LanguageDir() + "/ZAL_TEST.DLL").c_str());
    ASSERT_GT(module, kAppInstance);
    // Texts that must match to the letter. The first three serve as real values, such as the name
    // of a help file that has to exist, so a bare number would not do. The formats carry the
    // numbers of zal_resource_ids.h, where 5338 is IDS_ErrorEntry.
    const std::map<unsigned, std::string> special = {
        {msg::LanguageName, "Test"},
        {msg::HelpFile, "ZAL_TEST.HTM"},
        {msg::SupervisorName, "Supervisor"},
        {msg::ErrorEntry, "<5338 %u|%s|%s>"},
        {msg::SummaryComplete, "<5332 %u|%u>"},
        {msg::DeleteRestStopped, "<5337 %lu>"},
    };
    for (const MessageId id : msg::kAllMessageIds) {
        const std::string text = Text(module, id);
        const auto fixed = special.find(id);
        if (fixed != special.end()) {
            EXPECT_EQ(text, fixed->second);
        } else {
            // "<NNNN>", or "<NNNN %...>" for a format: the number shows which string it is.
            const std::string number = "<" + std::to_string(id);
            // rfind with position 0 can match only at the start, which makes this a test of the
            // prefix.
            EXPECT_EQ(text.rfind(number, 0), 0u) << id << ": " << text;
            // The number has to end here, or "<16" would also accept a text such as "<160>". The
            // size is tested first because the EXPECT above does not stop the test, so a shorter
            // text can get this far.
            EXPECT_TRUE(text.size() > number.size() &&
                        (text[number.size()] == '>' || text[number.size()] == ' '))
                << id << ": " << text;
        }
    }
    FreeLibrary(module);
}

}  // namespace
