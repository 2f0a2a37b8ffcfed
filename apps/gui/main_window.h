// The main window: an empty window (in the palette's base colour) whose working part is the
// language's menu. It turns the commands 2001 to 2008 into dialogs or help, confirms leaving the
// program, and carries the poll of automatic mode. Its status line appears only when the poll holds
// a transfer file back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QHash>
#include <QMainWindow>

#include "engine/delete_guard.h"
#include "engine/input_pickup.h"
#include "platform/directory_watch.h"
#include "platform/resource_library.h"
#include "text/language.h"

class QAction;
class QMenu;
class QSocketNotifier;
class QTimer;
struct UiState;

// Menu commands.
namespace cmd {
constexpr std::uint16_t Mode = 2001;
constexpr std::uint16_t Language = 2002;
constexpr std::uint16_t Input = 2003;
constexpr std::uint16_t Transfer = 2004;
constexpr std::uint16_t Delete = 2005;
constexpr std::uint16_t Help = 2006;
constexpr std::uint16_t About = 2007;
constexpr std::uint16_t Exit = 2008;
}  // namespace cmd

// Help contexts.
namespace helpctx {
constexpr int Main = 1000;
constexpr int Login = 1001;
constexpr int Mode = 1002;
constexpr int Language = 1003;
constexpr int Input = 1004;
constexpr int Transfer = 1005;
constexpr int Delete = 1006;
}  // namespace helpctx

class MainWindow : public QMainWindow, public LanguageWindow {
    Q_OBJECT

  public:
    // Title "ZAL", 550 x 400 at 50, 50, the base colour, icon 2011, the program's one-command menu.
    // Registers itself as `state.mainWindow`; the state outlives the window and is handed to
    // every dialog the window opens.
    explicit MainWindow(UiState& state);
    ~MainWindow() override;

    // LanguageWindow, for a language switch.
    void setTitle(const char* title) override;
    void setMenu(const Menu& menu) override;
    void redraw() override;

    // SetMenu: replaces the menu bar with `menu`. False (menu bar unchanged) when the menu holds
    // no command at all, so that the operator would have nothing to choose.
    bool setLanguageMenu(const Menu& menu);

    // WM_COMMAND. Numbers outside 2001 to 2008 are left alone.
    void command(std::uint16_t id);
    // WM_TIMER: one poll of automatic mode. The pickup decides whether the file is taken; a file
    // that it cannot tell about is said once in the status bar (and on stderr) and looked at
    // again when its quiet interval is over. A file that the delete guard holds back stays where
    // it is; the status line says so once per file, and the window is shown.
    void poll();
    // The text of the status line; empty when there is none.
    QString statusText() const;

    // SetTimer for the poll (timer 1): replaces a running one. Returns the new pollTimer, 0 when
    // no timer could be had. While the timer runs, the transfer file's folder is watched too: a
    // file of its name closed after writing, or moved in, polls at once.
    int startPollTimer();
    // KillTimer; pollTimer becomes 0, and the folder's events wait until the timer runs again.
    void stopPollTimer();
    int pollTimer() const { return pollTimer_; }

    UiState& state() const { return state_; }

    // The menu entry of a command (tests, screenshots); null when the menu lacks it.
    QAction* commandAction(std::uint16_t id) const;
    // How often the program has been told to end (PostQuitMessage).
    int quitCount() const { return quitCount_; }

    // Tests: make SetTimer fail.
    static void setTimerFailsForTesting(bool fails);

  signals:
    // PostQuitMessage: the program's loop should end (the program connects it to its loop).
    void quitPosted();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // F1: the program's help, as its menu command.
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    void addMenuItems(QWidget* parent, const std::vector<MenuItem>& items);
    void postQuit();
    void runExitDialog();
    void followTransferFolder(const char* path);
    void folderEvents();
    void showPickupNote(const std::string& text);
    // The delete guard of the poll: true when the file at `path` may be run now.
    bool passesDeleteGuard(const char* path);

    UiState& state_;
    int pollTimer_ = 0;
    InputPickup pickup_;
    DirectoryWatch folderWatch_;
    QSocketNotifier* folderNotifier_ = nullptr;  // on folderWatch_; enabled while the timer runs
    QTimer* quietTimer_ = nullptr;               // the end of a waiting file's quiet interval
    std::string refusedFolder_;                  // the folder whose watch failure was said
    bool noInotifyTold_ = false;
    bool pickupNoteShown_ = false;
    int quitCount_ = 0;
    QHash<std::uint16_t, QAction*> actions_;
    DeleteGuardNotice heldFile_;
};
