// The two settings files. Nothing is cached: every routine reads its file again, so a change made
// by hand takes effect at the next use.
//
//   CORVN.INI [Corvane-S v8] Router.Exe  (read only): where the product lives
//   ZAL.INI   [ZAL] Mode, Language, LanguageDir (read only), Input, Encoding, ArchiveKeep,
//                   MaxDeletes, GroupLines, GroupMillis, InputPattern, ExpectEvery and
//                   MetricsFile (the last eight read only)
//
// A text value longer than its room (259 characters) is refused, never cut into another path:
// the routine that reads it fails as for a missing entry, and Settings_Refusal names the value.
// A settings file that is not a regular file of at most 1 MiB is never read (platform/profile.h):
// its entries are missing, and Settings_Refusal names the file.
#pragma once

#include <cstdint>
#include <string>

#include "base/message_ids.h"
#include "platform/cp1252.h"

// Every buffer that receives a path or a value held in 260 bytes.
constexpr int kSettingRoom = 260;

constexpr const char* kProductIni = "CORVN.INI";
constexpr const char* kProductSection = "Corvane-S v8";
constexpr const char* kTransferIni = "ZAL.INI";
constexpr const char* kTransferSection = "ZAL";

constexpr std::int16_t kModeManual = 1;
constexpr std::int16_t kModeAutomatic = 2;

// Start-up checks: true when the entry gives at least one character.
bool Settings_HasProductIni();
bool Settings_HasTransferIni();

// Drive and directory of Router.Exe, always ending in the separator; msg::ProductSettingMissing
// with `buffer` empty when the entry is missing, empty or too long, and when its value names no
// folder of this system (no "/": "ROUTER.EXE", "C:\Corvane\ROUTER.EXE"), which would otherwise
// make "/" the product directory.
[[nodiscard]] MessageId Settings_GetProductDir(char* buffer);
// LanguageDir, always ending in the separator; without the entry, the installation's language
// directory (kInstalledLanguageDir). msg::OwnSettingMissing with `buffer` empty when the entry is
// empty or too long.
[[nodiscard]] MessageId Settings_GetLanguageDir(char* buffer);
// Language (default "<English>"); msg::OwnSettingMissing when empty.
[[nodiscard]] MessageId Settings_GetLanguage(char* buffer);
// Writes only the file name and extension of `path`; msg::OwnSettingMissing when the write fails.
[[nodiscard]] MessageId Settings_SetLanguage(const char* path);
// Mode (default 0), stored in `mode` even when 0; msg::OwnSettingMissing when 0.
[[nodiscard]] MessageId Settings_GetMode(std::int16_t& mode);
// True when Mode is kModeAutomatic; every other value, and none, is manual.
bool Settings_IsAutomatic();
// Writes Mode as a decimal number; msg::OwnSettingMissing when the write fails.
[[nodiscard]] MessageId Settings_SetMode(std::int16_t mode);
// Input (default "NewData.ZAL"); msg::OwnSettingMissing with `buffer` empty when it is empty, too
// long, or not a transfer file name (Settings_IsTransferFileName).
[[nodiscard]] MessageId Settings_GetInput(char* buffer);
// Writes only the file name and extension of `path`; msg::OwnSettingMissing when the write fails,
// and when that name is not a transfer file name.
[[nodiscard]] MessageId Settings_SetInput(const char* path);

// True for a name that Input may hold: a file name of the product directory, not empty, with no
// "/" or "\", no "..", and not ".". Every reader and writer of Input, and every list of transfer
// files to choose from, goes through this one test, so that Input never leads outside the
// product directory.
bool Settings_IsTransferFileName(const char* name);

// Encoding: the character set of a transfer file without a byte-order mark. "windows-1252" (also
// when the entry is missing) or "utf-8", in any letter case. Any other value, an empty one
// included, is not guessed at: msg::OwnSettingMissing, and `encoding` is Windows-1252.
[[nodiscard]] MessageId Settings_GetEncoding(TextEncoding& encoding);
// "windows-1252" or "utf-8", as the Encoding entry spells it.
const char* Settings_EncodingName(TextEncoding encoding);

// ArchiveKeep: how many old logs and how many old backups of each transfer file the archive
// folder keeps; 0 keeps none, and old logs and backups are emptied and replaced as they always
// were. A whole number of 0 or more (default kArchiveKeepDefault); any other value, an empty one
// included, is msg::OwnSettingMissing with `keep` 0.
constexpr std::uint32_t kArchiveKeepDefault = 30;
MessageId Settings_GetArchiveKeep(std::uint32_t& keep);

