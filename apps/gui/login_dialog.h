// The Login dialog: admits only the supervisor. Ends with 1 when the supervisor has logged in,
// 0 when the operator cancelled.
#pragma once

#include "apps/gui/template_dialog.h"

class LoginDialog : public TemplateDialog {
    Q_OBJECT

  public:
    static constexpr std::uint16_t kUserName = 2032;
    static constexpr std::uint16_t kPassword = 2034;
    static constexpr int kFieldLimit = 20;

    LoginDialog(UiState& state, QWidget* owner);

  protected:
    void initialise() override;
    bool command(std::uint16_t id) override;

  private:
    void logIn();
    // Shows the number's text under the dialog's title and puts the focus, with all of its text
    // selected, into the field.
    void refuse(MessageId id, std::uint16_t field);
};

// The user-name rule: equal to the supervisor's name when the letters A to Z are taken without
// regard to case and every other character matches exactly (nothing is trimmed).
bool Login_NamesMatch(const char* typed, const char* supervisor);
