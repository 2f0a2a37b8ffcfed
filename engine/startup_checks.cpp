/*
 * Decides at startup whether the settings and the language library are usable, and collects the
 * library, title and menu on the way. The checks run in a fixed order because later ones use what
 * earlier ones read: the language file and directory form the library path, and the loaded library
 * supplies the title and menu. The first failure ends the run through one of the FailOn helpers,
 * which put the specific cause in `detail` and leave the general text to Fail.
 */
#include "engine/startup_checks.h"

#include "platform/file_identity.h"
#include "platform/profile.h"
#include "platform/windows_dir.h"
#include "text/language.h"
#include "text/library_text.h"
#include "text/message_text.h"

namespace {

// Takes the outcome by value and changes only these two fields, so what earlier checks stored in
// it still reaches the caller.
StartupOutcome Fail(StartupOutcome outcome, const char* text) {
    outcome.ok = false;
    outcome.fatalText = text;
    return outcome;
}

// A check that failed on a refused value says which one.
StartupOutcome FailOn(StartupOutcome outcome, const char* text, SettingKey key) {
    outcome.detail = Settings_Refusal(key);
    // An empty refusal means that there is no refused value to quote, so the detail says that the
    // entry has no value.
    if (outcome.detail.empty()) {
        outcome.detail = Settings_KeyName(key) + ": no value";
    }
    return Fail(std::move(outcome), text);
}

// A settings file that the checks did not find: the path it was looked for at and the system's
// reason, or, when the file is there, the entry that it lacks.
StartupOutcome FailOnFile(StartupOutcome outcome, const char* text, const char* fileName,
                          SettingKey key) {
    const std::string path = Windows_ProfilePath(fileName);
    std::string problem = Profile_Problem(fileName);
    if (problem.empty()) {
        problem = File_Problem(path);
    }
    // With no problem from either query the file itself is there, so the detail names the missing
    // entry instead of the path.
    outcome.detail = problem.empty() ? Settings_KeyName(key) + ": no value" : path + ": " + problem;
    return Fail(std::move(outcome), text);
}

// The language library that could not be used: the setting that names it, its path, and why.
StartupOutcome FailOnLibrary(StartupOutcome outcome, const char* text, const char* languageFile,
                             const std::string& libraryPath, const std::string& why) {
    outcome.detail = Settings_KeyName(SettingKey::Language) + " = " + languageFile + ": " +
                     libraryPath + ": " + why;
    return Fail(std::move(outcome), text);
}

}  // namespace

// languageDirectory may be null; a local buffer then takes its place. A caller's buffer needs the
// same room, kSettingRoom, and is emptied first, so a failure before the directory is read leaves
// an empty string in it.
StartupOutcome Startup_RunChecks(CurrentLanguage& language, char* languageDirectory) {
    StartupOutcome outcome;
    char ownDirectory[kSettingRoom];
    char* directory = languageDirectory ? languageDirectory : ownDirectory;
    directory[0] = '\0';

    if (!Settings_HasTransferIni()) {
        return FailOnFile(std::move(outcome), "ZAL.INI File Not Found", kTransferIni,
                          SettingKey::Language);
    }
    if (!Settings_HasProductIni()) {
        return FailOnFile(std::move(outcome), "CORVN.INI File Not Found", kProductIni,
                          SettingKey::RouterExe);
    }
    // Only the success of this lookup counts here; the directory itself is not used further on.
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
        // The path is joined again as a std::string because libraryPath has no room for it; the
        // limit shown is one less than kSettingRoom for the terminating null.
        return FailOnLibrary(
            std::move(outcome), Language_SwitchFailureText(LanguageSwitchResult::CannotLoad),
            languageFile, std::string(directory) + languageFile,
            "the path is longer than " + std::to_string(kSettingRoom - 1) + " characters");
    }
    const ModuleHandle library = LoadLibrary(libraryPath);
    // LoadLibrary follows the 16-bit Windows convention: values below 32 are error codes, not
    // handles.
    if (library < 32) {
        const std::string problem = File_Problem(libraryPath);
        return FailOnLibrary(std::move(outcome),
                             Language_SwitchFailureText(LanguageSwitchResult::CannotLoad),
                             languageFile, libraryPath,
                             problem.empty() ? "not a resource library that can be read" : problem);
    }
    // Stored before the title and menu are checked, so a failure in either still returns the
    // loaded library, with `ok` false.
    outcome.library = library;
    language.setLibrary(library);

    char title[kTextRoom];
    // A length of 0 counts as no title, so an empty string is refused like a missing one.
    if (Text_LoadLibraryString(library, msg::MainTitle, title, kTextRoom) == 0) {
        return FailOnLibrary(std::move(outcome),
                             Language_SwitchFailureText(LanguageSwitchResult::NoTitle),
                             languageFile, libraryPath,
                             "it holds no title (string " + std::to_string(msg::MainTitle) + ")");
    }
    outcome.title = title;
    if (!Text_LoadLibraryMenu(library, "menuMain", outcome.menu)) {
        return FailOnLibrary(std::move(outcome),
                             Language_SwitchFailureText(LanguageSwitchResult::NoMenu), languageFile,
                             libraryPath, "it holds no menu \"menuMain\"");
    }
    outcome.ok = true;
    return outcome;
}
