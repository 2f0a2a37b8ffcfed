// Comparing texts as the dialogs do: the letters A to Z equal a to z, every other character
// (accented letters included) must match exactly, and nothing is trimmed.
#pragma once

#include <cstddef>

inline char Ascii_FoldLetter(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Both NUL-terminated.
inline bool Ascii_EqualFolded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (Ascii_FoldLetter(*a) != Ascii_FoldLetter(*b)) {
            return false;
        }
        if (*a == '\0') {
            return true;
        }
    }
}

// True when `text` (NUL-terminated) begins with `prefix` (NUL-terminated).
inline bool Ascii_BeginsWithFolded(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (Ascii_FoldLetter(*text) != Ascii_FoldLetter(*prefix)) {
            return false;
        }
    }
    return true;
}
