/*
 * Fetches message texts from a provider into bounded buffers, with the number in brackets, such as
 * "[5393]", standing in for a text the provider does not return, and builds a plain fallback from
 * a format and its arguments.
 */
#include "settings/message_text.h"

#include <cstring>

std::string Text_MissingPlaceholder(MessageId id) { return fmt::format("[{}]", id); }

std::size_t Text_Copy(char* out, std::size_t room, std::string_view text) {
    if (room == 0) {
        return 0;
    }
    // One byte of the room is kept for the NUL: with room 4, "[5393]" is stored as "[53" and 3 is
    // returned.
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
    if (length > 0) {
        return length;
    }
    return static_cast<int>(Text_Copy(buffer, static_cast<std::size_t>(room),
                                      Text_MissingPlaceholder(id)));
}

std::string Text_Get(const TextProvider& texts, MessageId id) {
    char buffer[kTextRoom];
    Text_Load(texts, id, buffer, kTextRoom);
    return buffer;
}

namespace message_text_detail {

// The format stays unexpanded and the arguments follow it: "Name {}" with "a" and "b" gives "Name
// {} (a, b)".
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

}  // namespace message_text_detail
