// The state of the operator interface for one program run. The program owns it and hands it to
// its main window and dialogs; it lives as long as the program, and tests build their own.
#pragma once

#include <cstdint>

#include <functional>

#include <QString>

#include "engine/input_pickup.h"
#include "engine/transfer_run.h"
#include "record/transfer_record.h"
#include "settings/settings.h"
#include "text/text_provider.h"

class CurrentLanguage;
class MainWindow;
class QUrl;
class QWidget;

struct UiState {
    UiState(CurrentLanguage& currentLanguage, Database& programDatabase)
        : language(currentLanguage), database(programDatabase) {}
    UiState(const UiState&) = delete;
    UiState& operator=(const UiState&) = delete;

    CurrentLanguage& language;                  // the current language library
    Database& database;                         // the database that the dialogs work on
    MainWindow* mainWindow = nullptr;           // the main window; set when it is created
    char languageDirectory[kSettingRoom] = {};  // the language directory, with its separator
    bool automaticRunActive = false;            // a transfer started by the poll is running
    bool transferRunning = false;    // a transfer run, or the backup after it, is in progress: the
                                     // run and the database are the worker's until it has ended
    bool deleteRestRunning = false;  // a Delete Rest run is in progress
    int pollIntervalMs = 30000;      // the poll of automatic mode; tests shorten it
    FileStamp pickupStamp;  // of a file that the poll took after it stayed unchanged for an
                            // interval: the automatic run takes it only while it looks so
    InputPickup::Clock pickupClock;  // tests: the pickup's clock and check; empty: the real ones
    InputPickup::Check pickupCheck;
    const TextProvider* texts = nullptr;  // null: the current language library
    // Opens a file in the desktop's viewer (the Transfer dialog's log); true when a viewer took
    // it. Empty: QDesktopServices::openUrl. Tests put a recorder here.
    std::function<bool(const QUrl&)> openUrl;
    // The transfer run of the Transfer dialog and the record of the Delete dialog: created
    // cleared, then kept across runs and openings for the whole program run.
    TransferRun transferRun{};
    TransferRecord deleteRecord{};
};

// The texts of the state's language library, or those a test has put into `state.texts`.
const TextProvider& Ui_Texts(const UiState& state);

// The text of `id` for Qt, converted from Windows-1252.
QString Ui_Text(const UiState& state, std::uint16_t id);
// The text of a label or button where no mnemonic is shown (a caption): without its & marks.
QString Ui_PlainText(const UiState& state, std::uint16_t id);

// Conversions at the boundary between the engine (Windows-1252) and Qt (Unicode).
QString Ui_FromEngine(const char* text);
std::string Ui_ToEngine(const QString& text);
// False when `text` holds a character that Windows-1252 cannot represent.
bool Ui_ToEngineExact(const QString& text, std::string& out);
