/*
 * Reads, checks and writes the program's settings, which live in two profile files. PlaceOf() maps
 * a key to its file, section, entry and default, ReadValue() fetches the text whole, and a small
 * parser decides whether it is acceptable. The numeric and encoding getters put a fallback into
 * the output first and replace it only when both steps succeed, so a refused value still leaves
 * something defined. Settings_Refusal() repeats the read with the same parsers to word the reason.
 * No value is kept here between calls.
 */
#include "settings/settings.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/profile.h"
#include "platform/win_path.h"
#include "platform/windows_dir.h"
#include "settings/install_dirs.h"

namespace {

constexpr const char* kRouterKey = "Router.Exe";
constexpr const char* kLanguageKey = "Language";
constexpr const char* kLanguageDirKey = "LanguageDir";
constexpr const char* kModeKey = "Mode";
constexpr const char* kInputKey = "Input";
constexpr const char* kEncodingKey = "Encoding";
constexpr const char* kArchiveKeepKey = "ArchiveKeep";
constexpr const char* kMaxDeletesKey = "MaxDeletes";
constexpr const char* kGroupLinesKey = "GroupLines";
constexpr const char* kGroupMillisKey = "GroupMillis";
constexpr const char* kInputPatternKey = "InputPattern";
constexpr const char* kExpectEveryKey = "ExpectEvery";
constexpr const char* kMetricsFileKey = "MetricsFile";
constexpr const char* kHistoryKeepKey = "HistoryKeep";
constexpr const char* kHistoryKey = "History";

constexpr const char* kLanguageDefault = "<English>";
constexpr const char* kInputDefault = "NewData.ZAL";
constexpr const char* kEncodingWindows1252 = "windows-1252";
constexpr const char* kEncodingUtf8 = "utf-8";
// The defaults are text because they go in as the profile's default string: a missing entry then
// passes through the same parser as a written one. The numeric defaults used by the getters are a
// separate matter, for values that are refused.
constexpr const char* kArchiveKeepDefaultText = "30";
constexpr const char* kMaxDeletesDefaultText = "500";
constexpr const char* kGroupLinesDefaultText = "1000";
constexpr const char* kGroupMillisDefaultText = "200";
constexpr const char* kExpectEveryDefaultText = "0";
constexpr const char* kHistoryKeepDefaultText = "400";
constexpr const char* kHistoryDefaultText = "1";
constexpr std::uint32_t kPercentMost = 100;

static_assert(sizeof kInstalledLanguageDir <= kSettingRoom,
              "the installation's language directory must fit a setting's room");

// Room of the start-up checks' buffers, whose values are thrown away.
constexpr int kCheckRoom = 128;

// NoFolder: a Router.Exe value without a folder of this system ("ROUTER.EXE",
// "C:\Corvane\ROUTER.EXE").
enum class ReadResult { Value, Empty, TooLong, NoFolder };

// Copies `text` into `buffer` (kSettingRoom bytes); the caller has made sure that it fits.
void Store(char* buffer, const std::string& text) {
    // The extra byte is the NUL that c_str() guarantees. No length is checked here, so a text of
    // kSettingRoom characters or more would run past the buffer.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

// The directory part of a settings value, ending in the separator.
std::string WithSeparator(std::string directory) {
    // "/opt/corvane" gains a separator and "/opt/corvane/" stays as it is. An empty text would
    // become the root directory, so the callers rule that out first.
    if (directory.empty() || directory.back() != kPathSeparator) {
        directory += kPathSeparator;
    }
    return directory;
}

// Holds pointers only, so the strings must outlive it; the constants above do.
struct KeyPlace {
    const char* file;
    const char* section;
    const char* key;
    const char* defaultValue;
};

// The one table of where a setting lives. A new setting needs a case here, a getter with its
// check, and the same check in Settings_Refusal(). Mode has no case, because it is read as a
// number and not through ReadValue().
KeyPlace PlaceOf(SettingKey key) {
    switch (key) {
        case SettingKey::RouterExe:
            return {kProductIni, kProductSection, kRouterKey, ""};
        case SettingKey::Language:
            return {kTransferIni, kTransferSection, kLanguageKey, kLanguageDefault};
        case SettingKey::LanguageDir:
            // An installation finds its own libraries without the entry; an empty entry is a
            // value, and fails as before.
            return {kTransferIni, kTransferSection, kLanguageDirKey, kInstalledLanguageDir};
        case SettingKey::Input:
            return {kTransferIni, kTransferSection, kInputKey, kInputDefault};
        case SettingKey::Encoding:
            return {kTransferIni, kTransferSection, kEncodingKey, kEncodingWindows1252};
        case SettingKey::ArchiveKeep:
            return {kTransferIni, kTransferSection, kArchiveKeepKey, kArchiveKeepDefaultText};
        case SettingKey::MaxDeletes:
            return {kTransferIni, kTransferSection, kMaxDeletesKey, kMaxDeletesDefaultText};
        case SettingKey::GroupLines:
            return {kTransferIni, kTransferSection, kGroupLinesKey, kGroupLinesDefaultText};
        case SettingKey::GroupMillis:
            return {kTransferIni, kTransferSection, kGroupMillisKey, kGroupMillisDefaultText};
        case SettingKey::InputPattern:
            return {kTransferIni, kTransferSection, kInputPatternKey, ""};
        case SettingKey::ExpectEvery:
            return {kTransferIni, kTransferSection, kExpectEveryKey, kExpectEveryDefaultText};
        case SettingKey::MetricsFile:
            return {kTransferIni, kTransferSection, kMetricsFileKey, ""};
        case SettingKey::HistoryKeep:
            return {kTransferIni, kTransferSection, kHistoryKeepKey, kHistoryKeepDefaultText};
        case SettingKey::History:
            return {kTransferIni, kTransferSection, kHistoryKey, kHistoryDefaultText};
    }
    // Reached only by a value that has no case above.
    return {kTransferIni, kTransferSection, "", ""};
}

// Reads the whole value of `key` into `buffer` (kSettingRoom bytes); a value that does not fit
// is not cut, and `buffer` stays empty.
ReadResult ReadValue(SettingKey key, char* buffer) {
    const KeyPlace place = PlaceOf(key);
    // A negative count means that the value did not fit, which is kept apart from zero. Zero
    // stands for an entry with nothing in it as well as for a missing entry whose default is
    // empty, such as InputPattern.
    const int count = GetPrivateProfileStringWhole(place.section, place.key, place.defaultValue,
                                                   buffer, kSettingRoom, place.file);
    return count < 0 ? ReadResult::TooLong : count == 0 ? ReadResult::Empty : ReadResult::Value;
}

// Folds only the letters a to z, so the result does not depend on the locale and bytes above 0x7F
// must match exactly.
bool EqualNoCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char upperA = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        const char upperB = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (upperA != upperB) {
            return false;
        }
    }
    // The loop stops at the end of the shorter text, so this is true only when both end together:
    // "utf-8" against "utf-80" compares NUL with '0' and fails.
    return *a == *b;
}

