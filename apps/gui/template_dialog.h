// TemplateDialog: a modal dialog built from one of the program's dialog templates.
//
// Each control of the template becomes a widget at its position, converted from dialog units with
// the base units of the dialog's font. The dialog procedure of a subclass sees only two things,
// as a Windows dialog procedure does: initialise() once before the dialog shows, and command()
// for the buttons. Enter presses the default button; Escape and the title bar's Close press the
// button of the escape command (setEscapeCommand; none by default) while it is enabled, so only a
// command that calls endDialog() ends the dialog. F1 presses Help where the dialog has an enabled
// Help button.
//
// The template's geometry is the least that a control gets: a label, button or option button
// whose text is wider grows to fit it, the controls to its right move along, and the dialog grows
// with them (growth only, for as long as the dialog is open). A static text that is no control's
// label is an ElidedLabel: it widens the dialog only up to the width of the screen and is cut in
// the middle beyond it. A dialog that grows keeps its centre and stays on the screen. A
// right-aligned label directly before a field or list in the template is that control's label: its
// mnemonic (&) moves the focus there, and its text is the control's accessible name.
#pragma once

#include <cstdint>

#include <QDialog>
#include <QHash>
#include <QSize>

#include "apps/gui/dialog_templates.h"
#include "base/message_ids.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
struct UiState;

class TemplateDialog : public QDialog {
    Q_OBJECT

  public:
    // `owner` is the main window, or the dialog's owner in a test. `state` is the program's, whose
    // texts the dialog shows.
    TemplateDialog(const char* templateName, UiState& state, QWidget* owner);

    // DialogBox: initialise(), then the modal loop until endDialog(); returns its result.
    int run();

    const DialogTemplate& dialogTemplate() const { return *template_; }
    UiState& state() const { return state_; }

    QWidget* item(std::uint16_t id) const;
    QPushButton* button(std::uint16_t id) const;
    QLineEdit* edit(std::uint16_t id) const;
    QLabel* label(std::uint16_t id) const;
    QListWidget* list(std::uint16_t id) const;
    QRadioButton* radio(std::uint16_t id) const;
    QProgressBar* progressBar(std::uint16_t id) const;

    // Sets the text as it is (a label's mnemonic shows only where it labels a control).
    void setItemText(std::uint16_t id, const QString& text);
    // The text of a language string; without its mnemonic mark on a static text that labels
    // nothing.
    void setItemText(std::uint16_t id, MessageId text);
    QString itemText(std::uint16_t id) const;
    void enableItem(std::uint16_t id, bool enabled);
    // Gives `id` the focus when the dialog shows (and at once when it is already shown).
    void setInitialFocus(std::uint16_t id);
    // Sets the name by which a screen reader calls the control `id`.
    void setItemName(std::uint16_t id, MessageId name);

    // Lays the controls out again for their present texts (setItemText does it by itself).
    void fitToTexts();
    // The rectangle of control `id` in the template, in pixels.
    QRect templateRect(std::uint16_t id) const { return templateRects_.value(id); }
    // The width that the text of `widget` needs, in pixels; 0 for a control that scrolls its
    // content (fields and lists) or shows no text.
    static int TextWidthNeeded(const QWidget* widget);
    // The accessible name that a label's text gives a control: without the mnemonic and without
    // the colon that ends it.
    static QString NameFromLabel(const QString& text);

    // The button that Escape and the title bar's Close press (its command runs as for a click,
    // and only while it is enabled); 0: none. A dialog may change it while it is open, e.g. to
    // its Abort button during a run.
    void setEscapeCommand(std::uint16_t id);
    std::uint16_t escapeCommand() const { return escapeCommand_; }

    // DM_SETDEFID: makes the push button `id` the default one.
    void setDefaultButton(std::uint16_t id);
    // The id of the push button that Enter presses now, or 0.
    std::uint16_t defaultButtonId() const;

    // LB_ADDSTRING: appends, or inserts in order (without regard to case) into a sorted list.
    // Returns the new line's index.
    int addListString(std::uint16_t id, const QString& text);
    // LB_SELECTSTRING from the top: selects the first line that begins with `prefix`, without
    // regard to case. Returns its index, or -1 (selection unchanged).
    int selectListString(std::uint16_t id, const QString& prefix);
    // LB_SETTABSTOPS, in dialog template units.
    void setListTabStops(std::uint16_t id, std::initializer_list<int> stops);

    // PostMessage of WM_COMMAND: the command runs once the current one has returned.
    void postCommand(std::uint16_t id);

    // Dialog units to pixels with this dialog's base units.
    QRect mapDialogRect(int x, int y, int cx, int cy) const;
    QSize baseUnits() const { return baseUnits_; }

    // The dialog base units of a font: the average width of the letters, and the height.
    static QSize BaseUnitsOf(const QFont& font);

    // Whatever ended the dialog (endDialog's result), -1 while it is open.
    int endResult() const { return endResult_; }

  protected:
    // WM_INITDIALOG. The subclass centres the dialog and sets its texts.
    virtual void initialise() = 0;
    // WM_COMMAND for a control id. Returns false for ids the dialog does not handle.
    virtual bool command(std::uint16_t id) = 0;

    void endDialog(int result);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  public slots:
    void reject() override;  // nothing: Escape and Close go through the escape command

  private:
    void buildControls();
    void linkLabels();
    void pressEscapeCommand();
    // The width of the window frame around the dialog, as far as it is known.
    int frameWidthGuess() const;
    // The widest the dialog may grow: its screen's available width, less the frame.
    int widestOnScreen() const;

    UiState& state_;
    const DialogTemplate* template_;
    QSize baseUnits_;
    QHash<std::uint16_t, QWidget*> items_;
    QHash<std::uint16_t, QRect> templateRects_;  // each control's place in the template
    QHash<std::uint16_t, int> widthsNeeded_;     // the widest text each control has had
    QSize templateSize_;
    int endResult_ = -1;
    std::uint16_t escapeCommand_ = 0;
};
