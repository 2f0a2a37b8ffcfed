// The Delete dialog: walks the personnel list from its first entry and deletes persons one at a
// time, or the shown one and every following one in a run that can be cancelled (Delete Rest).
// Always ends with 0.
#pragma once

#include <cstdint>

#include "apps/gui/template_dialog.h"
#include "engine/delete_sink.h"
#include "record/transfer_record.h"

// The dialog is the DeleteSink of its own Delete Rest runs.
class DeleteDialog : public TemplateDialog, private DeleteSink {
    Q_OBJECT

  public:
    static constexpr std::uint16_t kName = 2082;
    static constexpr std::uint16_t kStatus = 2083;

    DeleteDialog(UiState& state, QWidget* owner);

    std::uint32_t deletedCount() const { return deletedCount_; }
    bool deleteRestRunning() const { return deleteRestRunning_; }

  protected:
    void initialise() override;
    bool command(std::uint16_t id) override;

  private:
    void skip();
    void deleteOne();
    void deleteRest();
    // "Delete all N remaining persons?", default No; true for Yes.
    bool confirmDeleteRest();
    // The stop question: "Stop deleting" (the default) or "Continue".
    void confirmCancel();
    void disableWalk();
    // Window_SetBusy: show the hourglass, or the normal pointer again.
    void setBusy(bool on);
    QString doneText();
    // The person in hand: the program run's Delete record, kept across openings (UiState).
    TransferRecord& record() const;

    // DeleteSink
    void showDeleted(const char* doneText, std::uint32_t deletedCount) override;
    void showDeleteFailure(const char* name, MessageId id) override;
    void showNext(const char* name) override;
    bool endAfterListFailure(MessageId id) override;
    bool stopRequested() override;
    void showEnd(const char* text) override;

    MessageId deleteResult_ = msg::Success;
    std::uint32_t deletedCount_ = 0;
    bool deleteRestRunning_ = false;
    bool cancelRequested_ = false;
    bool busy_ = false;
};