// The encoding that a value of Encoding names; false for any other value.
bool EncodingNamed(const char* value, TextEncoding& encoding) {
    // `encoding` is written only on a match, so a caller's earlier value survives a refusal.
    if (EqualNoCase(value, kEncodingWindows1252)) {
        encoding = TextEncoding::Windows1252;
        return true;
    }
    if (EqualNoCase(value, kEncodingUtf8)) {
        encoding = TextEncoding::Utf8;
        return true;
    }
    return false;
}

// A whole number of decimal digits that fits 32 bits: no sign, no blank, no other character.
bool CountNamed(std::string_view text, std::uint32_t& count) {
    // Without this an empty text would pass the loop and count as 0, which for several settings is
    // a meaningful value.
    if (text.empty()) {
        return false;
    }
    // 64 bits leave room for one digit too many: the value is at most 4294967295 before each step,
    // and ten times that plus 9 still fits. "4294967296" is therefore caught at its last digit
    // instead of wrapping to 0. Leading zeros are accepted, so "007" is 7.
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) {
            return false;
        }
    }
    count = static_cast<std::uint32_t>(value);
    return true;
}

// The limit that a value of MaxDeletes names; false for any other value.
bool DeleteLimitNamed(std::string_view text, DeleteLimit& limit) {
    // Parsed into a local so that `limit` stays unchanged when the text is refused.
    DeleteLimit named;
    const bool percent = !text.empty() && text.back() == '%';
    // The percent sign is cut off before the digits are read. "25%" gives 25 of kind Percent,
    // "500" gives 500 of kind Count, and "%" alone leaves an empty text, which CountNamed()
    // refuses. "150%" passes here and is refused by the range check below.
    if (!CountNamed(percent ? text.substr(0, text.size() - 1) : text, named.value)) {
        return false;
    }
    if (percent) {
        // 0% would read as "no deletes at all", 0 as "no guard": only 0 turns it off.
        if (named.value == 0 || named.value > kPercentMost) {
            return false;
        }
        named.kind = DeleteLimit::Kind::Percent;
    } else {
        named.kind = named.value == 0 ? DeleteLimit::Kind::Off : DeleteLimit::Kind::Count;
    }
    limit = named;
    return true;
}

