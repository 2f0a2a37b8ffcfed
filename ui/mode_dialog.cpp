/*
 * Lets the operator switch between manual and automatic mode and applies the choice at once.
 * initialise() takes the current mode from the settings; OK in command() writes the new one and
 * starts or stops the main window's poll timer to match, while Cancel changes nothing.
 */
#include "ui/mode_dialog.h"

#include <QRadioButton>

#include "settings/settings.h"
#include "ui/center_dialog.h"
#include "ui/help_viewer.h"
#include "ui/main_window.h"
#include "ui/ui_state.h"

ModeDialog::ModeDialog(QWidget* owner) : TemplateDialog("dlgMode", owner) {}

void ModeDialog::initialise() {
    CenterDialog(this);
    setWindowTitle(Ui_Text(msg::ModeTitle));
    setItemText(kManual, msg::OptionManual);
    setItemText(kAutomatic, msg::OptionAutomatic);
    setItemText(ctlid::Ok, msg::ButtonOk);
    setItemText(ctlid::Cancel, msg::ButtonCancel);
    setItemText(ctlid::Help, msg::ButtonHelp);

    const bool automatic = Settings_IsAutomatic();
    radio(kManual)->setChecked(!automatic);
    radio(kAutomatic)->setChecked(automatic);
}

bool ModeDialog::command(std::uint16_t id) {
    // May be null, so each use below is guarded; the setting is written even without a main
    // window.
    MainWindow* main = Ui_State().mainWindow;
    switch (id) {
        case ctlid::Ok:
            if (radio(kManual)->isChecked()) {
                (void)Settings_SetMode(kModeManual);  // a failed write leaves the old mode
                if (main) {
                    main->stopPollTimer();
                }
            } else {
                (void)Settings_SetMode(kModeAutomatic);
                // The window is minimized only if the timer started, which a result of 0 signals;
                // otherwise it stays in view.
                if (main && main->startPollTimer() == 0) {
                    main->showMinimized();
                }
            }
            Ui_State().automaticRunActive = false;
            endDialog(1);
            return true;
        case ctlid::Cancel:
            endDialog(0);
            return true;
        case ctlid::Help:
            ShowHelp(this, helpctx::Mode);
            return true;
        default:
            return false;
    }
}
