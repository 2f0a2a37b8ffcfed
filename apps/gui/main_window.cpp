/*
 * Builds the menu from a tree of items, turns command numbers into modal dialogs and carries the
 * automatic pickup of the transfer file. The interval timer, the folder notifier and the quiet
 * timer all lead to poll(), and each does so only while pollTimer_ is not 0. A poll asks pickup_
 * whether the file may be taken, then the delete guard, and then runs a TransferDialog with the
 * timer stopped. The flags in UiState keep a poll from starting inside another run. Leaving the
 * program goes through the Exit dialog and ends in a signal; the window does not close itself.
 */
#include "apps/gui/main_window.h"

#include <cstdio>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <QTimerEvent>

#include "apps/gui/about_dialog.h"
#include "apps/gui/delete_dialog.h"
#include "apps/gui/eliding_status_bar.h"
#include "apps/gui/exit_dialog.h"
#include "apps/gui/help_viewer.h"
#include "apps/gui/input_dialog.h"
#include "apps/gui/language_dialog.h"
#include "apps/gui/mode_dialog.h"
#include "apps/gui/program_icons.h"
#include "apps/gui/transfer_dialog.h"
#include "apps/gui/ui_state.h"
#include "engine/run_config.h"
#include "settings/settings.h"
#include "text/message_text.h"
#include "transfer/input_reader.h"

namespace {
// A note of automatic mode also goes to stderr (the journal when run by systemd), as UTF-8.
void SayOnStderr(const std::string& engineText) {
    // The temporary strings live until the end of the whole call, so the pointer from c_str() is
    // still valid when fprintf reads it.
    std::fprintf(stderr, "zal: %s\n", Ui_FromEngine(engineText.c_str()).toStdString().c_str());
}

// One flag for the whole process, returned by reference so that the setter can assign to it;
// startPollTimer reads it each time.
bool& TimerFails() {
    static bool fails = false;
    return fails;
}

// Searches popups to any depth and stops at the first command. Separators do not count, nor does a
// popup without commands: a menu with nothing but an empty "&File" gives false.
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

MainWindow::MainWindow(UiState& state)
    : state_(state),
      pickup_(
          std::chrono::milliseconds(state.pollIntervalMs),
          [this] {
              // The state is asked at each call and not once at construction, so a clock or check
              // put into it later still takes effect.
              return state_.pickupClock ? state_.pickupClock() : std::chrono::steady_clock::now();
          },
          [this](const char* path) {
              return state_.pickupCheck ? state_.pickupCheck(path) : Input_Availability(path);
          }) {
    setObjectName(QStringLiteral("ZAL_CLASS_Main"));
    setWindowTitle(QStringLiteral("ZAL"));
    setWindowIcon(Program_Icon(kIconMain));
    // The client area has the palette's base colour (white in a light theme), so that a dark
    // theme covers it too.
    auto* client = new QWidget(this);
    client->setAutoFillBackground(true);
    client->setBackgroundRole(QPalette::Base);
    setCentralWidget(client);
    // A message wider than the window is elided, with the whole of it as the tooltip.
    // It shows only while it has something to say.
    setStatusBar(new ElidingStatusBar(this));
    statusBar()->hide();
    move(50, 50);
    resize(550, 400);

    Menu fallback;
    // The outcome shows in fallback itself: if it holds no command after this, setLanguageMenu
    // refuses it and the one-command menu below takes its place.
    LoadMenu(kAppInstance, "menuMain", fallback);
    if (!setLanguageMenu(fallback)) {
        // The program's own menu: the single command Exit.
        Menu exitOnly;
        exitOnly.items.push_back({MenuItem::Kind::Command, cmd::Exit, "E&xit", {}});
        setLanguageMenu(exitOnly);
    }
    state_.mainWindow = this;

    if (folderWatch_.available()) {
        folderNotifier_ = new QSocketNotifier(folderWatch_.fd(), QSocketNotifier::Read, this);
        // Off until startPollTimer turns it on, since folder events matter only while automatic
        // mode polls. Without inotify the pointer stays null, which is why the other methods test
        // it.
        folderNotifier_->setEnabled(false);
        connect(folderNotifier_, &QSocketNotifier::activated, this, [this] { folderEvents(); });
    }
    quietTimer_ = new QTimer(this);
    quietTimer_->setSingleShot(true);
    // A coarse Qt timer may fire some percent early. The poll would then find the file still
    // waiting and have to start this timer again.
    quietTimer_->setTimerType(Qt::PreciseTimer);
    connect(quietTimer_, &QTimer::timeout, this, [this] {
        // poll() may also be called while no poll timer runs, and a waiting file then starts the
        // quiet timer all the same; its end must not set off a run.
        if (pollTimer_ != 0) {
            poll();
        }
    });
}

MainWindow::~MainWindow() {
    // Another window may have registered itself since; its entry must stay.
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
    // Tested before anything is touched, so a refused menu leaves both the bar and actions_ as
    // they were.
    if (!HasCommand(menu.items)) {
        return false;
    }
    QMenuBar* bar = new QMenuBar(this);
    // Has to come before addMenuItems, which keeps the first entry it finds for a number. Old
    // entries would win over the new ones and point to actions that go with the old bar.
    actions_.clear();
    addMenuItems(bar, menu.items);
    setMenuBar(bar);  // deletes the previous bar
    return true;
}

// The parent must be a QMenuBar or a QMenu: exactly one of the two casts succeeds, and the
// branches below use the other pointer without a further test. Popups are filled by recursion with
// the new QMenu as parent.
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
                // Copied because the lambda outlives the item: the menu may be a local of the
                // caller, as in the constructor.
                const std::uint16_t id = item.id;
                connect(action, &QAction::triggered, this, [this, id] { command(id); });
                // If a number occurs twice, both entries run the command, but commandAction finds
                // the first.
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
            // The setting is read after the dialog has ended, so it is the operator's new choice
            // that counts. Cancel leaves the window as it is, even in automatic mode.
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
    // The old timer goes first, so that two never run side by side. If no new one can be had,
    // pollTimer_ is left at 0 and the folder is not followed.
    if (pollTimer_ != 0) {
        killTimer(pollTimer_);
        pollTimer_ = 0;
    }
    if (!TimerFails()) {
        // The interval is fixed here for the running timer. A later change of pollIntervalMs
        // reaches pickup_ at the next poll, but the timer only at the next start.
        pollTimer_ = startTimer(state_.pollIntervalMs);
    }
    if (pollTimer_ != 0) {
        // Zeroed, so that the path reads as empty if the settings call writes nothing;
        // followTransferFolder then returns at once.
        char path[kSettingRoom] = {};
        (void)Settings_GetTransferPath(path);
        followTransferFolder(path);
        if (folderNotifier_ != nullptr) {
            folderNotifier_->setEnabled(true);
        }
    }
    return pollTimer_;
}

