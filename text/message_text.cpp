/*
 * Turns message ids and formats into text that can be shown even when a string is missing, a
 * format is unusable or the buffer is short. Text_Load asks the provider and otherwise stores the
 * placeholder through Text_Copy, which does the cutting; Text_Get wraps it for callers that want a
 * string. The formatting templates ask IsRefusedFormat first and take FallbackText when it refuses
 * or when formatting throws.
 */
#include "text/message_text.h"

#include <cstring>

std::string Text_MissingPlaceholder(MessageId id) {
    return fmt::format("[{}]", id);
}

std::string Text_WithoutMnemonic(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // An & at the very end marks nothing and is kept.
        if (text[at] == '&' && at + 1 < text.size()) {
            ++at;  // the marked character, or the second & of "&&"
        }
        plain += text[at];
    }
    return plain;
}

std::size_t Text_Copy(char* out, std::size_t room, std::string_view text) {
    if (room == 0) {
        return 0;
    }
    // Keeps one byte for the NUL. The check above makes room at least 1, so room - 1 cannot wrap
    // round.
    const std::size_t length = text.size() < room - 1 ? text.size() : room - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return length;
}

int Text_Load(const TextProvider& texts, MessageId id, char* buffer, int room) {
    if (room <= 0) {
        return 0;
    }
    const int length = texts.loadString(id, buffer, room);
    // A text that exists but is empty also has length 0 and so gets the placeholder.
    if (length > 0) {
        return length;
    }
    return static_cast<int>(
        Text_Copy(buffer, static_cast<std::size_t>(room), Text_MissingPlaceholder(id)));
}

std::string Text_Get(const TextProvider& texts, MessageId id) {
    char buffer[kTextRoom];
    Text_Load(texts, id, buffer, kTextRoom);
    return buffer;
}

namespace message_text_detail {

std::string FallbackText(std::string_view format, const std::vector<std::string>& arguments) {
    std::string text(format);
    if (arguments.empty()) {
        return text;
    }
    text += " (";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += arguments[i];
    }
    text += ")";
    return text;
}

bool IsRefusedFormat(std::string_view format) {
    const auto isOneOf = [](char c, std::string_view set) {
        return set.find(c) != std::string_view::npos;
    };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const std::size_t n = format.size();
    std::size_t i = 0;
    while ((i = format.find('%', i)) != std::string_view::npos) {
        ++i;
        if (i < n && format[i] == '%') {
            // Steps over both signs, so the n in "%%n" is not taken for a conversion.
            ++i;
            continue;
        }
        // Skip position, flags, width, precision and length to the conversion's type. A width or
        // precision beyond what a composed text can hold would only make the formatter build a
        // huge string that is then cut.
        while (i < n && isOneOf(format[i], "0123456789$-+ #*.hlLqjzt")) {
            if (isDigit(format[i])) {
                std::size_t value = 0;
                while (i < n && isDigit(format[i])) {
                    // Stops growing at 256 or more, so no digit run can overflow: "99999" goes 9,
                    // 99, 999 and stays there.
                    value = value < kTextRoom
                                ? value * 10 + static_cast<std::size_t>(format[i] - '0')
                                : value;
                    ++i;
                }
                // Digits before $ choose an argument and are no width, so "%300$s" passes.
                const bool position = i < n && format[i] == '$';
                if (!position && value >= static_cast<std::size_t>(kTextRoom)) {
                    return true;
                }
                continue;
            }
            ++i;
        }
        if (i < n && (format[i] == 'n' || format[i] == 'p')) {
            return true;
        }
    }
    return false;
}

}  // namespace message_text_detail
