// Windows-1252 text: conversion to and from UTF-8, and upper-casing by the Windows ANSI rules.
//
// Inside the engine every text is single-byte Windows-1252. Qt, the terminal and the database
// file get UTF-8; convert at that boundary and nowhere else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The character set of a file's text. The engine works in Windows-1252; a UTF-8 file is
// converted where it is read.
enum class TextEncoding {
    Windows1252,
    Utf8,
};

// The three bytes that mark a file's text as UTF-8.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Each byte becomes its Unicode character. The five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+0081 and so on, so nothing is lost.
std::string Cp1252_ToUtf8(std::string_view text);

// The inverse. A character that Windows-1252 cannot hold, or a malformed UTF-8 sequence, becomes
// '?'. Returns false when anything was replaced.
bool Cp1252_FromUtf8(std::string_view utf8, std::string& out);
std::string Cp1252_FromUtf8(std::string_view utf8);

// Upper-cases `length` bytes in place, as AnsiUpperBuff does (letters with accents included).
void AnsiUpperBuff(char* buffer, std::size_t length);

char Cp1252_ToUpper(char c);
