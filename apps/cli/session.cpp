#include "apps/cli/session.h"

#include "apps/cli/console.h"
#include "apps/cli/exit_status.h"
#include "apps/cli/password_source.h"
#include "database/database_tables.h"
#include "engine/startup_checks.h"
#include "platform/cp1252.h"
#include "platform/file_identity.h"
#include "platform/profile.h"
#include "product/cvsdb/cvsdb.h"
#include "settings/settings.h"
#include "text/message_text.h"

namespace {

// Reads the password from the file or the terminal, as Windows-1252 for the check.
MessageId ReadPassword(const TextProvider& texts, const std::string& passwordFile,
                       std::string& passwordCp1252) {
    PasswordResult result =
        passwordFile.empty()
            ? PasswordSource_Prompt(Console_ControlText(texts, msg::LabelPassword) + " ")
            : PasswordSource_ReadFile(passwordFile);
    if (!result.ok) {
        Console_WriteLine(stderr, "zal-cli: " + result.problem);
        return msg::LoginNotSupervisor;
    }
    const bool exact = Cp1252_FromUtf8(result.password, passwordCp1252);
    PasswordSource_Wipe(result.password);
    return exact ? msg::Success : msg::FieldPassword;
}

// Names the database that could not be used, after the language's text: the setting that gives
// it, the file or the server (never with its password), and the system's reason when the file
// itself is the trouble. A server's reason is libpq's, in the library's report above.
void ShowDatabaseDetail() {
    const std::string path = Cvsdb_DefaultDatabasePath();
    char value[kSettingRoom] = {};
    const bool set = GetPrivateProfileString(kProductSection, "Database", "", value, sizeof value,
                                             kProductIni) > 0;
    // Without the entry the database is the default file beside CORVN.INI.
    std::string detail = std::string(kProductIni) + " [" + kProductSection + "] Database" +
                         (set ? " = " : " -> ") + Cvsdb_MaskedLocation(path);
    // The library's report above gives its own reason for a file that the system can read.
    if (!Cvsdb_IsConnectionString(path)) {
        if (const std::string problem = File_Problem(path); !problem.empty()) {
            detail += ": " + problem;
        }
    }
    Console_WriteLine(stderr, "zal-cli: " + Cvsdb_MaskedText(detail, path));
}

}  // namespace

Session::~Session() {
    if (tablesOpened_) {
        (void)CloseAllTables(*database_);  // the command has ended either way
    }
    language_.release();
}

int Session::open(const SessionOptions& options) {
    // There is no menu to set without a window, so the ninth check always passes.
    const StartupOutcome outcome = Startup_RunChecks(language_, languageDirectory_);
    if (!outcome.ok) {
        Console_WriteLine(stderr, std::string(kFatalCaption) + ": " + outcome.fatalText);
        if (!outcome.detail.empty()) {
            Console_WriteLine(stderr, "zal-cli: " + outcome.detail);
        }
        return kExitFatal;
    }

    Cvsdb_SetReportsToStderr(true);
    // A History value that names nothing keeps recording; a run refuses it (RunConfig_Read).
    bool history = true;
    (void)Settings_GetHistory(history);
    library_ = Cvsdb_CreateDefault(options.access, history);
    database_.emplace(*library_);

    const std::string userName = Cp1252_FromUtf8(options.userName);
    const MessageId login =
        Login_Run(texts(), *database_, userName.c_str(), [&](std::string& passwordCp1252) {
            return ReadPassword(texts(), options.passwordFile, passwordCp1252);
        });
    if (login != msg::Success) {
        const int status = Login_ExitStatus(login);
        if (status == kExitFatal) {
            ShowDatabaseDetail();
        }
        return status;
    }

    const MessageId opened = OpenAllTables(*database_);
    tablesOpened_ = true;
    if (opened != msg::Success) {
        Console_ShowFailure(texts(), msg::TablesOpenFailedCaption, opened);
        ShowDatabaseDetail();
        return kExitFatal;
    }
    return kExitOk;
}
