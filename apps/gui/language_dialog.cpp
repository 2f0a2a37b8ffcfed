/*
 * Fills a list with the languages found in the language directory and switches the program to the
 * one chosen. Setting up the dialog reads the directory into the shared state and keeps the
 * enumerated entries in a table; OK then looks up the selected line in that table by name and
 * passes the entry to the state's language object. If the directory cannot be read or holds no
 * library, the list stays empty and OK does nothing.
 */
#include "apps/gui/language_dialog.h"

#include <QListWidget>

#include "apps/gui/center_dialog.h"
#include "apps/gui/help_viewer.h"
#include "apps/gui/login_dialog.h"
#include "apps/gui/main_window.h"
#include "apps/gui/message_box.h"
#include "apps/gui/ui_state.h"
#include "settings/settings.h"
#include "text/message_text.h"

bool Language_NamesEqual(const char* a, const char* b) {
    return Login_NamesMatch(a, b);
}

LanguageDialog::LanguageDialog(UiState& state, QWidget* owner)
    : TemplateDialog("dlgLanguage", state, owner) {
    // Escape and the title bar's Close press Cancel.
    setEscapeCommand(ctlid::Cancel);
}

void LanguageDialog::initialise() {
    CenterDialog(state(), this);
    setWindowTitle(Ui_Text(state(), msg::LanguageTitle));
    setItemText(2051, msg::InputTitle);
    // The label keeps its text; a screen reader calls the list what it holds.
    setItemName(kList, msg::NameLanguageList);
    setItemText(ctlid::Ok, msg::ButtonOk);
    setItemText(ctlid::Cancel, msg::ButtonCancel);
    setItemText(ctlid::Help, msg::ButtonHelp);
    setInitialFocus(kList);

    table_ = LanguageTable{};
    // This points into the shared state, so the setting is read straight into the place where the
    // rest of the program finds the language directory.
    char* directory = state().languageDirectory;
    if (Settings_GetLanguageDir(directory) != 0) {
        return;
    }
    const std::uint16_t count = Language_Enumerate(directory, table_);
    if (count == 0) {
        return;
    }
    // An entry without a name gets no line, so row numbers and table indexes can differ; choose()
    // therefore searches by name. At most 32 entries are read, whatever the count.
    for (std::uint16_t i = 0; i < count && i < 32; ++i) {
        if (table_.entries[i].name[0] != '\0') {
            addListString(kList, Ui_FromEngine(table_.entries[i].name));
        }
    }
    char current[kTextRoom] = {};
    Ui_Texts(state()).loadString(msg::LanguageName, current, kTextRoom);
    if (selectListString(kList, Ui_FromEngine(current)) < 0) {
        list(kList)->setCurrentRow(0);
    }
}

bool LanguageDialog::command(std::uint16_t id) {
    switch (id) {
        case ctlid::Ok:
            choose();
            return true;
        case ctlid::Cancel:
            endDialog(0);
            return true;
        case ctlid::Help:
            ShowHelp(state(), this, helpctx::Language);
            return true;
        default:
            return false;
    }
}

void LanguageDialog::choose() {
    QListWidget* box = list(kList);
    QListWidgetItem* line = box->currentItem();
    // A list can have a current item that is not selected, so both are checked before anything is
    // switched.
    if (!line || !line->isSelected()) {
        return;
    }
    char chosen[kTextRoom];
    Text_Copy(chosen, sizeof chosen, Ui_ToEngine(line->text()));
    const QString caption = windowTitle();
    for (const LanguageEntry& entry : table_.entries) {
        if (entry.name[0] == '\0' || !Language_NamesEqual(entry.name, chosen)) {
            continue;
        }
        const LanguageSwitchResult result = state().language.switchTo(entry, state().mainWindow);
        if (result != LanguageSwitchResult::Switched) {
            // The current library stays; say why the chosen one was not taken.
            MessageBox::show(this, caption, QString::fromLatin1(Language_SwitchFailureText(result)),
                             MessageBox::Icon::Stop);
        }
    }
    // The result is 1 even when the switch failed: it says that a line was chosen, not that the
    // language changed.
    endDialog(1);
}
