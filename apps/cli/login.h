// The supervisor's login, as the Login dialog checks it: first the user name against the
// language's supervisor name msg::SupervisorName, then the password through the database library.
#pragma once

#include <functional>
#include <string>

#include "base/message_ids.h"
#include "database/database.h"
#include "text/text_provider.h"

// True when `typed` equals `supervisor` with the letters A to Z equal to a to z and every other
// character matching exactly. Nothing is trimmed. Both are Windows-1252.
bool Login_IsSupervisorName(const char* typed, const char* supervisor);

// 0 when the user name may log in; msg::LoginNoUserName for an empty name, msg::LoginNotSupervisor
// for any other name.
[[nodiscard]] MessageId Login_CheckUserName(const TextProvider& texts, const char* userName);

// The password check: 0 when the database's library confirms the supervisor; its failure
// (msg::FieldPassword, msg::SelectFailed) otherwise, or msg::LoginNotSupervisor when the check
// passes without confirming the supervisor.
[[nodiscard]] MessageId Login_CheckPassword(Database& database, const char* password);

// Where the password comes from. Called only after the user name has passed. Returns 0 with the
// password; msg::FieldPassword for a password that cannot be the supervisor's (a character that
// Windows-1252 cannot hold would otherwise reach the check as "?"), refused like a wrong one; or
// msg::LoginNotSupervisor when no password can be had, after telling the operator why.
using PasswordReader = std::function<MessageId(std::string& passwordCp1252)>;

// The whole login: user name (Windows-1252), then the password, checked on `database`. 0 when the
// supervisor is logged in; otherwise the refusal's number has been shown on stderr under the
// Login dialog's title, or the password reader has said why it has none (then the result is
// msg::LoginNotSupervisor).
[[nodiscard]] MessageId Login_Run(const TextProvider& texts, Database& database,
                                  const char* userName, const PasswordReader& reader);

// The exit status for the result of Login_Run: kExitOk for 0; kExitLogin when the login was
// refused (no user name or another one, a wrong password, no password to be had:
// msg::LoginNoUserName, msg::LoginNotSupervisor, msg::FieldPassword); kExitFatal for every other
// result, a failure of the check itself (msg::SelectFailed: the database could not be read), which
// another try with the same name and password would not mend.
int Login_ExitStatus(MessageId result);
