// zal-cli input [NAME]: the Input dialog. The choices are the transfer files (*.ZAL, the extension
// in any letter case) in the product directory that can be read and written.
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "settings/settings.h"

namespace {

bool HasTransferExtension(const std::string& name) {
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".ZAL") == 0;
}

// The names, sorted without regard to case as the dialog's sorted list shows them.
std::vector<std::string> TransferFiles(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    const std::string where = directory.empty() ? std::string(".") : directory;
    for (const auto& entry : std::filesystem::directory_iterator(where, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        if (name.empty() || name[0] == '.' || !entry.is_regular_file(typeError) ||
            !HasTransferExtension(name) || !Settings_IsTransferFileName(name.c_str())) {
            continue;
        }
        if (access(entry.path().c_str(), R_OK | W_OK) != 0) {
            continue;
        }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int order = strcasecmp(a.c_str(), b.c_str());
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

}  // namespace

int Command_Input(const TextProvider& texts, const std::string& value) {
    char directory[kSettingRoom];
    Settings_GetProductDir(directory);  // a failure lists the current directory, as the dialog does
    const std::vector<std::string> names = TransferFiles(directory);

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
        Console_WriteLine(stdout, Console_Label(texts, msg::LabelDirectory) + ": " + directory);
        Console_WriteLine(stdout, Console_Label(texts, msg::LabelFileList) + ":");
        for (const std::string& name : names) {
            Console_WriteLine(
                stdout, std::string(strcasecmp(name.c_str(), current) == 0 ? "* " : "  ") + name);
        }
        return refused ? kExitFatal : kExitOk;
    }

    // Only a file among the choices; the exact spelling first, else one in another letter case.
    auto chosen = std::find(names.begin(), names.end(), value);
    if (chosen == names.end()) {
        chosen = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            return strcasecmp(name.c_str(), value.c_str()) == 0;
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
