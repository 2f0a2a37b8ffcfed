// The program's run: start-up with its fatal checks and the login, the message loop, and the
// shutdown in order. The program owns the database on the library it is given, the current
// language library and the interface's state, and hands them to the main window and its dialogs.
#pragma once

#include <memory>
#include <string>

#include "apps/gui/main_window.h"
#include "apps/gui/ui_state.h"
#include "database/database.h"
#include "text/language.h"

class ZalProgram {
  public:
    enum class Stage {
        FatalCheck,      // a start-up check failed; its text was shown under "Fatal Error !"
        LoginCancelled,  // the operator cancelled the login
        TablesFailed,    // OpenAllTables failed; its text was shown
        Running,         // ready for the message loop
    };

    // `library` is not owned; it outlives the program.
    explicit ZalProgram(CvsdbLibrary& library);
    ~ZalProgram();
    ZalProgram(const ZalProgram&) = delete;
    ZalProgram& operator=(const ZalProgram&) = delete;

    // Start-up up to the message loop. Every stage but Running has already shut down what it
    // had set up (the language library is released; the tables are closed when they were
    // opened).
    Stage start();
    // The message loop, until the program is told to end. Returns the quit code (0).
    int exec();
    // Stops the poll, closes the tables, releases the language library. A main window destroyed
    // from outside ends the message loop as Exit does; window() is null from then on.
    void shutdown();

    MainWindow* window() const { return window_.get(); }
    const CurrentLanguage& language() const { return language_; }

  private:
    void fatal(const char* text, const std::string& detail = std::string());

    Database database_;
    CurrentLanguage language_;
    UiState state_{language_, database_};  // before the window, which it outlives
    std::unique_ptr<MainWindow> window_;
    bool running_ = false;
};

// The whole run of the program on `library`; its exit code.
int Zal_Run(CvsdbLibrary& library);
