// The Exit dialog: confirms leaving the system. Ends with 1 after OK (leave), 0 after Cancel.
#pragma once

#include "apps/gui/template_dialog.h"

class ExitDialog : public TemplateDialog {
    Q_OBJECT

  public:
    ExitDialog(UiState& state, QWidget* owner);

  protected:
    void initialise() override;
    bool command(std::uint16_t id) override;
};
