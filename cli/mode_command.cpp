// zal-cli mode [manual|automatic]: the Mode dialog. Mode 2 is automatic, every other value manual.
#include <strings.h>
#include <cstdint>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "settings/settings.h"

namespace {

// The star marks the mode in force, and two blanks keep the other word aligned with it. The word
// is what the command line takes, and the caption after the tab is its label in the message texts.
void ShowChoice(const TextProvider& texts, bool current, const char* word, MessageId caption) {
    Console_WriteLine(
        stdout, std::string(current ? "* " : "  ") + word + "\t" + Console_Label(texts, caption));
}

}  // namespace

int Command_Mode(const TextProvider& texts, const std::string& value) {
    if (value.empty()) {
        std::int16_t mode = 0;
        // A mode that cannot be read is shown as manual, without an error.
        const bool automatic = Settings_GetMode(mode) == msg::Success && mode == kModeAutomatic;
        Console_WriteLine(stdout, Console_Label(texts, msg::ModeTitle));
        ShowChoice(texts, !automatic, "manual", msg::OptionManual);
        ShowChoice(texts, automatic, "automatic", msg::OptionAutomatic);
        return kExitOk;
    }
    // The command line has checked the word already, in any letter case.
    const bool automatic = strcasecmp(value.c_str(), "automatic") == 0;
    // Every word other than "automatic" would be stored as manual here, so this relies on that
    // earlier check.
    if (Settings_SetMode(automatic ? kModeAutomatic : kModeManual) != msg::Success) {
        Console_ShowFailure(texts, msg::ModeTitle, msg::OwnSettingMissing);
        return kExitFatal;
    }
    // Reached only once the mode is stored, so the line confirms the new setting.
    Console_WriteLine(
        stdout, Console_Label(texts, msg::ModeTitle) + ": " +
                    Console_Label(texts, automatic ? msg::OptionAutomatic : msg::OptionManual));
    return kExitOk;
}
