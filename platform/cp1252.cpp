#include "platform/cp1252.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// The Unicode characters of bytes 0x80 to 0x9F. The five undefined bytes map to the C1 control
// of the same number, so that every byte survives the round trip.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr bool IsUndefinedByte(unsigned byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

constexpr std::array<unsigned char, 256> MakeUpperTable() {
    std::array<unsigned char, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        table[i] = static_cast<unsigned char>(i);
    }
    for (unsigned i = 'a'; i <= 'z'; ++i) {
        table[i] = static_cast<unsigned char>(i - 0x20);
    }
    for (unsigned i = 0xE0; i <= 0xFE; ++i) {
        if (i != 0xF7) {  // the division sign has no capital
            table[i] = static_cast<unsigned char>(i - 0x20);
        }
    }
    table[0xFF] = 0x9F;  // ÿ -> Ÿ
    table[0x9A] = 0x8A;  // š -> Š
    table[0x9C] = 0x8C;  // œ -> Œ
    table[0x9E] = 0x8E;  // ž -> Ž
    return table;
}

constexpr std::array<unsigned char, 256> kUpper = MakeUpperTable();

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The Windows-1252 byte of `code`, or -1 when the character set has none.
int ByteOf(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        return static_cast<int>(code);
    }
    if (code >= 0x80 && code <= 0x9F) {
        return IsUndefinedByte(code) ? static_cast<int>(code) : -1;
    }
    for (unsigned i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == code && !IsUndefinedByte(0x80 + i)) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

// Decodes one UTF-8 sequence at `pos`. Returns the code point and advances `pos`; a malformed
// sequence returns -1 and advances over its longest valid beginning (at least one byte), so that
// each malformed piece becomes exactly one replacement.
long DecodeOne(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(pos++);
    if (lead < 0x80) {
        return static_cast<long>(lead);
    }
    int more;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    long code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        code = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        code = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return -1;
    }
    for (int i = 0; i < more; ++i) {
        if (pos >= text.size()) {
            return -1;
        }
        const unsigned next = byte(pos);
        if (next < low || next > high) {
            return -1;
        }
        low = 0x80;
        high = 0xBF;
        code = (code << 6) | (next & 0x3F);
        ++pos;
    }
    return code;
}

}  // namespace

std::string Cp1252_ToUtf8(std::string_view text) {
    // Most texts are plain ASCII, which reads the same in both.
    const auto firstHigh = std::find_if(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80;
    });
    std::string out(text.begin(), firstHigh);
    if (firstHigh == text.end()) {
        return out;
    }
    out.reserve(text.size() + 8);
    for (const char c : text.substr(out.size())) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else if (byte < 0xA0) {
            AppendUtf8(out, kHighControls[byte - 0x80]);
        } else {
            AppendUtf8(out, byte);
        }
    }
    return out;
}

bool Cp1252_FromUtf8(std::string_view utf8, std::string& out) {
    out.clear();
    out.reserve(utf8.size());
    bool exact = true;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const long code = DecodeOne(utf8, pos);
        const int byte = code < 0 ? -1 : ByteOf(static_cast<char32_t>(code));
        if (byte < 0) {
            out += '?';
            exact = false;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return exact;
}

std::string Cp1252_FromUtf8(std::string_view utf8) {
    std::string out;
    Cp1252_FromUtf8(utf8, out);
    return out;
}

void AnsiUpperBuff(char* buffer, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        buffer[i] = static_cast<char>(kUpper[static_cast<unsigned char>(buffer[i])]);
    }
}

char Cp1252_ToUpper(char c) {
    return static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
}
