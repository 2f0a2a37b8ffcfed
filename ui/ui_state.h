// The process-wide state of the operator interface. One instance of each for the program's one
// thread; everything lives for the whole program run.
#pragma once

#include <cstdint>

#include <QString>

#include "settings/settings.h"
#include "settings/text_provider.h"

class MainWindow;
class QWidget;

struct UiState {
    MainWindow* mainWindow = nullptr;           // the main window; set when it is created
    char languageDirectory[kSettingRoom] = {};  // the language directory, with its separator
    bool automaticRunActive = false;            // a transfer started by the poll is running
    bool transferRunning = false;               // a transfer run is inside Transfer_Run
    bool deleteRestRunning = false;             // a Delete Rest run is in progress
    int pollIntervalMs = 30000;                 // the poll of automatic mode; tests shorten it
    const TextProvider* texts = nullptr;        // null: the current language library
};

UiState& Ui_State();

// The texts of the current language library, or those a test has put into Ui_State().texts.
const TextProvider& Ui_Texts();

// The text of `id` for Qt, converted from Windows-1252.
QString Ui_Text(std::uint16_t id);

// Conversions at the boundary between the engine (Windows-1252) and Qt (Unicode).
QString Ui_FromEngine(const char* text);
std::string Ui_ToEngine(const QString& text);
// False when `text` holds a character that Windows-1252 cannot represent.
bool Ui_ToEngineExact(const QString& text, std::string& out);
