// zal-cli input [NAME]: the Input dialog. The choices are the transfer files (*.ZAL, the extension
// in any letter case) in the product directory that can be read and written.
#include <algorithm>
#include <string>
#include <vector>

#include "apps/cli/ascii_fold.h"
#include "apps/cli/commands.h"
#include "apps/cli/console.h"
#include "apps/cli/exit_status.h"
#include "engine/transfer_files.h"
#include "settings/settings.h"

int Command_Input(const TextProvider& texts, const std::string& value) {
    char directory[kSettingRoom];
    // A failure lists the current directory, as the dialog does.
    (void)Settings_GetProductDir(directory);
    const std::vector<std::string> names = TransferFiles_List(directory);

    if (value.empty()) {
        // A refused Input or Encoding is shown as what it is; the list still follows, so that
        // another file can be chosen.
        bool refused = false;
        char current[kSettingRoom];
        if (Settings_GetInput(current) == msg::Success) {
            Console_WriteLine(stdout, Console_Label(texts, msg::InputTitle) + ": " + current);
        } else {
            Console_ShowFailure(texts, msg::InputTitle, msg::OwnSettingMissing);
            Console_ShowRefusal(SettingKey::Input);
            refused = true;
        }
        TextEncoding encoding = TextEncoding::Windows1252;
        if (Settings_GetEncoding(encoding) == msg::Success) {
            Console_WriteLine(stdout, std::string("Encoding: ") + Settings_EncodingName(encoding));
        } else {
            Console_ShowFailure(texts, msg::InputTitle, msg::OwnSettingMissing);
            Console_ShowRefusal(SettingKey::Encoding);
            refused = true;
        }
        // With a pattern, watch and the automatic mode take every matching file instead.
        char pattern[kSettingRoom] = {};
        if (Settings_GetInputPattern(pattern) == msg::Success && pattern[0] != '\0') {
            Console_WriteLine(stdout, std::string("InputPattern: ") + pattern);
        }
        Console_WriteLine(stdout, Console_Label(texts, msg::LabelDirectory) + ": " + directory);
        Console_WriteLine(stdout, Console_Label(texts, msg::LabelFileList) + ":");
        for (const std::string& name : names) {
            Console_WriteLine(
                stdout, std::string(Ascii_EqualFolded(name.c_str(), current) ? "* " : "  ") + name);
        }
        return refused ? kExitFatal : kExitOk;
    }

    // Only a file among the choices; the exact spelling first, else one in another letter case.
    auto chosen = std::find(names.begin(), names.end(), value);
    if (chosen == names.end()) {
        chosen = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            return Ascii_EqualFolded(name.c_str(), value.c_str());
        });
    }
    if (chosen == names.end()) {
        Console_WriteLine(stderr, "zal-cli: " + value + " is not a transfer file in " + directory +
                                      "; see: zal-cli input");
        return kExitFatal;
    }
    if (Settings_SetInput(chosen->c_str()) != msg::Success) {
        Console_ShowFailure(texts, msg::InputTitle, msg::OwnSettingMissing);
        return kExitFatal;
    }
    Console_WriteLine(stdout, Console_Label(texts, msg::InputTitle) + ": " + *chosen);
    return kExitOk;
}
