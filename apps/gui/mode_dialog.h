// The Mode dialog: manual or automatic operation. Ends with 1 after OK, 0 after Cancel.
#pragma once

#include "apps/gui/template_dialog.h"

class ModeDialog : public TemplateDialog {
    Q_OBJECT

  public:
    static constexpr std::uint16_t kManual = 2041;
    static constexpr std::uint16_t kAutomatic = 2042;

    ModeDialog(UiState& state, QWidget* owner);

  protected:
    void initialise() override;
    bool command(std::uint16_t id) override;
};
