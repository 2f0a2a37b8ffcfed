// The program's run: start-up with its fatal checks and the login, the message loop, and the
// shutdown in order.
#pragma once

#include <memory>
#include <string>

#include "ui/main_window.h"

class ZalProgram {
  public:
    enum class Stage {
        FatalCheck,      // a start-up check failed; its text was shown under "Fatal Error !"
        LoginCancelled,  // the operator cancelled the login
        TablesFailed,    // OpenAllTables failed; its text was shown
        Running,         // ready for the message loop
    };

    ZalProgram();
    ~ZalProgram();

    // Start-up up to the message loop. Every stage but Running has already shut down what it
    // had set up (the language library is released; the tables are closed when they were
    // opened).
    Stage start();
    // The message loop, until the program is told to end. Returns the quit code (0).
    int exec();
    // Stops the poll, closes the tables, releases the language library.
    void shutdown();

    MainWindow* window() const { return window_.get(); }

  private:
    void fatal(const char* text, const std::string& detail = std::string());

    std::unique_ptr<MainWindow> window_;
    bool running_ = false;
};

// The whole run of the program; its exit code.
int Zal_Run();
