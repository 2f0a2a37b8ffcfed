/*
 * Checks a user name and password and ends the dialog with 1 only for the supervisor. OK tests the
 * name first, against the supervisor's name in the current language's texts, and asks the database
 * about the password only when the name matches. Each refusal shows a message and returns the
 * focus to the field concerned, leaving the dialog open for another try.
 */
#include "apps/gui/login_dialog.h"

#include <string.h>
#include <cstring>

#include <QLineEdit>

#include "apps/gui/center_dialog.h"
#include "apps/gui/help_viewer.h"
#include "apps/gui/main_window.h"
#include "apps/gui/message_box.h"
#include "apps/gui/ui_state.h"
#include "database/database_tables.h"
#include "text/message_text.h"

namespace {
// Works on the ASCII letters alone and ignores the locale, so accented letters in upper and lower
// case stay different.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Overwrites a buffer that held a password, in a way the compiler keeps.
void Wipe(std::string& secret) {
    if (!secret.empty()) {
        // The bytes are overwritten before clear(), which only resets the length and would leave
        // them in memory.
        explicit_bzero(secret.data(), secret.size());
    }
    secret.clear();
}
}  // namespace

bool Login_NamesMatch(const char* typed, const char* supervisor) {
    for (;; ++typed, ++supervisor) {
        if (AsciiLower(*typed) != AsciiLower(*supervisor)) {
            return false;
        }
        // Both characters are equal here, so one terminator means that both names end together.
        // "Ann" against "Anna" has already failed at the fourth position, where the terminator
        // meets 'a'.
        if (*typed == '\0') {
            return true;
        }
    }
}

LoginDialog::LoginDialog(UiState& state, QWidget* owner)
    : TemplateDialog("dlgLogin", state, owner) {
    // Escape and the title bar's Close press Cancel.
    setEscapeCommand(ctlid::Cancel);
}

void LoginDialog::initialise() {
    CenterDialog(state(), this);
    setWindowTitle(Ui_Text(state(), msg::LoginTitle));
    setItemText(2031, msg::LabelUserName);
    setItemText(2033, msg::LabelPassword);
    setItemText(ctlid::Ok, msg::ButtonOk);
    setItemText(ctlid::Cancel, msg::ButtonCancel);
    edit(kUserName)->setMaxLength(kFieldLimit);
    edit(kPassword)->setMaxLength(kFieldLimit);
    edit(kUserName)->setFocus();
}

bool LoginDialog::command(std::uint16_t id) {
    switch (id) {
        case ctlid::Ok:
            logIn();
            return true;
        case ctlid::Cancel:
            endDialog(0);
            return true;
        case ctlid::Help:
            ShowHelp(state(), this, helpctx::Login);
            return true;
        default:
            return false;
    }
}

void LoginDialog::logIn() {
    const std::string userName = Ui_ToEngine(edit(kUserName)->text().left(kFieldLimit));
    if (userName.empty()) {
        refuse(msg::LoginNoUserName, kUserName);
        return;
    }
    char supervisor[kTextRoom] = {};
    Ui_Texts(state()).loadString(msg::SupervisorName, supervisor, kTextRoom);
    if (!Login_NamesMatch(userName.c_str(), supervisor)) {
        refuse(msg::LoginNotSupervisor, kUserName);
        return;
    }

    std::string password;
    // A character that Windows-1252 cannot hold would reach the check as '?' and could match a
    // different password: such a password is wrong without asking the database.
    const bool exact = Ui_ToEngineExact(edit(kPassword)->text().left(kFieldLimit), password);
    int isValid = 0;
    // A password that cannot be converted exactly takes the message for a wrong password, so it
    // follows the same path as a refusal by the database check.
    const MessageId result =
        exact ? Login_IsValidSupervisor(state().database, password.c_str(), isValid)
              : msg::FieldPassword;
    // Comes before every return that follows, so the local copy is overwritten whatever the
    // result.
    Wipe(password);
    if (result != 0) {
        refuse(result, kPassword);
        return;
    }
    // A zero result only means that there is no message to show; admission also needs isValid to
    // be exactly 1.
    if (isValid == 1) {
        endDialog(1);
        return;
    }
    refuse(msg::LoginNotSupervisor, kUserName);
}

void LoginDialog::refuse(MessageId id, std::uint16_t field) {
    MessageBox::show(this, windowTitle(), Ui_Text(state(), id), MessageBox::Icon::Stop);
    QLineEdit* target = edit(field);
    target->setFocus();
    // With the old text selected, the next key typed replaces it.
    target->selectAll();
}
