/*
 * Fills in the Exit dialog's texts and turns its two buttons into the result of the dialog.
 */
#include "apps/gui/exit_dialog.h"

#include "apps/gui/center_dialog.h"
#include "apps/gui/ui_state.h"

ExitDialog::ExitDialog(UiState& state, QWidget* owner) : TemplateDialog("dlgExit", state, owner) {
    // Escape and the title bar's Close press Cancel.
    setEscapeCommand(ctlid::Cancel);
}

void ExitDialog::initialise() {
    CenterDialog(state(), this);
    setWindowTitle(Ui_Text(state(), msg::ExitTitle));
    setItemText(2101, msg::ConfirmExit);
    setItemText(ctlid::Ok, msg::ButtonOk);
    setItemText(ctlid::Cancel, msg::ButtonCancel);
}

// The value given to endDialog() is what run() returns. False tells the caller that the id was not
// handled here.
bool ExitDialog::command(std::uint16_t id) {
    switch (id) {
        case ctlid::Ok:
            endDialog(1);
            return true;
        case ctlid::Cancel:
            endDialog(0);
            return true;
        default:
            return false;
    }
}
