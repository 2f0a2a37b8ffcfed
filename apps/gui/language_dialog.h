// The Language dialog: chooses the language library. Ends with 1 after OK with a line chosen,
// 0 after Cancel.
#pragma once

#include "apps/gui/template_dialog.h"
#include "text/language.h"

class LanguageDialog : public TemplateDialog {
    Q_OBJECT

  public:
    static constexpr std::uint16_t kList = 2052;

    LanguageDialog(UiState& state, QWidget* owner);

    const LanguageTable& table() const { return table_; }

  protected:
    void initialise() override;
    bool command(std::uint16_t id) override;

  private:
    void choose();

    LanguageTable table_{};
};

// Names compared as the dialog compares them: the letters A to Z without regard to case.
bool Language_NamesEqual(const char* a, const char* b);