// MaxDeletes: how many persons one transfer file may delete before the delete guard holds it
// back. A count ("500"), a percentage of the persons stored ("10%", 1% to 100%), or 0 for no
// guard. Default kMaxDeletesDefault. Any other value, an empty one included, is
// msg::OwnSettingMissing, and `limit` is the default.
constexpr std::uint32_t kMaxDeletesDefault = 500;
struct DeleteLimit {
    enum class Kind { Off, Count, Percent };
    Kind kind = Kind::Count;
    std::uint32_t value = kMaxDeletesDefault;  // the count, or the percentage
};
MessageId Settings_GetMaxDeletes(DeleteLimit& limit);

// GroupLines and GroupMillis: a transfer run commits the lines done together, every GroupLines
// lines or once the group has been open GroupMillis milliseconds, whichever comes first.
// GroupLines=1 commits every line on its own. Whole numbers from 1 to kGroupLinesMost and from 1
// to kGroupMillisMost (defaults kGroupLinesDefault and kGroupMillisDefault); any other value, an
// empty one included, is msg::OwnSettingMissing with the default stored.
constexpr std::uint32_t kGroupLinesDefault = 1000;
constexpr std::uint32_t kGroupLinesMost = 100000;
constexpr std::uint32_t kGroupMillisDefault = 200;
constexpr std::uint32_t kGroupMillisMost = 60000;
MessageId Settings_GetGroupLines(std::uint32_t& lines);
MessageId Settings_GetGroupMillis(std::uint32_t& millis);

// InputPattern: the name pattern of a folder of deliveries in the product directory ("*" any
// run of characters, "?" one character, letters in either case), for example "NewData-*.ZAL";
// empty (the default) for none, and Input names the one transfer file. Stored in `buffer`
// (kSettingRoom bytes). A value too long, or one that could lead outside the product directory
// (a "/", "\" or ".."), is msg::OwnSettingMissing with `buffer` empty.
[[nodiscard]] MessageId Settings_GetInputPattern(char* buffer);

// ExpectEvery: within how many hours a transfer file is expected; a watch that sees none for
// that long says so. A whole number from 0 to kExpectEveryMost, 0 (the default) for no
// expectation; any other value, an empty one included, is msg::OwnSettingMissing with `hours` 0.
constexpr std::uint32_t kExpectEveryMost = 8784;  // a leap year
MessageId Settings_GetExpectEvery(std::uint32_t& hours);

// MetricsFile: the file of a metrics collector that runs and watches keep, an absolute path;
// empty (the default) for none. Stored in `buffer` (kSettingRoom bytes). A value too long, not
// absolute, or naming a folder (ending in "/") is msg::OwnSettingMissing with `buffer` empty.
[[nodiscard]] MessageId Settings_GetMetricsFile(char* buffer);

// HistoryKeep: how many days the database keeps its change history; older entries are pruned
// at the end of a run. A whole number from 0 to kHistoryKeepMost, 0 keeping everything; default
// kHistoryKeepDefault. Any other value, an empty one included, is msg::OwnSettingMissing with
// the default stored.
constexpr std::uint32_t kHistoryKeepDefault = 400;
constexpr std::uint32_t kHistoryKeepMost = 36525;  // a hundred years
MessageId Settings_GetHistoryKeep(std::uint32_t& days);

// History: whether the database records its change history, 1 (the default) or 0. Any other
// value, an empty one included, is msg::OwnSettingMissing with `on` true.
MessageId Settings_GetHistory(bool& on);

// The text values of the two files.
enum class SettingKey {
    RouterExe,
    Language,
    LanguageDir,
    Input,
    Encoding,
    ArchiveKeep,
    MaxDeletes,
    GroupLines,
    GroupMillis,
    InputPattern,
    ExpectEvery,
    MetricsFile,
    HistoryKeep,
    History
};

// Where the value of `key` lives, for the operator: "ZAL.INI [ZAL] MaxDeletes".
std::string Settings_KeyName(SettingKey key);

// Why the value of `key` cannot be used, for the operator, naming its file, section and key:
// for example "CORVN.INI [Corvane-S v8] Router.Exe: the value is longer than 259 characters".
// Empty when the value can be used or is simply missing, as the failure's own text then says
// all there is.
std::string Settings_Refusal(SettingKey key);

// Joins a directory and a file name read from the settings into `out` (kSettingRoom bytes). A
// result longer than 259 characters is never cut into another path: `out` is left empty and
// `tooLongId` (msg::ProductSettingMissing or msg::OwnSettingMissing, the setting that holds the
// directory) is returned.
[[nodiscard]] MessageId Settings_JoinPath(const char* directory, const char* fileName, char* out,
                                          MessageId tooLongId);

// The transfer file: product directory followed by Input. A missing Router.Exe contributes an
// empty directory. `out` is left empty, and the result is msg::ProductSettingMissing, when
// Router.Exe is refused (too long, or without a folder) or the path would be too long, and
// msg::OwnSettingMissing when Input is refused (Settings_GetInput).
[[nodiscard]] MessageId Settings_GetTransferPath(char* out);
