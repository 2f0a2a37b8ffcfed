/*
 * Pins the Windows-1252 upper-casing and the UTF-8 conversions to expected bytes written out by
 * hand, and sweeps all 256 byte values where a rule must hold for each one. The upper-casing table
 * is reached one byte at a time through a small helper and once through the buffer function. The
 * tests share no state and can run in any order.
 */
#include "platform/cp1252.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The cast to unsigned char keeps a high result positive: where char is signed, 0xC0 would
// otherwise come back as 0xFFFFFFC0 and match no expected value.
unsigned Upper(unsigned byte) {
    return static_cast<unsigned char>(Cp1252_ToUpper(static_cast<char>(byte)));
}

TEST(AnsiUpperBuff, FollowsTheWindowsAnsiRules) {
    struct Case {
        unsigned in, out;
    };
    // '`' and '{' are the neighbours of a-z and catch a range that is one too wide. 0xDF, 0xB5,
    // 0xAA, 0xBA and 0x83 have no capital in the character set and stay.
    const Case cases[] = {
        {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'0', '0'},   {'{', '{'},   {'`', '`'},
        {0x00, 0x00}, {0xE0, 0xC0}, {0xE9, 0xC9}, {0xF6, 0xD6}, {0xF7, 0xF7}, {0xF8, 0xD8},
        {0xFE, 0xDE}, {0xFF, 0x9F}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xDF, 0xDF},
        {0xB5, 0xB5}, {0xAA, 0xAA}, {0xBA, 0xBA}, {0x83, 0x83}, {0x8A, 0x8A}, {0xC0, 0xC0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Upper(c.in), c.out) << std::hex << c.in;
    }
}

TEST(AnsiUpperBuff, ChangesOnlyTheLowerCaseLetters) {
    int changed = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const unsigned upper = Upper(byte);
        EXPECT_EQ(Upper(upper), upper) << std::hex << byte;  // capitals stay
        changed += upper != byte ? 1 : 0;
    }
    // a-z, 0xE0-0xFE without 0xF7, and the four special pairs.
    EXPECT_EQ(changed, 26 + 30 + 4);
}

TEST(AnsiUpperBuff, WorksOnExactlyTheGivenLength) {
    char buffer[] = "ab\0cd\xe4";
    // Five bytes reach past the embedded NUL to 'd'; the sixth, 0xE4, would become 0xC4 if the
    // length were overrun.
    AnsiUpperBuff(buffer, 5);
    EXPECT_EQ(std::string(buffer, 6), std::string("AB\0CD\xe4", 6));
    AnsiUpperBuff(buffer, 0);
    EXPECT_EQ(buffer[0], 'A');
}

TEST(Cp1252ToUtf8, ConvertsEachByte) {
    EXPECT_EQ(Cp1252_ToUtf8("plain ASCII ~"), "plain ASCII ~");
    EXPECT_EQ(Cp1252_ToUtf8("\x80"), "\u20ac");
    EXPECT_EQ(Cp1252_ToUtf8("M\xfcller"), "M\u00fcller");
    EXPECT_EQ(Cp1252_ToUtf8("\x9f\x8a\x99"), "\u0178\u0160\u2122");
    EXPECT_EQ(Cp1252_ToUtf8("\xa0\xff"), "\u00a0\u00ff");
    EXPECT_EQ(Cp1252_ToUtf8("\x81\x8d\x8f\x90\x9d"), "\u0081\u008d\u008f\u0090\u009d");
    EXPECT_EQ(Cp1252_ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Cp1252FromUtf8, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    std::string back;
    // True is expected even for the five undefined bytes, since their C1 controls convert back
    // exactly.
    EXPECT_TRUE(Cp1252_FromUtf8(Cp1252_ToUtf8(all), back));
    EXPECT_EQ(back, all);
}

TEST(Cp1252FromUtf8, ReplacesWhatItCannotHold) {
    struct Case {
        const char* utf8;
        const char* expected;
    };
    // The count of '?' follows from where decoding stops. After 0xED the byte 0xA0 is out of
    // range, so only the lead is consumed, and 0xA0 and 0x80 then fail singly: three. In 0xE2 0x82
    // both bytes are a valid beginning: one.
    const Case cases[] = {
        {"\u0100", "?"},               // outside the character set
        {"\u0080", "?"},               // the C1 control whose byte is the euro sign
        {"x\U0001F600y", "x?y"},       // four bytes, one character
        {"\x80", "?"},                 // a lone continuation byte
        {"\xe2\x82", "?"},             // a sequence cut short: one replacement
        {"\xe2\x82z", "?z"},           // ... and the next character is kept
        {"\xc0\xaf", "??"},            // an overlong form
        {"\xed\xa0\x80", "???"},       // a surrogate
        {"\xf4\x90\x80\x80", "????"},  // beyond U+10FFFF
        {"\xff", "?"},
    };
    for (const Case& c : cases) {
        // The old content must be gone afterwards, not appended to.
        std::string out = "old";
        EXPECT_FALSE(Cp1252_FromUtf8(c.utf8, out)) << c.utf8;
        EXPECT_EQ(out, c.expected) << c.utf8;
    }
    EXPECT_EQ(Cp1252_FromUtf8("\u20ac \u0178"), "\x80 \x9f");
}

}  // namespace
