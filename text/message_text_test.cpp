/*
 * Checks loading, formatting and cutting of texts with strings written in the tests, so no
 * language library is needed. TableTextProvider takes the library's place and holds just the ids a
 * test gives it, which makes any other id a missing text. Buffer sizes are chosen around the exact
 * fit, where an error of one byte would show.
 */
#include "text/message_text.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "testing/table_text_provider.h"

namespace {

struct FormatCase {
    const char* format;
    std::string expected;
};

// Every format gets the same two arguments: a count and a name.
TEST(TextFormatString, FormatsOrFallsBackToTheTextAndTheArguments) {
    const FormatCase cases[] = {
        {"%u %s", "7 Smith"},
        {"%lu: %s%%", "7: Smith%"},
        {"%2$s %1$u", "Smith 7"},
        {"%-3u|%.2s", "7  |Sm"},
        {"%s %s", "%s %s (7, Smith)"},        // "%s" for a count
        {"%u %d", "%u %d (7, Smith)"},        // "%d" for a text
        {"%n %s", "%n %s (7, Smith)"},        // writes through a pointer
        {"%p %s", "%p %s (7, Smith)"},        // would show an address
        {"%u %s %s", "%u %s %s (7, Smith)"},  // an argument missing
        {"%u only", "7 only"},                // an argument left over is ignored
        {"Person not found.", "Person not found."},
        {"100% %s", "100% %s (7, Smith)"},
        {"%u %s%", "%u %s% (7, Smith)"},  // an unfinished conversion
        {"", ""},
    };
    for (const FormatCase& c : cases) {
        // A refused format and one that makes fmt::sprintf throw end in the same fallback, so this
        // table cannot tell them apart; the IsRefusedFormat test does.
        EXPECT_EQ(Text_FormatString(c.format, 7u, "Smith"), c.expected) << c.format;
    }
}

TEST(TextFormatString, FormatsWithoutArguments) {
    // Without arguments a valid format is still formatted, so "%%" becomes one sign. The formats
    // below do not fit and come back unchanged, with no empty brackets.
    EXPECT_EQ(Text_FormatString("50%% done"), "50% done");
    EXPECT_EQ(Text_FormatString("100%"), "100%");
    EXPECT_EQ(Text_FormatString("%s"), "%s");
    EXPECT_EQ(Text_FormatString("%n"), "%n");
}

TEST(MessageTextDetail, RefusesPointerConversionsAndHugeWidths) {
    using message_text_detail::IsRefusedFormat;
    EXPECT_FALSE(IsRefusedFormat("plain"));
    // A width or precision given as * has no digits to measure, so the scan passes over it.
    EXPECT_FALSE(IsRefusedFormat("%u|%s|%-08.3lu %*.*s %2$s"));
    EXPECT_FALSE(IsRefusedFormat("100%% pure %%p %%n"));
    EXPECT_TRUE(IsRefusedFormat("%s %n"));
    // The flag, width and length before the p are skipped to reach the type.
    EXPECT_TRUE(IsRefusedFormat("%08lp"));
    EXPECT_TRUE(IsRefusedFormat("%1$hn"));
    // Not refused here, because no type follows the last sign; it is the formatter that rejects
    // it.
    EXPECT_FALSE(IsRefusedFormat("%s%"));
    // 255 is the largest width and precision let through, and 300 is a position.
    EXPECT_FALSE(IsRefusedFormat("%255u %.255s %300$s"));
    EXPECT_TRUE(IsRefusedFormat("%256u"));
    // A long digit run must not wrap round to a small value and slip through.
    EXPECT_TRUE(IsRefusedFormat("%.999999999999999999999s"));
    // The position and the minus are passed first, and only then is the width measured.
    EXPECT_TRUE(IsRefusedFormat("%2$-999999999d"));
}

TEST(TextFormatString, HugeWidthGivesTheFallbackText) {
    EXPECT_EQ(Text_FormatString("%999999999u lines", 7u), "%999999999u lines (7)");
}

TEST(TextWithoutMnemonic, DropsTheMarksAndKeepsADoubledAmpersand) {
    // In UTF-8 no byte of a multi-byte character equals &, so working byte by byte leaves the Ü
    // whole.
    const std::pair<const char*, const char*> cases[] = {
        {"&Name:", "Name:"},
        {"Delete &Rest", "Delete Rest"},
        {"Ü&bertragen", "Übertragen"},
        {"Smith && Co", "Smith & Co"},
        {"no mark", "no mark"},
        {"end &", "end &"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Text_WithoutMnemonic(text), expected) << text;
    }
}

TEST(TextFormat, CutsAtTheEndOfTheBuffer) {
    struct CutCase {
        std::size_t room;
        std::string stored;
    };
    const CutCase cases[] = {
        {1, ""},            // room for the NUL only
        {9, "Adding S"},    // one character over
        {10, "Adding Sm"},  // exact fit
        {64, "Adding Sm"},
    };
    for (const CutCase& c : cases) {
        // One byte more than the largest room, so out[c.room] exists for 64 too.
        char out[65];
        // Fills the buffer with a known byte so that a write past the room shows up.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(Text_Format(out, c.room, "Adding %s", "Sm"), c.stored.size()) << c.room;
        EXPECT_EQ(std::string(out), c.stored) << c.room;
        EXPECT_EQ(out[c.room], 'x') << c.room;  // nothing written past the room
    }
    // With no room not even the NUL may be stored, and a single character is enough to show it.
    char untouched = 'x';
    EXPECT_EQ(Text_Format(&untouched, 0, "Adding %s", "Sm"), 0u);
    EXPECT_EQ(untouched, 'x');
}

TEST(TextLoad, LoadsCutsAndMarksMissingTexts) {
    // The second text is longer than kTextRoom, so loading it has to cut it to 255 characters.
    TableTextProvider texts({{msg::FieldName, "Name"}, {msg::FieldPin, std::string(300, 'p')}});
    char buffer[kTextRoom];
    EXPECT_EQ(Text_Load(texts, msg::FieldName, buffer), 4);
    EXPECT_STREQ(buffer, "Name");
    EXPECT_EQ(Text_Load(texts, msg::FieldName, buffer, 5), 4);  // exact fit
    EXPECT_STREQ(buffer, "Name");
    EXPECT_EQ(Text_Load(texts, msg::FieldName, buffer, 4), 3);  // one over
    EXPECT_STREQ(buffer, "Nam");
    EXPECT_EQ(Text_Load(texts, msg::FieldPin, buffer), 255);
    EXPECT_EQ(std::strlen(buffer), 255u);

    EXPECT_EQ(Text_MissingPlaceholder(msg::FieldAction), "[5394]");
    EXPECT_EQ(Text_Load(texts, msg::FieldAction, buffer), 6);
    EXPECT_STREQ(buffer, "[5394]");
    // The placeholder is cut like any other text: room 3 holds "[5" and the NUL.
    EXPECT_EQ(Text_Load(texts, msg::FieldAction, buffer, 3), 2);
    EXPECT_STREQ(buffer, "[5");
    // A length of 0 here means that only the NUL fitted.
    EXPECT_EQ(Text_Load(texts, msg::FieldAction, buffer, 1), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(Text_Get(texts, msg::FieldAction), "[5394]");
    EXPECT_EQ(Text_Get(texts, msg::FieldPin), std::string(255, 'p'));
}

TEST(TextFormatMessage, FormatsTheLanguageText) {
    // These texts show their own id and arguments, so the result proves which text was loaded and
    // in what order the arguments went in.
    const TableTextProvider texts = TableTextProvider::Visible();
    char out[kTextRoom];
    EXPECT_EQ(Text_FormatMessage(texts, msg::ErrorEntry, out, sizeof out, 12u, "Smith", "bad"),
              std::strlen("<5338 12|Smith|bad>"));
    EXPECT_STREQ(out, "<5338 12|Smith|bad>");

    // Room 8 keeps the first seven characters.
    Text_FormatMessage(texts, msg::ErrorEntry, out, 8, 12u, "Smith", "bad");
    EXPECT_STREQ(out, "<5338 1");

    // The count meets %s, so the format does not fit. The fallback lists all three arguments,
    // though the format names only two.
    TableTextProvider misfit({{msg::ErrorEntry, "%s in line %u"}});
    Text_FormatMessage(misfit, msg::ErrorEntry, out, sizeof out, 12u, "Smith", "bad");
    EXPECT_STREQ(out, "%s in line %u (12, Smith, bad)");
}

TEST(TextFormatMessage, MissingTextShowsThePlaceholderAndTheArguments) {
    const TableTextProvider none;
    char out[kTextRoom];
    Text_FormatMessage(none, msg::ErrorEntry, out, sizeof out, 12u, "Smith", "bad");
    EXPECT_STREQ(out, "[5338] (12, Smith, bad)");
    // With no arguments the placeholder stands alone, without brackets.
    Text_FormatMessage(none, msg::RunFinished, out, sizeof out);
    EXPECT_STREQ(out, "[5344]");
    // The cut applies to the finished fallback text, so four characters of the placeholder remain
    // and the arguments are lost.
    Text_FormatMessage(none, msg::ErrorEntry, out, 5, 12u, "Smith", "bad");
    EXPECT_STREQ(out, "[533");
}

}  // namespace
