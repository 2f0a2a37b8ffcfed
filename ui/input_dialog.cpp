/*
 * Offers the transfer files of the product directory and stores the chosen name as the Input
 * setting. initialise() builds the list with Input_ListFiles and preselects the file named in the
 * settings. command() writes the setting only on OK, so Cancel leaves the earlier choice in place.
 */
#include "ui/input_dialog.h"

#include <strings.h>
#include <unistd.h>
#include <filesystem>

#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include "settings/message_text.h"
#include "settings/settings.h"
#include "ui/center_dialog.h"
#include "ui/help_viewer.h"
#include "ui/main_window.h"
#include "ui/ui_state.h"

namespace {
// Kept apart from the extension because Input_ListFiles compares the bare extension, while the
// directory field shows both joined.
constexpr const char* kPatternName = "*.";
constexpr const char* kTransferExtension = "ZAL";
}  // namespace

std::vector<std::string> Input_ListFiles(const std::string& directory,
                                         const std::string& extension) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    const fs::path folder = directory.empty() ? fs::path(".") : fs::path(directory);
    fs::directory_iterator it(folder, error);
    // A directory that cannot be opened yields an empty list instead of an exception, and the
    // dialog then disables OK.
    if (error) {
        return names;
    }
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        // A name that Input could not hold is no choice.
        if (name.empty() || name[0] == '.' || !entry.is_regular_file(error) ||
            !Settings_IsTransferFileName(name.c_str())) {
            continue;
        }
        // The extension starts after the last dot: in DATA.zal the dot is at index 4, and zal
        // matches ZAL because case is ignored. A name without a dot is skipped.
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos ||
            strcasecmp(name.c_str() + dot + 1, extension.c_str()) != 0) {
            continue;
        }
        if (::access(entry.path().c_str(), R_OK | W_OK) != 0) {
            continue;
        }
        names.push_back(name);
    }
    return names;
}

InputDialog::InputDialog(UiState& state, QWidget* owner)
    : TemplateDialog("dlgInput", state, owner) {}

void InputDialog::initialise() {
    CenterDialog(state(), this);
    setWindowTitle(Ui_Text(state(), msg::InputTitle));
    setItemText(2061, msg::LabelDirectory);
    setItemText(2062, msg::LabelFileList);
    setItemText(ctlid::Ok, msg::ButtonOk);
    setItemText(ctlid::Cancel, msg::ButtonCancel);
    setItemText(ctlid::Help, msg::ButtonHelp);

    char directory[kSettingRoom] = {};
    Settings_GetProductDir(directory);
    char specification[kSettingRoom];
    Text_Format(specification, sizeof specification, "%s%s%s", directory, kPatternName,
                kTransferExtension);
    setItemText(kDirectory, QFile::decodeName(specification));

    // The list replaces the file pattern in the field by the directory that was listed.
    for (const std::string& name : Input_ListFiles(directory, kTransferExtension)) {
        addListString(kList, QFile::decodeName(QByteArray::fromStdString(name)));
    }
    QString listed = QFile::decodeName(directory);
    // Drops the closing separator for display, so /data/ is shown as /data. The size test keeps
    // the root directory / from becoming empty.
    if (listed.size() > 1 && listed.endsWith(QLatin1Char('/'))) {
        listed.chop(1);
    }
    setItemText(kDirectory, listed.isEmpty() ? QStringLiteral(".") : listed);

    // With no file to choose, OK is disabled and the stored name is not looked up; the row
    // selection below relies on at least one entry.
    if (list(kList)->count() == 0) {
        enableItem(ctlid::Ok, false);
        return;
    }
    char input[kSettingRoom] = {};
    Settings_GetInput(input);
    // A negative result means the stored file is not in the list, for example because it has been
    // removed, so the first row is selected.
    if (selectListString(kList, QFile::decodeName(input)) < 0) {
        list(kList)->setCurrentRow(0);
    }
}

bool InputDialog::command(std::uint16_t id) {
    switch (id) {
        case ctlid::Ok: {
            QListWidgetItem* line = list(kList)->currentItem();
            // Without a current row there is nothing to store; the command counts as handled and
            // the dialog stays open.
            if (!line) {
                return true;
            }
            // Reverses the decodeName() used when the list was filled, so the setting receives a
            // file name in the file system's encoding.
            const QByteArray name = QFile::encodeName(line->text());
            Settings_SetInput(name.constData());
            endDialog(1);
            return true;
        }
        case ctlid::Cancel:
            endDialog(0);
            return true;
        case ctlid::Help:
            ShowHelp(state(), this, helpctx::Input);
            return true;
        default:
            return false;
    }
}
