// The About dialog: product, version and year. Ends with 1.
#pragma once

#include "apps/gui/template_dialog.h"

// The program's year: the year of the build.
extern const char* const kZalYear;

class AboutDialog : public TemplateDialog {
    Q_OBJECT

  public:
    AboutDialog(UiState& state, QWidget* owner);

  protected:
    void initialise() override;
    bool command(std::uint16_t id) override;
};
