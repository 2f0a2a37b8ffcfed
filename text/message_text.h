// Message texts and formats.
//
// Texts from a language library are data, and the formats among them are untrusted: they are
// formatted with libfmt's printf API, which checks each placeholder against its argument. A format
// that does not fit its arguments ("%s" for a count, "%n", a missing argument) never causes
// undefined behaviour: the result is then the text as it stands, followed by the arguments in
// brackets, so that nothing the operator needs is lost. Every composed text is cut to its buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "base/message_ids.h"
#include "text/text_provider.h"

// Every string is read into a buffer of this size (255 characters and the NUL).
constexpr int kTextRoom = 256;

// The visible text for a string that the library lacks: "[5338]".
std::string Text_MissingPlaceholder(MessageId id);

// Loads the text of `id` into `buffer` (room bytes). A missing string gives the placeholder, so a
// missing translation is noticed. Returns the length of what was stored.
int Text_Load(const TextProvider& texts, MessageId id, char* buffer, int room = kTextRoom);

// The text of `id` as a string (at most 255 characters), with the placeholder for a missing one.
std::string Text_Get(const TextProvider& texts, MessageId id);

// Copies `text` into `out` (room bytes), cut at its end. Returns the length stored.
std::size_t Text_Copy(char* out, std::size_t room, std::string_view text);

// A label or button text without its mnemonic marks, for a place that shows no mnemonics (a
// caption, the terminal): "&Name:" gives "Name:", "&&" gives "&".
std::string Text_WithoutMnemonic(std::string_view text);

namespace message_text_detail {
std::string FallbackText(std::string_view format, const std::vector<std::string>& arguments);

// Whether the printf-style `format` is refused before formatting: it holds a conversion that no
// argument of this system fits and that would write through or show a pointer ("%n", "%p"), or a
// width or precision of 256 or more, wider than any composed text.
bool IsRefusedFormat(std::string_view format);

template <typename T>
std::string ArgumentText(const T& value) {
    if constexpr (std::is_convertible_v<const T&, const char*>) {
        const char* text = value;
        return text ? std::string(text) : std::string();
    } else {
        return fmt::format("{}", value);
    }
}
}  // namespace message_text_detail

// Formats `format` with `arguments` into a string; see the file comment for a format that does
// not fit.
template <typename... Args>
std::string Text_FormatString(std::string_view format, const Args&... arguments) {
    // Arguments that the format does not use are ignored: failure texts without placeholders are
    // formatted with the arguments of the formats that have them.
    if (message_text_detail::IsRefusedFormat(format)) {
        return message_text_detail::FallbackText(format,
                                                 {message_text_detail::ArgumentText(arguments)...});
    }
    try {
        return fmt::sprintf(format, arguments...);
    } catch (const std::exception&) {
        return message_text_detail::FallbackText(format,
                                                 {message_text_detail::ArgumentText(arguments)...});
    }
}

// Formats into `out` (room bytes), cut at its end. Returns the length stored.
template <typename... Args>
std::size_t Text_Format(char* out, std::size_t room, std::string_view format,
                        const Args&... arguments) {
    return Text_Copy(out, room, Text_FormatString(format, arguments...));
}

// Loads the text of `id` and uses it as the format. A missing text gives the placeholder followed
// by the arguments in brackets.
template <typename... Args>
std::size_t Text_FormatMessage(const TextProvider& texts, MessageId id, char* out, std::size_t room,
                               const Args&... arguments) {
    char format[kTextRoom];
    if (texts.loadString(id, format, kTextRoom) == 0) {
        return Text_Copy(
            out, room,
            message_text_detail::FallbackText(Text_MissingPlaceholder(id),
                                              {message_text_detail::ArgumentText(arguments)...}));
    }
    return Text_Format(out, room, format, arguments...);
}
