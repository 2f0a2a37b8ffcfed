// zal-cli mode [manual|automatic]: the Mode dialog. Mode 2 is automatic, every other value manual.
#include <string>

#include "apps/cli/ascii_fold.h"
#include "apps/cli/commands.h"
#include "apps/cli/console.h"
#include "apps/cli/exit_status.h"
#include "settings/settings.h"

namespace {

void ShowChoice(const TextProvider& texts, bool current, const char* word, MessageId caption) {
    Console_WriteLine(
        stdout, std::string(current ? "* " : "  ") + word + "\t" + Console_Label(texts, caption));
}

}  // namespace

int Command_Mode(const TextProvider& texts, const std::string& value) {
    if (value.empty()) {
        const bool automatic = Settings_IsAutomatic();
        Console_WriteLine(stdout, Console_Label(texts, msg::ModeTitle));
        ShowChoice(texts, !automatic, "manual", msg::OptionManual);
        ShowChoice(texts, automatic, "automatic", msg::OptionAutomatic);
        return kExitOk;
    }
    // The command line has checked the word already, in any letter case.
    const bool automatic = Ascii_EqualFolded(value.c_str(), "automatic");
    if (Settings_SetMode(automatic ? kModeAutomatic : kModeManual) != msg::Success) {
        Console_ShowFailure(texts, msg::ModeTitle, msg::OwnSettingMissing);
        return kExitFatal;
    }
    Console_WriteLine(
        stdout, Console_Label(texts, msg::ModeTitle) + ": " +
                    Console_Label(texts, automatic ? msg::OptionAutomatic : msg::OptionManual));
    return kExitOk;
}
