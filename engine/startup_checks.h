// The fatal start-up checks that both front ends run before the login, in this order:
//
//   1 ZAL.INI present            "ZAL.INI File Not Found"
//   2 CORVN.INI present          "CORVN.INI File Not Found"
//   3 product directory          "CORVN.INI Executable Directory Not Found"
//   4 Language setting           "ZAL.INI Language File Not Found"
//   5 language directory         "ZAL.INI Language Directory Not Found"
//   6 load the language library  "Could Not Load Language File"
//   7 its title, msg::MainTitle     "Could Not Load Language Title"
//   8 its menu "menuMain"        "Could Not Load Language Menu"
//   9 set the menu               "Could Not Set Language Menu"  (the window's part)
//
// These texts are the program's own: no language text can be relied on yet.
#pragma once

#include <string>

#include "platform/resource_library.h"
#include "settings/settings.h"

class CurrentLanguage;

constexpr const char* kFatalCaption = "Fatal Error !";

struct StartupOutcome {
    bool ok = false;
    const char* fatalText = nullptr;      // the failed check's text when !ok
    std::string detail;                   // when !ok: what the check read and why it failed,
                                          // after the check's text: the file, section and key,
                                          // the value or path, and the system's reason
    ModuleHandle library = kAppInstance;  // the loaded library (checks 6 on); becomes current
    std::string title;                    // msg::MainTitle, Windows-1252
    Menu menu;                            // "menuMain" of the library
};

// Runs checks 1 to 8. `languageDirectory` (kSettingRoom bytes) receives the language directory.
// On success the library is the current library of `language`. On a failure after check 6 the
// library stays loaded and current, as the program's shutdown then frees it.
StartupOutcome Startup_RunChecks(CurrentLanguage& language, char* languageDirectory);

// The text of check 9, for the window that fails to set the menu.
constexpr const char* kFatalSetMenu = "Could Not Set Language Menu";
