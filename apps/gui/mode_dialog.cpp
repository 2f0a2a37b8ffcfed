/*
 * Lets the operator switch between manual and automatic operation. The checked option is read from
 * the settings when the dialog is initialised, and nothing is written until OK, which stores the
 * mode and then brings the main window's poll timer into line with it. Cancel ends the dialog
 * without touching either.
 */
#include "apps/gui/mode_dialog.h"

#include <QRadioButton>

#include "apps/gui/center_dialog.h"
#include "apps/gui/help_viewer.h"
#include "apps/gui/main_window.h"
#include "apps/gui/ui_state.h"
#include "settings/settings.h"

ModeDialog::ModeDialog(UiState& state, QWidget* owner) : TemplateDialog("dlgMode", state, owner) {
    // Escape and the title bar's Close press Cancel.
    setEscapeCommand(ctlid::Cancel);
}

void ModeDialog::initialise() {
    CenterDialog(state(), this);
    setWindowTitle(Ui_Text(state(), msg::ModeTitle));
    setItemText(kManual, msg::OptionManual);
    setItemText(kAutomatic, msg::OptionAutomatic);
    setItemText(ctlid::Ok, msg::ButtonOk);
    setItemText(ctlid::Cancel, msg::ButtonCancel);
    setItemText(ctlid::Help, msg::ButtonHelp);

    const bool automatic = Settings_IsAutomatic();
    radio(kManual)->setChecked(!automatic);
    radio(kAutomatic)->setChecked(automatic);
    // The focus follows the checked option, so the keyboard starts on the mode in force.
    setInitialFocus(automatic ? kAutomatic : kManual);
}

bool ModeDialog::command(std::uint16_t id) {
    MainWindow* main = state().mainWindow;
    switch (id) {
        case ctlid::Ok:
            if (radio(kManual)->isChecked()) {
                (void)Settings_SetMode(kModeManual);  // a failed write leaves the old mode
                if (main) {
                    main->stopPollTimer();
                }
            } else {
                (void)Settings_SetMode(kModeAutomatic);
                // A result of 0 means that no timer could be started; the window is then
                // minimised, but the mode stays written and the dialog still ends with 1.
                if (main && main->startPollTimer() == 0) {
                    main->showMinimized();
                }
            }
            // Cleared for both modes, but only on OK; Cancel leaves the flag alone.
            state().automaticRunActive = false;
            endDialog(1);
            return true;
        case ctlid::Cancel:
            endDialog(0);
            return true;
        case ctlid::Help:
            ShowHelp(state(), this, helpctx::Mode);
            return true;
        default:
            return false;
    }
}
