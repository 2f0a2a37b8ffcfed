#include "apps/gui/zal_program.h"

#include <QApplication>

#include "apps/gui/login_dialog.h"
#include "apps/gui/message_box.h"
#include "apps/gui/ui_state.h"
#include "database/database_tables.h"
#include "engine/startup_checks.h"
#include "settings/settings.h"
#include "text/language.h"

ZalProgram::ZalProgram(CvsdbLibrary& library) : database_(library) {}

ZalProgram::~ZalProgram() {
    if (running_) {
        shutdown();
    }
    // window_ is destroyed after this body and emits destroyed then. Still connected, the handler
    // would release a pointer that is being deleted and call exit() once more.
    if (window_) {
        QObject::disconnect(window_.get(), &QObject::destroyed, qApp, nullptr);
    }
}

void ZalProgram::fatal(const char* text, const std::string& detail) {
    // The check's own text stays as it is; what was read and why it failed go into the details.
    MessageBox::show(window_.get(), QString::fromLatin1(kFatalCaption), QString::fromLatin1(text),
                     MessageBox::Icon::Stop, MessageBox::Buttons::Ok, MessageBox::Answer::Ok,
                     QString::fromLocal8Bit(detail.c_str()));
    language_.release();
}

ZalProgram::Stage ZalProgram::start() {
    // The end comes through the two connections below, not from Qt noticing that the last window
    // has closed.
    QApplication::setQuitOnLastWindowClosed(false);
    window_ = std::make_unique<MainWindow>(state_);
    // Queued, so exit() runs from the event loop after the code that emitted the signal has
    // returned.
    QObject::connect(
        window_.get(), &MainWindow::quitPosted, qApp, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    // A main window destroyed by anything else ends the program as Exit does; it is gone then,
    // and the shutdown does without it.
    QObject::connect(window_.get(), &QObject::destroyed, qApp, [this] {
        (void)window_.release();
        QCoreApplication::exit(0);
    });
    window_->show();
    language_.setLibrary(kAppInstance);

    StartupOutcome outcome = Startup_RunChecks(language_, state_.languageDirectory);
    // The title is set before outcome.ok is looked at: a language that has a title but no menu
    // still names the window behind the fatal box.
    if (!outcome.title.empty()) {
        window_->setTitle(outcome.title.c_str());
    }
    if (!outcome.ok) {
        fatal(outcome.fatalText ? outcome.fatalText : "", outcome.detail);
        return Stage::FatalCheck;
    }
    if (!window_->setLanguageMenu(outcome.menu)) {
        fatal(kFatalSetMenu);
        return Stage::FatalCheck;
    }
    window_->update();

    {
        LoginDialog login(state_, window_.get());
        if (login.run() != 1) {
            language_.release();
            return Stage::LoginCancelled;
        }
    }

    const MessageId opened = OpenAllTables(database_);
    if (opened != msg::Success) {
        // The box takes its texts from the current language, so it must come before the release
        // below.
        MessageBox::show(window_.get(), Ui_Text(state_, msg::TablesOpenFailedCaption),
                         Ui_Text(state_, opened), MessageBox::Icon::Stop);
        (void)CloseAllTables(database_);  // what did open is closed; the failure was shown already
        language_.release();
        return Stage::TablesFailed;
    }

    state_.automaticRunActive = false;
    if (Settings_IsAutomatic()) {
        // A timer id of 0 means that no timer was started; the program still runs, with its window
        // minimised.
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
    // Cleared first, which makes a later call, such as the destructor's, return at once.
    running_ = false;
    if (window_) {
        // The poll ends before the tables close, so that no tick finds them closed.
        window_->stopPollTimer();
    }
    (void)CloseAllTables(database_);  // the program ends either way
    language_.release();
}

int Zal_Run(CvsdbLibrary& library) {
    ZalProgram program(library);
    switch (program.start()) {
        case ZalProgram::Stage::Running:
            break;
        case ZalProgram::Stage::LoginCancelled:
            return 0;  // the operator's choice
        case ZalProgram::Stage::FatalCheck:
        case ZalProgram::Stage::TablesFailed:
            return 1;  // shown to the operator; launchers and scripts see it too
    }
    const int code = program.exec();
    program.shutdown();
    return code;
}
