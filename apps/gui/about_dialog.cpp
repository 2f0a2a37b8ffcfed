#include "apps/gui/about_dialog.h"

#include "apps/gui/center_dialog.h"
#include "apps/gui/ui_state.h"
#include "engine/version.h"
#include "text/message_text.h"

#ifndef ZAL_BUILD_YEAR
// Used only when the build does not define the year itself.
#define ZAL_BUILD_YEAR "2024"
#endif

const char* const kZalYear = ZAL_BUILD_YEAR;

AboutDialog::AboutDialog(UiState& state, QWidget* owner)
    : TemplateDialog("dlgAbout", state, owner) {
    // Escape and the title bar's Close press OK, the only button.
    setEscapeCommand(ctlid::Ok);
}

void AboutDialog::initialise() {
    CenterDialog(state(), this);
    setWindowTitle(Ui_Text(state(), msg::AboutTitle));
    setItemText(2092, msg::AboutProduct);
    // The formatted lines are built in a buffer of 258 bytes.
    char line[258];
    Text_FormatMessage(Ui_Texts(state()), msg::AboutVersion, line, sizeof line, kZalVersion);
    setItemText(2093, Ui_FromEngine(line));
    Text_FormatMessage(Ui_Texts(state()), msg::AboutYear, line, sizeof line, kZalYear);
    setItemText(2094, Ui_FromEngine(line));
    setItemText(ctlid::Ok, msg::ButtonOk);
}

// Ids other than OK are reported as not handled and leave the dialog open.
bool AboutDialog::command(std::uint16_t id) {
    if (id == ctlid::Ok) {
        endDialog(1);
        return true;
    }
    return false;
}
