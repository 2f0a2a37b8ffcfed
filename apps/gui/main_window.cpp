#include "apps/gui/main_window.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimerEvent>

#include "apps/gui/about_dialog.h"
#include "apps/gui/delete_dialog.h"
#include "apps/gui/exit_dialog.h"
#include "apps/gui/help_viewer.h"
#include "apps/gui/input_dialog.h"
#include "apps/gui/language_dialog.h"
#include "apps/gui/mode_dialog.h"
#include "apps/gui/program_icons.h"
#include "apps/gui/transfer_dialog.h"
#include "apps/gui/ui_state.h"
#include "settings/settings.h"
#include "text/message_text.h"
#include "transfer/input_reader.h"

namespace {
bool& TimerFails() {
    static bool fails = false;
    return fails;
}

bool HasCommand(const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        if (item.kind == MenuItem::Kind::Command ||
            (item.kind == MenuItem::Kind::Popup && HasCommand(item.children))) {
            return true;
        }
    }
    return false;
}
}  // namespace

void MainWindow::setTimerFailsForTesting(bool fails) {
    TimerFails() = fails;
}

MainWindow::MainWindow(UiState& state) : state_(state) {
    setObjectName(QStringLiteral("ZAL_CLASS_Main"));
    setWindowTitle(QStringLiteral("ZAL"));
    setWindowIcon(Program_Icon(kIconMain));
    auto* client = new QWidget(this);
    client->setAutoFillBackground(true);
    QPalette white = client->palette();
    white.setColor(QPalette::Window, Qt::white);
    client->setPalette(white);
    setCentralWidget(client);
    move(50, 50);
    resize(550, 400);

    Menu fallback;
    LoadMenu(kAppInstance, "menuMain", fallback);
    if (!setLanguageMenu(fallback)) {
        // The program's own menu: the single command Exit.
        Menu exitOnly;
        exitOnly.items.push_back({MenuItem::Kind::Command, cmd::Exit, "E&xit", {}});
        setLanguageMenu(exitOnly);
    }
    state_.mainWindow = this;
}

MainWindow::~MainWindow() {
    if (state_.mainWindow == this) {
        state_.mainWindow = nullptr;
    }
}

void MainWindow::setTitle(const char* title) {
    setWindowTitle(Ui_FromEngine(title));
}

void MainWindow::setMenu(const Menu& menu) {
    setLanguageMenu(menu);
}

void MainWindow::redraw() {
    update();
}

bool MainWindow::setLanguageMenu(const Menu& menu) {
    if (!HasCommand(menu.items)) {
        return false;
    }
    QMenuBar* bar = new QMenuBar(this);
    actions_.clear();
    addMenuItems(bar, menu.items);
    setMenuBar(bar);  // deletes the previous bar
    return true;
}

void MainWindow::addMenuItems(QWidget* parent, const std::vector<MenuItem>& items) {
    auto* bar = qobject_cast<QMenuBar*>(parent);
    auto* popup = qobject_cast<QMenu*>(parent);
    for (const MenuItem& item : items) {
        const QString caption = Ui_FromEngine(item.caption.c_str());
        switch (item.kind) {
            case MenuItem::Kind::Popup: {
                QMenu* sub = bar ? bar->addMenu(caption) : popup->addMenu(caption);
                addMenuItems(sub, item.children);
                break;
            }
            case MenuItem::Kind::Separator:
                if (bar) {
                    bar->addSeparator();
                } else {
                    popup->addSeparator();
                }
                break;
            case MenuItem::Kind::Command: {
                QAction* action = bar ? bar->addAction(caption) : popup->addAction(caption);
                const std::uint16_t id = item.id;
                connect(action, &QAction::triggered, this, [this, id] { command(id); });
                if (!actions_.contains(id)) {
                    actions_.insert(id, action);
                }
                break;
            }
        }
    }
}

QAction* MainWindow::commandAction(std::uint16_t id) const {
    return actions_.value(id, nullptr);
}

void MainWindow::postQuit() {
    ++quitCount_;
    emit quitPosted();
}

