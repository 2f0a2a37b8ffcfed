// The Input dialog: chooses the transfer file among the *.ZAL files of the product directory.
// Ends with 1 after OK, 0 after Cancel.
#pragma once

#include <QFontMetrics>

#include "apps/gui/template_dialog.h"

class InputDialog : public TemplateDialog {
    Q_OBJECT

  public:
    static constexpr std::uint16_t kDirectory = 2063;
    static constexpr std::uint16_t kList = 2064;

    InputDialog(UiState& state, QWidget* owner);

    // The directory that the list shows, whole; the field may show only its end.
    QString directory() const { return directory_; }
    // `path` as a field of `width` pixels in `metrics` shows it: whole where it fits, else its
    // end after "…".
    static QString ShownPath(const QString& path, const QFontMetrics& metrics, int width);

  protected:
    void initialise() override;
    bool command(std::uint16_t id) override;
    void showEvent(QShowEvent* event) override;

  private:
    // A file name too long for the list has its full name as its tooltip.
    void markShortenedNames();
    // Shows the end of the directory in its field, with the whole path as its tooltip and
    // accessible description.
    void showDirectory();

    QString directory_;
};