void MainWindow::stopPollTimer() {
    if (pollTimer_ != 0) {
        killTimer(pollTimer_);
        pollTimer_ = 0;
    }
    if (folderNotifier_ != nullptr) {
        folderNotifier_->setEnabled(false);
    }
    // A file still in its quiet interval would otherwise bring a poll after the stop.
    quietTimer_->stop();
}

// The folder of the transfer file, read again with the settings at every poll. Without inotify,
// or for a folder that cannot be watched, the poll goes on at its interval alone; that is said
// once (once per folder).
void MainWindow::followTransferFolder(const char* path) {
    if (path[0] == '\0') {
        return;
    }
    const TextProvider& texts = Ui_Texts(state_);
    const std::string every =
        Pickup_IntervalText(texts, std::chrono::milliseconds(state_.pollIntervalMs));
    if (!folderWatch_.available()) {
        if (!noInotifyTold_) {
            noInotifyTold_ = true;
            SayOnStderr(
                Text_FormatString(Text_Get(texts, msg::NoInotify), folderWatch_.failure(), every));
        }
        return;
    }
    // follow() must run first, because folder() is then compared with the last refusal. Only one
    // folder is remembered: /a refused twice is said once, but /a, /b, /a is said three times.
    if (!folderWatch_.follow(path) && folderWatch_.folder() != refusedFolder_) {
        refusedFolder_ = folderWatch_.folder();
        SayOnStderr(Text_FormatString(Text_Get(texts, msg::FolderNotWatched), refusedFolder_,
                                      folderWatch_.failure(), every));
    }
}

void MainWindow::folderEvents() {
    // Read first, so that the notifier does not fire again for the same events.
    const bool aboutTheFile = folderWatch_.consume();
    // Events for other files in the folder are read and dropped.
    if (aboutTheFile && pollTimer_ != 0) {
        poll();
    }
}

void MainWindow::showPickupNote(const std::string& text) {
    if (text.empty()) {
        // Removes only a note that this method put up. The delete guard writes to the same status
        // bar without setting the flag, so its message survives the call with an empty text that
        // each later poll makes.
        if (pickupNoteShown_) {
            statusBar()->clearMessage();
            statusBar()->hide();
            pickupNoteShown_ = false;
        }
        return;
    }
    SayOnStderr(text);
    statusBar()->show();
    statusBar()->showMessage(Ui_FromEngine(text.c_str()));
    pickupNoteShown_ = true;
}