// The product directory, or why there is none.
ReadResult ReadProductDir(char* buffer) {
    // Emptied first, so that each early return leaves an empty directory;
    // Settings_GetTransferPath() relies on this.
    buffer[0] = '\0';
    char router[kSettingRoom];
    const ReadResult read = ReadValue(SettingKey::RouterExe, router);
    if (read != ReadResult::Value) {
        return read;
    }
    // Only the folder counts: "/opt/corvane/ROUTER.EXE" gives "/opt/corvane/", and the program's
    // own name is dropped.
    const PathParts parts = Path_Split(router);
    // Without a folder of this system the product directory would become "/", and a transfer
    // would write its log and archive there.
    if (parts.directory.empty()) {
        return ReadResult::NoFolder;
    }
    const std::string directory = WithSeparator(Path_Make({parts.drive, parts.directory, "", ""}));
    // The directory is part of a value of at most 259 characters and ends in its separator, so
    // it fits.
    Store(buffer, directory);
    return ReadResult::Value;
}

// Writes the file name and extension of `path` as `key` of ZAL.INI. A name that does not fit into
// a setting's room is refused rather than cut into the name of another file, and so is a name
// that `accepted` refuses.
MessageId WriteFileName(const char* key, const char* path, bool (*accepted)(const char*)) {
    // A null path is treated as an empty one, which gives an empty name;
    // Settings_IsTransferFileName() refuses that when it is the check passed in.
    const PathParts parts = Path_Split(path ? path : "");
    const std::string name = Path_Make({"", "", parts.baseName, parts.extension});
    // One byte of the room is kept for the NUL that a later read needs. The length is tested
    // first, and a null `accepted` means that no further rule applies.
    if (name.size() > static_cast<std::size_t>(kSettingRoom - 1) ||
        (accepted != nullptr && !accepted(name.c_str()))) {
        return msg::OwnSettingMissing;
    }
    // A failed write gives the same message as a refused name, so the result alone does not tell
    // the two apart.
    return WritePrivateProfileString(kTransferSection, key, name.c_str(), kTransferIni) > 0
               ? msg::Success
               : msg::OwnSettingMissing;
}

}  // namespace

// Looks for one entry with text in it and takes that as the sign of a usable file; a file without
// the entry counts as missing. The small buffer is enough because only "more than nothing"
// matters.
bool Settings_HasProductIni() {
    char value[kCheckRoom];
    return GetPrivateProfileString(kProductSection, kRouterKey, "", value, kCheckRoom,
                                   kProductIni) > 0;
}

// Passes an empty default instead of "<English>"; with the real default this would be true even
// with no file at all.
bool Settings_HasTransferIni() {
    char value[kCheckRoom];
    return GetPrivateProfileString(kTransferSection, kLanguageKey, "", value, kCheckRoom,
                                   kTransferIni) > 0;
}

// `buffer` needs kSettingRoom bytes. An empty, an overlong and a folderless value all give one
// message here; Settings_Refusal() has separate texts for the last two.
MessageId Settings_GetProductDir(char* buffer) {
    return ReadProductDir(buffer) == ReadResult::Value ? msg::Success : msg::ProductSettingMissing;
}

