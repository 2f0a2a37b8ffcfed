// The Input dialog: chooses the transfer file among the *.ZAL files of the product directory.
// Ends with 1 after OK, 0 after Cancel.
#pragma once

#include "apps/gui/template_dialog.h"

class InputDialog : public TemplateDialog {
    Q_OBJECT

  public:
    static constexpr std::uint16_t kDirectory = 2063;
    static constexpr std::uint16_t kList = 2064;

    InputDialog(UiState& state, QWidget* owner);

  protected:
    void initialise() override;
    bool command(std::uint16_t id) override;

  private:
    // A file name too long for the list has its full name as its tooltip.
    void markShortenedNames();
};
