/*
 * Checks a supervisor's login in two steps and maps the result to an exit status. Login_Run
 * compares the user name first, calls the password reader only when that passes, and then hands
 * the password to the database check. The first result other than success ends the login and is
 * what the caller gets.
 */
#include "apps/cli/login.h"

#include "apps/cli/ascii_fold.h"
#include "apps/cli/console.h"
#include "apps/cli/exit_status.h"
#include "apps/cli/password_source.h"
#include "database/database_tables.h"
#include "text/message_text.h"

bool Login_IsSupervisorName(const char* typed, const char* supervisor) {
    return Ascii_EqualFolded(typed, supervisor);
}

MessageId Login_CheckUserName(const TextProvider& texts, const char* userName) {
    if (userName[0] == '\0') {
        return msg::LoginNoUserName;
    }
    char supervisor[kTextRoom];
    texts.loadString(msg::SupervisorName, supervisor, kTextRoom);
    // A library without a supervisor name admits nobody: an empty name was refused above.
    return Login_IsSupervisorName(userName, supervisor) ? msg::Success : msg::LoginNotSupervisor;
}

MessageId Login_CheckPassword(Database& database, const char* password) {
    int isValid = 0;
    const MessageId result = Login_IsValidSupervisor(database, password, isValid);
    if (result != msg::Success) {
        return result;
    }
    // A successful call alone admits nobody: isValid starts at 0 and must have come back as 1.
    return isValid == 1 ? msg::Success : msg::LoginNotSupervisor;
}

MessageId Login_Run(const TextProvider& texts, Database& database, const char* userName,
                    const PasswordReader& reader) {
    MessageId result = Login_CheckUserName(texts, userName);
    if (result == msg::Success) {
        std::string password;
        result = reader(password);
        // Login_CheckPassword can return this number as well, but further down, where it still
        // reaches Console_ShowFailure; a refusal by the reader must not be reported twice.
        if (result == msg::LoginNotSupervisor) {
            PasswordSource_Wipe(password);
            return result;  // the reader has said why there is no password
        }
        if (result == msg::Success) {
            result = Login_CheckPassword(database, password.c_str());
        }
        // Also reached when the reader failed with another number, so whatever it had stored is
        // wiped too.
        PasswordSource_Wipe(password);
    }
    if (result != msg::Success) {
        Console_ShowFailure(texts, msg::LoginTitle, result);
    }
    return result;
}

int Login_ExitStatus(MessageId result) {
    switch (result) {
        case msg::Success:
            return kExitOk;
        case msg::LoginNoUserName:
        case msg::LoginNotSupervisor:
        case msg::FieldPassword:
            return kExitLogin;
        default:
            return kExitFatal;
    }
}