void MainWindow::runExitDialog() {
    ExitDialog dialog(state_, this);
    if (dialog.run() == 1) {
        postQuit();
    }
}

void MainWindow::command(std::uint16_t id) {
    switch (id) {
        case cmd::Mode: {
            ModeDialog dialog(state_, this);
            if (dialog.run() == 1 && Settings_IsAutomatic()) {
                showMinimized();
            }
            break;
        }
        case cmd::Language: {
            LanguageDialog dialog(state_, this);
            dialog.run();
            break;
        }
        case cmd::Input: {
            InputDialog dialog(state_, this);
            dialog.run();
            break;
        }
        case cmd::Transfer: {
            TransferDialog dialog(state_, this);
            dialog.run();
            break;
        }
        case cmd::Delete: {
            DeleteDialog dialog(state_, this);
            dialog.run();
            break;
        }
        case cmd::Help:
            ShowHelp(state_, this, helpctx::Main);
            break;
        case cmd::About: {
            AboutDialog dialog(state_, this);
            dialog.run();
            break;
        }
        case cmd::Exit:
            runExitDialog();
            break;
        default:
            break;
    }
}

int MainWindow::startPollTimer() {
    if (pollTimer_ != 0) {
        killTimer(pollTimer_);
        pollTimer_ = 0;
    }
    if (!TimerFails()) {
        pollTimer_ = startTimer(state_.pollIntervalMs);
    }
    return pollTimer_;
}

void MainWindow::stopPollTimer() {
    if (pollTimer_ != 0) {
        killTimer(pollTimer_);
        pollTimer_ = 0;
    }
}

void MainWindow::poll() {
    // A run in progress keeps the engine's one reader and record: no transfer may start inside
    // it. The next poll tries again.
    if (state_.transferRunning || state_.deleteRestRunning) {
        return;
    }
    char path[kSettingRoom] = {};
    (void)Settings_GetTransferPath(path);  // a bad path is simply not available
    if (Input_CheckAvailable(path) != msg::Success || !passesDeleteGuard(path)) {
        return;
    }
    if (QStatusBar* status = findChild<QStatusBar*>()) {
        status->clearMessage();
    }
    showNormal();
    stopPollTimer();
    state_.automaticRunActive = true;
    {
        TransferDialog dialog(state_, this);
        dialog.run();
    }
    state_.automaticRunActive = false;
    if (startPollTimer() == 0) {
        showMinimized();
    }
    showMinimized();
}

bool MainWindow::passesDeleteGuard(const char* path) {
    TextEncoding encoding = TextEncoding::Windows1252;
    if (Settings_GetEncoding(encoding) != msg::Success) {
        return true;  // the Transfer dialog refuses it and says why
    }
    QString held;
    DeleteLimit limit;
    if (Settings_GetMaxDeletes(limit) != msg::Success) {
        held = Ui_Text(state_, msg::OwnSettingMissing) + QStringLiteral(" ") +
               QString::fromLatin1(Settings_Refusal(SettingKey::MaxDeletes).c_str());
    } else {
        const DeleteGuardCheck check = DeleteGuard_Check(path, encoding, limit);
        if (check.result == msg::InputOpenFailed) {
            return false;  // taken by another program since it was looked at: the next poll
        }
        if (check.result != msg::Success) {
            held = Ui_Text(state_, check.result);
        } else if (check.over) {
            held = Ui_FromEngine(DeleteGuard_Text(Ui_Texts(state_), msg::DeletesHeld, check,
                                                  Settings_KeyName(SettingKey::MaxDeletes))
                                     .c_str());
        } else {
            heldFile_.clear();
            return true;
        }
    }
    if (heldFile_.firstTime(path)) {
        statusBar()->showMessage(held);
        showNormal();
    }
    return false;
}

QString MainWindow::statusText() const {
    const QStatusBar* status = findChild<QStatusBar*>();
    return status != nullptr ? status->currentMessage() : QString();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window is never destroyed here: the Exit dialog decides whether the program ends.
    event->ignore();
    runExitDialog();
}

void MainWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() == pollTimer_ && pollTimer_ != 0) {
        poll();
        return;
    }
    QMainWindow::timerEvent(event);
}