void MainWindow::poll() {
    // A run in progress keeps the engine's one reader and record: no transfer may start inside
    // it. The next poll tries again.
    if (state_.transferRunning || state_.deleteRestRunning) {
        return;
    }
    char path[kSettingRoom] = {};
    (void)Settings_GetTransferPath(path);  // a bad path is simply not available
    // The path may have changed in the settings since the last poll, so the watch moves along with
    // it.
    followTransferFolder(path);
    pickup_.setInterval(std::chrono::milliseconds(state_.pollIntervalMs));
    const PickupDecision decision = pickup_.look(path);
    if (decision.firstWait) {
        showPickupNote(Pickup_WaitNote(Ui_Texts(state_), path, decision.found, pickup_.interval()));
    }
    if (decision.state == PickupState::Waiting) {
        // Starting a running timer sets it anew, so repeated looks at a waiting file leave one
        // timeout pending, for the time that is left.
        quietTimer_->start(static_cast<int>(decision.waitLeft.count()));
        return;
    }
    if (decision.state != PickupState::Take) {
        // The note goes when the file is gone. In the other states that do not take the file it
        // stays, since pickup_ reports firstWait once and the note would not come back.
        if (decision.state == PickupState::Absent) {
            showPickupNote({});
        }
        return;
    }
    // Comes before the guard, so that a message the guard shows next is not wiped out.
    showPickupNote({});
    // Asked before the window is restored: a held file would otherwise bring up a minimised window
    // at every poll.
    if (!passesDeleteGuard(path)) {
        return;
    }
    if (QStatusBar* status = findChild<QStatusBar*>()) {
        status->clearMessage();
    }
    showNormal();
    // The dialog runs an event loop of its own, in which a live timer or folder event would enter
    // poll() again. This also ends a pending quiet timer.
    stopPollTimer();
    state_.automaticRunActive = true;
    // Hands the dialog the file's stamp as the pickup judged it. Stamp and flag are reset right
    // after the run, so a transfer started later from the menu does not see them.
    state_.pickupStamp = decision.quietStamp;
    {
        TransferDialog dialog(state_, this);
        dialog.run();
    }
    state_.pickupStamp = FileStamp{};
    state_.automaticRunActive = false;
    // With 0 the automatic mode has ended: the notifier is still off and the quiet timer stopped,
    // so nothing polls until startPollTimer succeeds.
    if (startPollTimer() == 0) {
        showMinimized();
    }
    showMinimized();
}

// Gives true for a file within the limit, and also for settings that the dialog itself will
// refuse. With a limit of 1, a file that deletes 2 persons is held; with 2 it passes. An
// unreadable limit holds the file too, because there is then nothing to measure it against.
bool MainWindow::passesDeleteGuard(const char* path) {
    const RunConfigRead read = RunConfig_Read();
    QString held;
    if (!read.ok() && read.refused != SettingKey::MaxDeletes) {
        return true;  // the Transfer dialog refuses it and says why
    }
    if (!read.ok()) {
        held = Ui_Text(state_, read.result) + QStringLiteral(" ") +
               QString::fromLatin1(Settings_Refusal(SettingKey::MaxDeletes).c_str());
    } else {
        const DeleteGuardCheck check =
            DeleteGuard_Check(state_.database, path, read.config.encoding, read.config.maxDeletes);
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
            // Forgets the held file, so that it is announced again if it is held back once more
            // later.
            heldFile_.clear();
            return true;
        }
    }
    // Later polls that find the same file still return false, but leave the message and the window
    // alone; an operator who minimised the window is not disturbed again.
    if (heldFile_.firstTime(path)) {
        statusBar()->show();
        statusBar()->showMessage(held);
        showNormal();
    }
    return false;
}

QString MainWindow::statusText() const {
    // QMainWindow::statusBar() is not const and creates a bar when there is none; looking for the
    // child changes nothing.
    const QStatusBar* status = findChild<QStatusBar*>();
    return status != nullptr ? status->currentMessage() : QString();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window is never destroyed here: the Exit dialog decides whether the program ends.
    event->ignore();
    // As the event is ignored, close() returns false even when the operator confirms; the end is
    // announced by quitPosted alone.
    runExitDialog();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // F1 together with Shift, Ctrl or another modifier goes on to the base class, like the other
    // keys.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        command(cmd::Help);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() == pollTimer_ && pollTimer_ != 0) {
        poll();
        return;
    }
    QMainWindow::timerEvent(event);
}