// `buffer` needs kSettingRoom bytes and is empty after a failure. The value is read into a local
// first, because adding the separator can make it one character longer than what was read.
MessageId Settings_GetLanguageDir(char* buffer) {
    buffer[0] = '\0';
    char value[kSettingRoom];
    if (ReadValue(SettingKey::LanguageDir, value) != ReadResult::Value) {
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

// A missing entry succeeds with "<English>", while an entry that is present but empty fails.
// ReadValue() leaves `buffer` empty on both kinds of failure.
MessageId Settings_GetLanguage(char* buffer) {
    return ReadValue(SettingKey::Language, buffer) == ReadResult::Value ? msg::Success
                                                                        : msg::OwnSettingMissing;
}

// Stores only the file name and extension of `path`; its folder is dropped. No name check is
// passed, unlike for Input.
MessageId Settings_SetLanguage(const char* path) {
    return WriteFileName(kLanguageKey, path, nullptr);
}

// Zero doubles as "no entry", since it is also the default of the read, so a Mode of 0 is reported
// as missing. Other numbers succeed even when they name no known mode, and the caller has to
// compare them.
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

// A missing Mode counts as not automatic, so unattended work needs an explicit entry.
bool Settings_IsAutomatic() {
    std::int16_t mode = 0;
    return Settings_GetMode(mode) == msg::Success && mode == kModeAutomatic;
}

// Any number is written, including 0, which Settings_GetMode() then reports as missing.
MessageId Settings_SetMode(std::int16_t mode) {
    const std::string text = std::to_string(mode);
    return WritePrivateProfileString(kTransferSection, kModeKey, text.c_str(), kTransferIni) > 0
               ? msg::Success
               : msg::OwnSettingMissing;
}

// When the name itself is refused it has already been read into `buffer`, so it is erased; a
// caller that overlooks the result gets an empty name rather than one that leads out of the
// product directory.
MessageId Settings_GetInput(char* buffer) {
    if (ReadValue(SettingKey::Input, buffer) != ReadResult::Value ||
        !Settings_IsTransferFileName(buffer)) {
        buffer[0] = '\0';
        return msg::OwnSettingMissing;
    }
    return msg::Success;
}

MessageId Settings_SetInput(const char* path) {
    return WriteFileName(kInputKey, path, Settings_IsTransferFileName);
}

// Keeps a name inside the directory it will be joined to. Both kinds of slash are refused, and
// ".." anywhere, so "a..b" fails too although it names no parent directory. The null test comes
// first because a string_view cannot be built from a null pointer.
bool Settings_IsTransferFileName(const char* name) {
    if (name == nullptr || *name == '\0') {
        return false;
    }
    const std::string_view text(name);
    // A single "." needs its own test, as the search for ".." does not find it.
    return text != "." && text.find("..") == std::string_view::npos &&
           text.find_first_of("/\\") == std::string_view::npos;
}

// After a refusal `encoding` is Windows-1252, the same as with no entry; only the result shows
// that the entry was bad.
MessageId Settings_GetEncoding(TextEncoding& encoding) {
    encoding = TextEncoding::Windows1252;
    char value[kSettingRoom];
    TextEncoding named = TextEncoding::Windows1252;
    if (ReadValue(SettingKey::Encoding, value) != ReadResult::Value ||
        !EncodingNamed(value, named)) {
        return msg::OwnSettingMissing;
    }
    encoding = named;
    return msg::Success;
}

// A missing entry gives 30 and success. A refused one leaves 0, which also means "no archive", so
// the result has to be checked before `keep` is used.
MessageId Settings_GetArchiveKeep(std::uint32_t& keep) {
    keep = 0;
    char value[kSettingRoom];
    std::uint32_t named = 0;
    if (ReadValue(SettingKey::ArchiveKeep, value) != ReadResult::Value ||
        !CountNamed(value, named)) {
        return msg::OwnSettingMissing;
    }
    keep = named;
    return msg::Success;
}

namespace {

// The range of a group setting and its default.
struct GroupRange {
    std::uint32_t defaultValue;
    std::uint32_t most;
};

// Every key other than GroupLines gets the range of GroupMillis, so only these two keys may be
// passed.
GroupRange GroupRangeOf(SettingKey key) {
    return key == SettingKey::GroupLines ? GroupRange{kGroupLinesDefault, kGroupLinesMost}
                                         : GroupRange{kGroupMillisDefault, kGroupMillisMost};
}

// A whole number from 1 to the range's most.
bool GroupValueNamed(const char* text, const GroupRange& range, std::uint32_t& value) {
    // Zero is refused here, unlike in the other counts: a group has to hold at least one line or
    // last at least one millisecond.
    std::uint32_t named = 0;
    if (!CountNamed(text, named) || named < 1 || named > range.most) {
        return false;
    }
    value = named;
    return true;
}

// Shared by both group settings. A refused value leaves the range's default in `value`, so a
// caller that carries on still has a number within the range.
MessageId GetGroupValue(SettingKey key, std::uint32_t& value) {
    const GroupRange range = GroupRangeOf(key);
    value = range.defaultValue;
    char text[kSettingRoom];
    std::uint32_t named = 0;
    if (ReadValue(key, text) != ReadResult::Value || !GroupValueNamed(text, range, named)) {
        return msg::OwnSettingMissing;
    }
    value = named;
    return msg::Success;
}

}  // namespace

MessageId Settings_GetGroupLines(std::uint32_t& lines) {
    return GetGroupValue(SettingKey::GroupLines, lines);
}

MessageId Settings_GetGroupMillis(std::uint32_t& millis) {
    return GetGroupValue(SettingKey::GroupMillis, millis);
}

namespace {

// Zero is accepted and means that everything is kept; only the upper end is limited.
bool HistoryKeepNamed(const char* text, std::uint32_t& days) {
    std::uint32_t named = 0;
    if (!CountNamed(text, named) || named > kHistoryKeepMost) {
        return false;
    }
    days = named;
    return true;
}

// Compares the whole text, so "01", "10" and "yes" are refused; after that the first character is
// enough to decide.
bool HistoryNamed(const char* text, bool& on) {
    if (std::strcmp(text, "0") != 0 && std::strcmp(text, "1") != 0) {
        return false;
    }
    on = text[0] == '1';
    return true;
}

}  // namespace

MessageId Settings_GetHistoryKeep(std::uint32_t& days) {
    days = kHistoryKeepDefault;
    char text[kSettingRoom];
    std::uint32_t named = 0;
    if (ReadValue(SettingKey::HistoryKeep, text) != ReadResult::Value ||
        !HistoryKeepNamed(text, named)) {
        return msg::OwnSettingMissing;
    }
    days = named;
    return msg::Success;
}

// A refused value leaves `on` true, so a typing error does not silently switch the recording off.
MessageId Settings_GetHistory(bool& on) {
    on = true;
    char text[kSettingRoom];
    bool named = true;
    if (ReadValue(SettingKey::History, text) != ReadResult::Value || !HistoryNamed(text, named)) {
        return msg::OwnSettingMissing;
    }
    on = named;
    return msg::Success;
}

namespace {

// A name pattern that stays in the product directory: the rules of a transfer file name.
bool PatternNamed(const char* text) {
    return Settings_IsTransferFileName(text);
}

bool ExpectEveryNamed(const char* text, std::uint32_t& hours) {
    std::uint32_t named = 0;
    if (!CountNamed(text, named) || named > kExpectEveryMost) {
        return false;
    }
    hours = named;
    return true;
}

// The length test comes first for two reasons: it rules out "/" alone, and it keeps `length - 1`
// from wrapping on an empty text. "/var/zal.prom" passes, while "zal.prom" and "/var/" do not.
// Whether the file or its folder exists is not looked at.
bool MetricsFileNamed(const char* text) {
    const std::size_t length = std::strlen(text);
    return length > 1 && text[0] == kPathSeparator && text[length - 1] != kPathSeparator;
}

}  // namespace

MessageId Settings_GetInputPattern(char* buffer) {
    const ReadResult read = ReadValue(SettingKey::InputPattern, buffer);
    // An empty value is a valid choice here and means no pattern. Success therefore does not
    // promise a name, and the caller must look at `buffer`.
    if (read == ReadResult::Empty) {
        return msg::Success;
    }
    if (read != ReadResult::Value || !PatternNamed(buffer)) {
        buffer[0] = '\0';
        return msg::OwnSettingMissing;
    }
    return msg::Success;
}

// Zero stands both for "no expectation" and for a refused value; the result tells them apart.
MessageId Settings_GetExpectEvery(std::uint32_t& hours) {
    hours = 0;
    char value[kSettingRoom];
    std::uint32_t named = 0;
    if (ReadValue(SettingKey::ExpectEvery, value) != ReadResult::Value ||
        !ExpectEveryNamed(value, named)) {
        return msg::OwnSettingMissing;
    }
    hours = named;
    return msg::Success;
}

MessageId Settings_GetMetricsFile(char* buffer) {
    const ReadResult read = ReadValue(SettingKey::MetricsFile, buffer);
    // As with InputPattern, empty is allowed and succeeds with an empty `buffer`, meaning that no
    // such file is wanted.
    if (read == ReadResult::Empty) {
        return msg::Success;
    }
    if (read != ReadResult::Value || !MetricsFileNamed(buffer)) {
        buffer[0] = '\0';
        return msg::OwnSettingMissing;
    }
    return msg::Success;
}

// With no entry the text "500" is parsed, giving a limit of 500 persons. A refused entry leaves a
// default-constructed DeleteLimit instead, together with the failure message.
MessageId Settings_GetMaxDeletes(DeleteLimit& limit) {
    limit = DeleteLimit{};
    char value[kSettingRoom];
    DeleteLimit named;
    if (ReadValue(SettingKey::MaxDeletes, value) != ReadResult::Value ||
        !DeleteLimitNamed(value, named)) {
        return msg::OwnSettingMissing;
    }
    limit = named;
    return msg::Success;
}

// Builds the form "file [section] entry", so that a message points to the exact place to edit.
std::string Settings_KeyName(SettingKey key) {
    const KeyPlace place = PlaceOf(key);
    return std::string(place.file) + " [" + place.section + "] " + place.key;
}

// Returns the spelling that EncodingNamed() accepts, so the name can be written back as a setting.
// Any value other than Utf8 gives windows-1252.
const char* Settings_EncodingName(TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? kEncodingUtf8 : kEncodingWindows1252;
}

// Returns an empty text when there is nothing to object to. The order matters: first a file that
// cannot be read, then a value that is too long, and only then the rules of the single key, since
// the earlier problems leave no real value to judge.
std::string Settings_Refusal(SettingKey key) {
    const std::string where = Settings_KeyName(key) + ": ";
    // A file that is there but cannot be read gives no entry at all; it is named first.
    const char* file = PlaceOf(key).file;
    if (const std::string problem = Profile_Problem(file); !problem.empty()) {
        return where + Windows_ProfilePath(file) + ": " + problem;
    }
    char value[kSettingRoom];
    const ReadResult read = ReadValue(key, value);
    // Tested before the parsers because `value` is empty in this case; they would call it a wrong
    // value although its length is the cause.
    if (read == ReadResult::TooLong) {
        return where + "the value is longer than " + std::to_string(kSettingRoom - 1) +
               " characters; it is refused, not cut";
    }
    if (key == SettingKey::RouterExe && read == ReadResult::Value &&
        Path_Split(value).directory.empty()) {
        return where +
               "names no folder of this system; give the full path of the product's program, "
               "such as /opt/corvane/ROUTER.EXE";
    }
    if (key == SettingKey::Input && read == ReadResult::Value &&
        !Settings_IsTransferFileName(value)) {
        return where + "not a file name in the product directory (no \"/\", \"\\\" or \"..\")";
    }
    // The outputs from here on are needed only to call the parsers; their contents are not used.
    TextEncoding ignored = TextEncoding::Windows1252;
    if (key == SettingKey::Encoding &&
        (read == ReadResult::Empty || !EncodingNamed(value, ignored))) {
        return where + "not an encoding; it must be " + kEncodingWindows1252 + " or " +
               kEncodingUtf8;
    }
    std::uint32_t count = 0;
    if (key == SettingKey::ArchiveKeep &&
        (read == ReadResult::Empty || !CountNamed(value, count))) {
        return where + "not a count; it must be a whole number, 0 for no archive";
    }
    if (key == SettingKey::GroupLines || key == SettingKey::GroupMillis) {
        // Takes the limits from the same place as the getter, so the number quoted in the text is
        // the one that is enforced.
        const GroupRange range = GroupRangeOf(key);
        std::uint32_t ignoredValue = 0;
        if (read == ReadResult::Empty || !GroupValueNamed(value, range, ignoredValue)) {
            return where + "not a whole number from 1 to " + std::to_string(range.most);
        }
    }
    // Empty is not mentioned because it is a valid "no pattern"; the same holds for MetricsFile
    // below.
    if (key == SettingKey::InputPattern && read == ReadResult::Value && !PatternNamed(value)) {
        return where + "not a name pattern in the product directory (no \"/\", \"\\\" or \"..\")";
    }
    std::uint32_t hours = 0;
    if (key == SettingKey::ExpectEvery &&
        (read == ReadResult::Empty || !ExpectEveryNamed(value, hours))) {
        return where + "not a number of hours from 0 to " + std::to_string(kExpectEveryMost) +
               ", 0 for none";
    }
    std::uint32_t days = 0;
    if (key == SettingKey::HistoryKeep &&
        (read == ReadResult::Empty || !HistoryKeepNamed(value, days))) {
        return where + "not a number of days from 0 to " + std::to_string(kHistoryKeepMost) +
               ", 0 keeping everything";
    }
    bool on = true;
    if (key == SettingKey::History && (read == ReadResult::Empty || !HistoryNamed(value, on))) {
        return where + "neither 1 (record the change history) nor 0 (record none)";
    }
    if (key == SettingKey::MetricsFile && read == ReadResult::Value && !MetricsFileNamed(value)) {
        return where + "not the absolute path of a file";
    }
    DeleteLimit limit;
    // DeleteLimitNamed() refuses "0%" and "101%", which is why the text gives 0 only as a count
    // and starts the percentage at 1%.
    if (key == SettingKey::MaxDeletes &&
        (read == ReadResult::Empty || !DeleteLimitNamed(value, limit))) {
        return where +
               "not a limit; it must be a count of persons (0 for no limit) or a percentage "
               "of the persons stored from 1% to 100%";
    }
    return std::string();
}

// Puts no separator between the parts, so `directory` must already end in one, as
// Settings_GetProductDir() leaves it. "/opt/corvane/" (13) and "NewData.ZAL" (11) give 24
// characters with the NUL at index 24. A null part counts as empty. `out` needs kSettingRoom bytes
// and must not be one of the inputs, because it is emptied before they are measured.
MessageId Settings_JoinPath(const char* directory, const char* fileName, char* out,
                            MessageId tooLongId) {
    out[0] = '\0';
    const std::size_t directoryLength = directory ? std::strlen(directory) : 0;
    const std::size_t nameLength = fileName ? std::strlen(fileName) : 0;
    if (directoryLength + nameLength > static_cast<std::size_t>(kSettingRoom - 1)) {
        return tooLongId;
    }
    // The length is tested because memcpy() may not be given a null pointer, even for zero bytes.
    if (directoryLength > 0) {
        std::memcpy(out, directory, directoryLength);
    }
    if (nameLength > 0) {
        std::memcpy(out + directoryLength, fileName, nameLength);
    }
    out[directoryLength + nameLength] = '\0';
    return msg::Success;
}

// Joins the product directory and the Input name. When Router.Exe is empty the result is the bare
// file name, which the system resolves against the current directory. `out` stays empty on every
// failure, and a bad Input passes on its own message, so the caller can tell which of the two
// settings to report.
MessageId Settings_GetTransferPath(char* out) {
    out[0] = '\0';
    char directory[kSettingRoom];
    // A missing Router.Exe leaves the directory empty, as it always has; one that is refused
    // must not turn into another directory.
    if (const ReadResult read = ReadProductDir(directory);
        read == ReadResult::TooLong || read == ReadResult::NoFolder) {
        return msg::ProductSettingMissing;
    }
    char input[kSettingRoom];
    if (MessageId result = Settings_GetInput(input); result != msg::Success) {
        return result;
    }
    return Settings_JoinPath(directory, input, out, msg::ProductSettingMissing);
}
