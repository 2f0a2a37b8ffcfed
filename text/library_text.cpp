/*
 * Wraps the loading of strings and menus so that the cleaning happens before a caller sees the
 * text. Each replacement puts one byte in place of one byte, so lengths and buffer sizes stay
 * valid.
 */
#include "text/library_text.h"

#include <string>
#include <vector>

namespace {

// Recurses through submenus at every depth; an item without children ends the descent.
void CleanItems(std::vector<MenuItem>& items) {
    for (MenuItem& item : items) {
        Text_ReplaceControls(item.caption.data(), item.caption.size());
        CleanItems(item.children);
    }
}

}  // namespace

bool Text_IsForbiddenControl(char c) {
    // Where char is signed, 0x80 would be negative and pass the test below 0x20, so the euro sign
    // would be lost without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t') {
        return false;
    }
    return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F ||
           byte == 0x90 || byte == 0x9D;
}

// Goes by length and does not stop at a NUL, which it replaces too, so `length` must not include
// the terminator.
void Text_ReplaceControls(char* text, std::size_t length) {
    for (std::size_t at = 0; at < length; ++at) {
        if (Text_IsForbiddenControl(text[at])) {
            text[at] = kControlReplacement;
        }
    }
}

int Text_LoadLibraryString(ModuleHandle module, unsigned id, char* buffer, int room) {
    const int length = LoadString(module, id, buffer, room);
    if (length > 0) {
        Text_ReplaceControls(buffer, static_cast<std::size_t>(length));
    }
    return length;
}

bool Text_LoadLibraryMenu(ModuleHandle module, const char* name, Menu& menu) {
    // Loading into a local keeps the caller's menu unchanged on failure and never exposes captions
    // that are not yet cleaned.
    Menu loaded;
    if (!LoadMenu(module, name, loaded)) {
        return false;
    }
    CleanItems(loaded.items);
    menu = std::move(loaded);
    return true;
}
