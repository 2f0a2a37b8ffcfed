// The Delete dialog: walks the personnel list from its first entry and deletes persons one at a
// time, or the shown one and every following one in a run that can be cancelled (Delete Rest).
// Always ends with 0.
#pragma once

#include <cstdint>

#include "transfer/transfer_record.h"
#include "ui/template_dialog.h"

class DeleteDialog : public TemplateDialog {
    Q_OBJECT

  public:
    static constexpr std::uint16_t kName = 2082;
    static constexpr std::uint16_t kStatus = 2083;

    DeleteDialog(UiState& state, QWidget* owner);

    // The dialog's record: one instance for the program run, cleared once when first used.
    static TransferRecord& Record();

    std::uint32_t deletedCount() const { return deletedCount_; }
    bool deleteRestRunning() const { return deleteRestRunning_; }

  protected:
    void initialise() override;
    bool command(std::uint16_t id) override;

  private:
    void skip();
    void deleteOne();
    void deleteRest();
    void confirmCancel();
    void disableWalk();
    // Window_SetBusy: capture the mouse and show the hourglass, or the reverse.
    void setBusy(bool on);
    QString doneText();

    MessageId deleteResult_ = 0;
    std::uint32_t deletedCount_ = 0;
    bool deleteRestRunning_ = false;
    bool cancelRequested_ = false;
    bool endReached_ = false;
    bool busy_ = false;
};
