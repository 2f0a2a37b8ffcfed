#include "engine/startup_checks.h"

#include "text/language.h"
#include "text/message_text.h"

namespace {

StartupOutcome Fail(StartupOutcome outcome, const char* text) {
    outcome.ok = false;
    outcome.fatalText = text;
    return outcome;
}

// A check that failed on a refused value says which one.
StartupOutcome FailOn(StartupOutcome outcome, const char* text, SettingKey key) {
    outcome.detail = Settings_Refusal(key);
    return Fail(std::move(outcome), text);
}

}  // namespace

StartupOutcome Startup_RunChecks(CurrentLanguage& language, char* languageDirectory) {
    StartupOutcome outcome;
    char ownDirectory[kSettingRoom];
    char* directory = languageDirectory ? languageDirectory : ownDirectory;
    directory[0] = '\0';

    if (!Settings_HasTransferIni()) {
        return Fail(std::move(outcome), "ZAL.INI File Not Found");
    }
    if (!Settings_HasProductIni()) {
        return Fail(std::move(outcome), "CORVN.INI File Not Found");
    }
    char productDirectory[kSettingRoom];
    if (Settings_GetProductDir(productDirectory) != msg::Success) {
        return FailOn(std::move(outcome), "CORVN.INI Executable Directory Not Found",
                      SettingKey::RouterExe);
    }
    char languageFile[kSettingRoom];
    if (Settings_GetLanguage(languageFile) != msg::Success) {
        return FailOn(std::move(outcome), "ZAL.INI Language File Not Found", SettingKey::Language);
    }
    if (Settings_GetLanguageDir(directory) != msg::Success) {
        return FailOn(std::move(outcome), "ZAL.INI Language Directory Not Found",
                      SettingKey::LanguageDir);
    }

    // A library path too long for its buffer is not cut into another path: it cannot be loaded.
    char libraryPath[kSettingRoom];
    if (Settings_JoinPath(directory, languageFile, libraryPath, msg::OwnSettingMissing) !=
        msg::Success) {
        return Fail(std::move(outcome),
                    Language_SwitchFailureText(LanguageSwitchResult::CannotLoad));
    }
    const ModuleHandle library = LoadLibrary(libraryPath);
    if (library < 32) {
        return Fail(std::move(outcome),
                    Language_SwitchFailureText(LanguageSwitchResult::CannotLoad));
    }
    outcome.library = library;
    language.setLibrary(library);

    char title[kTextRoom];
    if (LoadString(library, msg::MainTitle, title, kTextRoom) == 0) {
        return Fail(std::move(outcome), Language_SwitchFailureText(LanguageSwitchResult::NoTitle));
    }
    outcome.title = title;
    if (!LoadMenu(library, "menuMain", outcome.menu)) {
        return Fail(std::move(outcome), Language_SwitchFailureText(LanguageSwitchResult::NoMenu));
    }
    outcome.ok = true;
    return outcome;
}
