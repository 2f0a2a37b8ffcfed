// zal-cli language [NAME]: the Language dialog. The choices are the display names (string 5253)
// of the libraries in the language directory; a choice is made by display name without regard to
// case, and every library of that name is switched to, in table order.
#include <strings.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "apps/cli/ascii_fold.h"
#include "apps/cli/commands.h"
#include "apps/cli/console.h"
#include "apps/cli/exit_status.h"
#include "platform/cp1252.h"
#include "settings/settings.h"
#include "text/language.h"
#include "text/message_text.h"

int Command_Language(CurrentLanguage& language, const char* languageDirectory,
                     const std::string& value) {
    const TextProvider& texts = language.texts();
    // The dialog reads the directory again each time it opens.
    char directory[kSettingRoom];
    if (Settings_GetLanguageDir(directory) != msg::Success) {
        Text_Copy(directory, sizeof directory, languageDirectory);
    }
    static LanguageTable table;
    const std::uint16_t count = Language_Enumerate(directory, table);

    if (value.empty()) {
        std::vector<std::string> names;
        for (std::uint16_t i = 0; i < count; ++i) {
            if (table.entries[i].name[0] != '\0') {
                names.push_back(table.entries[i].name);
            }
        }
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        });
        // The current library is the first line that begins with its display name.
        const std::string current = Text_Get(texts, msg::LanguageName);
        auto selected = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            return Ascii_BeginsWithFolded(name.c_str(), current.c_str());
        });
        Console_WriteLine(
            stdout, Console_Label(texts, msg::LanguageTitle) + ": " + Console_FromCp1252(current));
        for (auto name = names.begin(); name != names.end(); ++name) {
            Console_WriteLine(
                stdout, std::string(name == selected ? "* " : "  ") + Console_FromCp1252(*name));
        }
        return kExitOk;
    }

    const std::string wanted = Cp1252_FromUtf8(value);
    bool found = false;
    for (const LanguageEntry& entry : table.entries) {
        if (entry.name[0] == '\0' || !Ascii_EqualFolded(entry.name, wanted.c_str())) {
            continue;
        }
        found = true;
        MessageId written = msg::Success;
        const LanguageSwitchResult result = language.switchTo(entry, nullptr, &written);
        if (result != LanguageSwitchResult::Switched) {
            Console_WriteLine(stderr, std::string("zal-cli: ") + entry.path + ": " +
                                          Language_SwitchFailureText(result));
            return kExitFatal;
        }
        // Without a window to keep, the switch is only its setting: an unwritten one is no switch.
        if (written != msg::Success) {
            Console_ShowFailure(texts, msg::LanguageTitle, written);
            return kExitFatal;
        }
    }
    if (!found) {
        Console_WriteLine(
            stderr, "zal-cli: no language library is called " + value + "; see: zal-cli language");
        return kExitFatal;
    }
    // After the switch the texts are the new library's.
    Console_WriteLine(stdout, Console_Label(texts, msg::LanguageTitle) + ": " +
                                  Console_Text(texts, msg::LanguageName));
    return kExitOk;
}
