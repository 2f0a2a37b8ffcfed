// The Transfer dialog: hosts transfer runs. It is the run's TransferSink, lets the operator abort
// a run, and when the poll of automatic mode opened it, runs by itself, backs the transfer file
// up and closes itself. Before a run that the operator starts, a file that deletes more persons
// than MaxDeletes allows is only run after a Yes (the poll holds such a file back itself). Always
// ends with 0.
#pragma once

#include <string>

#include <QElapsedTimer>

#include "apps/gui/template_dialog.h"
#include "engine/transfer_run.h"
#include "engine/transfer_sink.h"

class TransferDialog : public TemplateDialog, public TransferSink {
    Q_OBJECT

  public:
    static constexpr std::uint16_t kPath = 2072;
    static constexpr std::uint16_t kLineCount = 2074;
    static constexpr std::uint16_t kErrorCount = 2076;
    static constexpr std::uint16_t kErrorList = 2077;
    static constexpr std::uint16_t kStatus = 2078;
    static constexpr std::uint16_t kNote = 2079;
    // The list keeps at most this many older entries when a new one is appended.
    static constexpr int kListKeep = 128;

    TransferDialog(UiState& state, QWidget* owner);

    // TransferSink
    void showCounts(std::uint32_t lineCount, std::uint32_t errorCount) override;
    void showStatus(const char* text) override;
    void showNote(const char* text) override;
    void addError(const char* entry) override;
    void reportFailure(MessageId id) override;
    void reportFailureText(MessageId id, const char* text) override;
    void pumpMessages(int passes) override;

    // List_AddEntry.
    void addListEntry(const QString& text);

    bool running() const { return running_; }
    // The transfer file of this opening (Windows-1252).
    const std::string& inputPath() const { return inputPath_; }

  protected:
    void initialise() override;
    bool command(std::uint16_t id) override;

  private:
    void runTransfer();
    // The settings that the run needs, read again; false when one is refused (and shown).
    bool readRunSettings(TransferRun& run);
    // The delete guard before a run that the operator started: true when the file holds no
    // more deletes than MaxDeletes allows, or the operator answers Yes to going on.
    bool confirmDeletes(const TransferRun& run);
    void confirmAbort();
    // After the run: an aborted run shows the abort text and its summary; a run that could not
    // start (or stopped at a read failure) shows its failure instead of the end text.
    void showRunEnd(const TransferRun& run);

    // How often the window is painted while an aborted run copies its remaining lines.
    static constexpr int kDrainPumpEveryMs = 50;

    std::string inputPath_;
    MessageId pathResult_ = 0;  // of reading the transfer path: not 0 when a setting was refused
    bool running_ = false;
    QString lastFailure_;        // the text of this run's latest error box
    QElapsedTimer drainPumped_;  // since the latest pump of an aborted run's drain
};
