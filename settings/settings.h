// The two settings files. Nothing is cached: every routine reads its file again, so a change made
// by hand takes effect at the next use.
//
//   CORVN.INI [Corvane-S v8] Router.Exe  (read only): where the product lives
//   ZAL.INI   [ZAL] Mode, Language, LanguageDir (read only), Input
#pragma once

#include <cstdint>

#include "settings/message_ids.h"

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
// with `buffer` empty.
MessageId Settings_GetProductDir(char* buffer);
// LanguageDir, always ending in the separator; msg::OwnSettingMissing with `buffer` empty.
MessageId Settings_GetLanguageDir(char* buffer);
// Language (default "<English>"); msg::OwnSettingMissing when empty.
MessageId Settings_GetLanguage(char* buffer);
// Writes only the file name and extension of `path`; msg::OwnSettingMissing when the write fails.
MessageId Settings_SetLanguage(const char* path);
// Mode (default 0), stored in `mode` even when 0; msg::OwnSettingMissing when 0.
MessageId Settings_GetMode(std::int16_t& mode);
// True when Mode is kModeAutomatic; every other value, and none, is manual.
bool Settings_IsAutomatic();
// Writes Mode as a decimal number; msg::OwnSettingMissing when the write fails.
MessageId Settings_SetMode(std::int16_t mode);
// Input (default "NewData.ZAL"); msg::OwnSettingMissing when empty.
MessageId Settings_GetInput(char* buffer);
// Writes only the file name and extension of `path`; msg::OwnSettingMissing when the write fails.
MessageId Settings_SetInput(const char* path);

// Joins a directory and a file name read from the settings into `out` (kSettingRoom bytes). A
// result longer than 259 characters is never cut into another path: `out` is left empty and
// `tooLongId` (msg::ProductSettingMissing or msg::OwnSettingMissing, the setting that holds the
// directory) is returned.
MessageId Settings_JoinPath(const char* directory, const char* fileName, char* out,
                            MessageId tooLongId);

// The transfer file: product directory followed by Input. The reads' results are not looked at
// (a failed read contributes an empty part), except that an over-long path gives
// msg::ProductSettingMissing.
MessageId Settings_GetTransferPath(char* out);
