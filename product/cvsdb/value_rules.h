// The value checks of the setters and selects (the codes 20 and 21 of sqlite_cvsdb.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "database/cvsdb_library.h"

constexpr std::size_t kNameWidth = 20;
constexpr std::size_t kCommentWidth = 240;
constexpr std::size_t kPinWidth = 4;

// 20 for a null pointer or, when `required`, an empty text; 21 for a text longer than `width`
// bytes or with a byte below 0x20; else 0.
inline DbCode Value_CheckText(const char* text, std::size_t width, bool required) {
    if (text == nullptr || (required && text[0] == '\0')) {
        return dbcode::NotAccepted;
    }
    const std::size_t length = std::strlen(text);
    if (length > width) {
        return dbcode::Invalid;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x20) {
            return dbcode::Invalid;
        }
    }
    return dbcode::Ok;
}

inline bool Value_IsIdType(std::int16_t type) {
    return (type >= 0 && type <= 4) || type == 6;
}

inline bool Value_IsIdNumber(std::int32_t number) {
    return number >= 0 && number <= 99'999'999;
}

// Empty, "FFFF", "FFFE", or 1 to 4 digits.
inline bool Value_IsPin(const char* pin) {
    if (std::strcmp(pin, "FFFF") == 0 || std::strcmp(pin, "FFFE") == 0) {
        return true;
    }
    const std::size_t length = std::strlen(pin);
    if (length > kPinWidth) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (pin[i] < '0' || pin[i] > '9') {
            return false;
        }
    }
    return true;
}
