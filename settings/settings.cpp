#include "settings/settings.h"

#include <cstring>
#include <string>

#include "platform/profile.h"
#include "platform/win_path.h"

namespace {

constexpr const char* kRouterKey = "Router.Exe";
constexpr const char* kLanguageKey = "Language";
constexpr const char* kLanguageDirKey = "LanguageDir";
constexpr const char* kModeKey = "Mode";
constexpr const char* kInputKey = "Input";

constexpr const char* kLanguageDefault = "<English>";
constexpr const char* kInputDefault = "NewData.ZAL";

// Room of the start-up checks' buffers, whose values are thrown away.
constexpr int kCheckRoom = 128;

// Copies `text` into `buffer` (kSettingRoom bytes); the caller has made sure that it fits.
void Store(char* buffer, const std::string& text) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

// The directory part of a settings value, ending in the separator.
std::string WithSeparator(std::string directory) {
    if (directory.empty() || directory.back() != kPathSeparator) {
        directory += kPathSeparator;
    }
    return directory;
}

// Writes the file name and extension of `path` as `key` of ZAL.INI. A name that does not fit into
// a setting's room is refused rather than cut into the name of another file.
MessageId WriteFileName(const char* key, const char* path) {
    const PathParts parts = Path_Split(path ? path : "");
    const std::string name = Path_Make({"", "", parts.baseName, parts.extension});
    if (name.size() > static_cast<std::size_t>(kSettingRoom - 1)) {
        return msg::OwnSettingMissing;
    }
    return WritePrivateProfileString(kTransferSection, key, name.c_str(), kTransferIni) > 0
               ? msg::Success
               : msg::OwnSettingMissing;
}

}  // namespace

bool Settings_HasProductIni() {
    char value[kCheckRoom];
    return GetPrivateProfileString(kProductSection, kRouterKey, "", value, kCheckRoom,
                                   kProductIni) > 0;
}

bool Settings_HasTransferIni() {
    char value[kCheckRoom];
    return GetPrivateProfileString(kTransferSection, kLanguageKey, "", value, kCheckRoom,
                                   kTransferIni) > 0;
}

MessageId Settings_GetProductDir(char* buffer) {
    buffer[0] = '\0';
    char router[kSettingRoom];
    if (GetPrivateProfileString(kProductSection, kRouterKey, "", router, kSettingRoom,
                                kProductIni) == 0) {
        return msg::ProductSettingMissing;
    }
    const PathParts parts = Path_Split(router);
    const std::string directory = WithSeparator(Path_Make({parts.drive, parts.directory, "", ""}));
    // The directory is part of a value of at most 259 characters, so it fits unless the value
    // had no separator at all, and then it is the single separator.
    Store(buffer, directory);
    return msg::Success;
}

MessageId Settings_GetLanguageDir(char* buffer) {
    buffer[0] = '\0';
    char value[kSettingRoom];
    if (GetPrivateProfileString(kTransferSection, kLanguageDirKey, "", value, kSettingRoom,
                                kTransferIni) == 0) {
        return msg::OwnSettingMissing;
    }
    const std::string directory = WithSeparator(value);
    if (directory.size() > static_cast<std::size_t>(kSettingRoom - 1)) {
        // A 259-character value and its separator do not fit; cutting it would name another
        // directory.
        return msg::OwnSettingMissing;
    }
    Store(buffer, directory);
    return msg::Success;
}

MessageId Settings_GetLanguage(char* buffer) {
    return GetPrivateProfileString(kTransferSection, kLanguageKey, kLanguageDefault, buffer,
                                   kSettingRoom, kTransferIni) > 0
               ? msg::Success
               : msg::OwnSettingMissing;
}

MessageId Settings_SetLanguage(const char* path) {
    return WriteFileName(kLanguageKey, path);
}

MessageId Settings_GetMode(std::int16_t& mode) {
    const int value = GetPrivateProfileInt(kTransferSection, kModeKey, 0, kTransferIni);
    // A number outside the 16-bit range is held at its limit, never wrapped into 1 or 2.
    if (value > INT16_MAX) {
        mode = INT16_MAX;
    } else if (value < INT16_MIN) {
        mode = INT16_MIN;
    } else {
        mode = static_cast<std::int16_t>(value);
    }
    return mode == 0 ? msg::OwnSettingMissing : msg::Success;
}

bool Settings_IsAutomatic() {
    std::int16_t mode = 0;
    return Settings_GetMode(mode) == msg::Success && mode == kModeAutomatic;
}

MessageId Settings_SetMode(std::int16_t mode) {
    const std::string text = std::to_string(mode);
    return WritePrivateProfileString(kTransferSection, kModeKey, text.c_str(), kTransferIni) > 0
               ? msg::Success
               : msg::OwnSettingMissing;
}

MessageId Settings_GetInput(char* buffer) {
    return GetPrivateProfileString(kTransferSection, kInputKey, kInputDefault, buffer, kSettingRoom,
                                   kTransferIni) > 0
               ? msg::Success
               : msg::OwnSettingMissing;
}

MessageId Settings_SetInput(const char* path) {
    return WriteFileName(kInputKey, path);
}

MessageId Settings_JoinPath(const char* directory, const char* fileName, char* out,
                            MessageId tooLongId) {
    out[0] = '\0';
    const std::size_t directoryLength = directory ? std::strlen(directory) : 0;
    const std::size_t nameLength = fileName ? std::strlen(fileName) : 0;
    if (directoryLength + nameLength > static_cast<std::size_t>(kSettingRoom - 1)) {
        return tooLongId;
    }
    if (directoryLength > 0) {
        std::memcpy(out, directory, directoryLength);
    }
    if (nameLength > 0) {
        std::memcpy(out + directoryLength, fileName, nameLength);
    }
    out[directoryLength + nameLength] = '\0';
    return msg::Success;
}

MessageId Settings_GetTransferPath(char* out) {
    char directory[kSettingRoom];
    char input[kSettingRoom];
    (void)Settings_GetProductDir(directory);
    (void)Settings_GetInput(input);
    return Settings_JoinPath(directory, input, out, msg::ProductSettingMissing);
}
