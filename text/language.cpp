#include "text/language.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/win_path.h"
#include "settings/settings.h"
#include "text/library_text.h"
#include "text/message_text.h"

namespace {

constexpr const char* kMenuName = "menuMain";
constexpr std::size_t kTableRows = sizeof(LanguageTable::entries) / sizeof(LanguageEntry);
constexpr std::size_t kPathRoom = sizeof(LanguageEntry::path);
constexpr int kNameRoom = static_cast<int>(sizeof(LanguageEntry::name));

bool IsLoaded(ModuleHandle module) {
    return module >= 32 && module != kAppInstance;
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (UpperAscii(text[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// "ZAL_????.DLL" as the Windows file search reads it: "ZAL_", then up to four characters that
// are not a dot, then the extension "DLL", all without regard to case. A character is counted
// as the file system stores it in UTF-8: one lead byte and its continuation bytes.
bool MatchesLibraryName(std::string_view fileName) {
    constexpr std::string_view prefix = "ZAL_";
    constexpr std::string_view extension = ".DLL";
    if (fileName.size() < prefix.size() + extension.size() || !StartsWithNoCase(fileName, prefix) ||
        !StartsWithNoCase(fileName.substr(fileName.size() - extension.size()), extension)) {
        return false;
    }
    const std::string_view middle =
        fileName.substr(prefix.size(), fileName.size() - prefix.size() - extension.size());
    int characters = 0;
    for (char c : middle) {
        if (c == '.') {
            return false;
        }
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++characters;
        }
    }
    return characters <= 4;
}

}  // namespace

CurrentLanguage::~CurrentLanguage() {
    release();
}

void CurrentLanguage::release() {
    if (IsLoaded(library_)) {
        FreeLibrary(library_);
    }
    library_ = kAppInstance;
}

int CurrentLanguage::LibraryTexts::loadString(MessageId id, char* buffer, int room) const {
    return Text_LoadLibraryString(language_.library_, id, buffer, room);
}

std::uint16_t Language_Enumerate(const char* languageDirectory, LanguageTable& table) {
    std::memset(&table, 0, sizeof table);
    // The search looks in the drive and directory of the language directory.
    const std::string directory = Path_Split(languageDirectory ? languageDirectory : "").directory;

    std::error_code error;
    std::filesystem::directory_iterator item(directory.empty() ? "." : directory, error);
    for (; !error && item != std::filesystem::directory_iterator() && table.count < kTableRows;
         item.increment(error)) {
        const std::string fileName = item->path().filename().string();
        std::error_code statError;
        if (!MatchesLibraryName(fileName) || !item->is_regular_file(statError)) {
            continue;
        }
        // A path that does not fit into the entry is left out: cut, it would name another file.
        const std::string path = directory + fileName;
        if (path.size() > kPathRoom - 1) {
            continue;
        }
        std::memcpy(table.entries[table.count].path, path.c_str(), path.size() + 1);
        ++table.count;
    }

    for (std::size_t i = 0; i < table.count; ++i) {
        LanguageEntry& entry = table.entries[i];
        const ModuleHandle library = LoadLibrary(entry.path);
        if (library >= 32) {
            Text_LoadLibraryString(library, msg::LanguageName, entry.name, kNameRoom);
            FreeLibrary(library);
        }
    }
    return table.count;
}

LanguageSwitchResult CurrentLanguage::switchTo(const LanguageEntry& entry, LanguageWindow* window,
                                               MessageId* settingWritten) {
    // The library is tried first; only a library with its title and menu replaces the current
    // one, so a failed switch leaves the program, and the setting for its next start, as it was.
    const std::string path(entry.path, strnlen(entry.path, sizeof entry.path));
    const ModuleHandle library = LoadLibrary(path.c_str());
    if (library < 32) {
        return LanguageSwitchResult::CannotLoad;
    }
    char title[kTextRoom];
    if (Text_LoadLibraryString(library, msg::MainTitle, title, kTextRoom) == 0) {
        FreeLibrary(library);
        return LanguageSwitchResult::NoTitle;
    }
    Menu menu;
    if (!Text_LoadLibraryMenu(library, kMenuName, menu)) {
        FreeLibrary(library);
        return LanguageSwitchResult::NoMenu;
    }

    // The dialog does not look at a failed write; a caller that must can ask for it.
    const MessageId written = Settings_SetLanguage(path.c_str());
    if (settingWritten) {
        *settingWritten = written;
    }
    release();
    library_ = library;
    if (window) {
        window->setTitle(title);
        window->setMenu(menu);
        window->redraw();
    }
    return LanguageSwitchResult::Switched;
}

const char* Language_SwitchFailureText(LanguageSwitchResult result) {
    switch (result) {
        case LanguageSwitchResult::Switched:
            return "";
        case LanguageSwitchResult::CannotLoad:
            return "Could Not Load Language File";
        case LanguageSwitchResult::NoTitle:
            return "Could Not Load Language Title";
        case LanguageSwitchResult::NoMenu:
            return "Could Not Load Language Menu";
    }
    return "";
}
