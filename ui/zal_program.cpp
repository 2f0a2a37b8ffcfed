/*
 * Runs the program from the first window to the release of its resources. Zal_Run() calls start(),
 * enters the message loop only if that reaches Stage::Running, and then calls shutdown(). running_
 * links these steps: it is set as the last act of start(), so earlier exits clean up after
 * themselves and shutdown() does nothing for them.
 */
#include "ui/zal_program.h"

#include <QApplication>

#include "database/database_tables.h"
#include "settings/language.h"
#include "settings/settings.h"
#include "settings/startup_checks.h"
#include "ui/login_dialog.h"
#include "ui/message_box.h"
#include "ui/ui_state.h"

ZalProgram::ZalProgram() = default;

ZalProgram::~ZalProgram() {
    if (running_) {
        shutdown();
    }
}

void ZalProgram::fatal(const char* text) {
    MessageBox::show(window_.get(), QString::fromLatin1(kFatalCaption), QString::fromLatin1(text),
                     MessageBox::Icon::Stop);
    Language_Release();
}

ZalProgram::Stage ZalProgram::start() {
    // Qt would otherwise end the loop when the last visible window closes; here quitPosted is what
    // ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    window_ = std::make_unique<MainWindow>();
    // The queued connection delivers the quit from the event loop, after the code that emitted the
    // signal has returned.
    QObject::connect(
        window_.get(), &MainWindow::quitPosted, qApp, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    window_->show();
    Language_SetCurrent(kAppInstance);

    UiState& state = Ui_State();
    StartupOutcome outcome = Startup_RunChecks(state.languageDirectory);
    if (!outcome.title.empty()) {
        window_->setTitle(outcome.title.c_str());
    }
    if (!outcome.ok) {
        fatal(outcome.fatalText ? outcome.fatalText : "");
        return Stage::FatalCheck;
    }
    if (!window_->setLanguageMenu(outcome.menu)) {
        fatal(kFatalSetMenu);
        return Stage::FatalCheck;
    }
    window_->update();

    {
        LoginDialog login(window_.get());
        if (login.run() != 1) {
            Language_Release();
            return Stage::LoginCancelled;
        }
    }

    const MessageId opened = OpenAllTables();
    if (opened != msg::Success) {
        // Must come before Language_Release(), because both texts are fetched through the language
        // library.
        MessageBox::show(window_.get(), Ui_Text(msg::TablesOpenFailedCaption), Ui_Text(opened),
                         MessageBox::Icon::Stop);
        (void)CloseAllTables();  // what did open is closed; the failure was shown already
        Language_Release();
        return Stage::TablesFailed;
    }

    state.automaticRunActive = false;
    if (Settings_IsAutomatic()) {
        if (window_->startPollTimer() == 0) {
            window_->showMinimized();
        }
    }
    running_ = true;
    return Stage::Running;
}

int ZalProgram::exec() {
    return QApplication::exec();
}

void ZalProgram::shutdown() {
    if (!running_) {
        return;
    }
    // Cleared first, so the destructor's check finds nothing left to do after Zal_Run() has called
    // shutdown() itself.
    running_ = false;
    window_->stopPollTimer();
    (void)CloseAllTables();  // the program ends either way
    Language_Release();
}

int Zal_Run() {
    ZalProgram program;
    if (program.start() != ZalProgram::Stage::Running) {
        return 0;
    }
    const int code = program.exec();
    program.shutdown();
    return code;
}
