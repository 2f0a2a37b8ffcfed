#include "apps/gui/input_dialog.h"

#include <algorithm>

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "apps/gui/center_dialog.h"
#include "apps/gui/help_viewer.h"
#include "apps/gui/main_window.h"
#include "apps/gui/ui_state.h"
#include "engine/transfer_files.h"
#include "settings/settings.h"
#include "text/message_text.h"

namespace {
constexpr const char* kPatternName = "*.";
// The space that a line edit leaves between its frame and its text, on each side (QLineEdit's
// horizontal margin), and a pixel for the frame.
constexpr int kFieldTextMargin = 3;
}  // namespace

InputDialog::InputDialog(UiState& state, QWidget* owner)
    : TemplateDialog("dlgInput", state, owner) {
    // Escape and the title bar's Close press Cancel.
    setEscapeCommand(ctlid::Cancel);
}

void InputDialog::initialise() {
    CenterDialog(state(), this);
    setWindowTitle(Ui_PlainText(state(), msg::InputTitle));
    setItemText(2061, msg::LabelDirectory);
    setItemText(2062, msg::LabelFileList);
    setItemText(ctlid::Ok, msg::ButtonOk);
    setItemText(ctlid::Cancel, msg::ButtonCancel);
    setItemText(ctlid::Help, msg::ButtonHelp);

    char directory[kSettingRoom] = {};
    (void)Settings_GetProductDir(directory);  // without one, the current directory is listed
    char specification[kSettingRoom];
    Text_Format(specification, sizeof specification, "%s%s%s", directory, kPatternName,
                kTransferFileExtension);
    setItemText(kDirectory, QFile::decodeName(specification));

    // The list replaces the file pattern in the field by the directory that was listed.
    for (const std::string& name : TransferFiles_List(directory)) {
        addListString(kList, QFile::decodeName(QByteArray::fromStdString(name)));
    }
    markShortenedNames();
    QString listed = QFile::decodeName(directory);
    if (listed.size() > 1 && listed.endsWith(QLatin1Char('/'))) {
        listed.chop(1);
    }
    directory_ = listed.isEmpty() ? QStringLiteral(".") : listed;
    showDirectory();

    // The list is where the choice is made; the directory above it is only shown.
    setInitialFocus(kList);
    if (list(kList)->count() == 0) {
        enableItem(ctlid::Ok, false);
        return;
    }
    char input[kSettingRoom] = {};
    (void)Settings_GetInput(input);  // an empty name selects nothing
    if (selectListString(kList, QFile::decodeName(input)) < 0) {
        list(kList)->setCurrentRow(0);
    }
}

QString InputDialog::ShownPath(const QString& path, const QFontMetrics& metrics, int width) {
    return metrics.horizontalAdvance(path) <= width
               ? path
               : metrics.elidedText(path, Qt::ElideLeft, std::max(width, 0));
}

void InputDialog::showDirectory() {
    QLineEdit* field = edit(kDirectory);
    // The room for text inside the frame and the field's own margins.
    const int room = field->contentsRect().width() - field->textMargins().left() -
                     field->textMargins().right() - 2 * kFieldTextMargin;
    setItemText(kDirectory, ShownPath(directory_, field->fontMetrics(), room));
    field->setToolTip(directory_);
    field->setAccessibleDescription(directory_);
}

void InputDialog::showEvent(QShowEvent* event) {
    // The field has its final width only now, after the dialog has grown around its texts.
    showDirectory();
    TemplateDialog::showEvent(event);
}

void InputDialog::markShortenedNames() {
    QListWidget* files = list(kList);
    files->setTextElideMode(Qt::ElideMiddle);
    // The room of a line, leaving space for the scroll bar that a long list shows.
    const int room = files->contentsRect().width() -
                     files->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, files) -
                     2 * files->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, files);
    const QFontMetrics metrics(files->font());
    for (int row = 0; row < files->count(); ++row) {
        QListWidgetItem* line = files->item(row);
        line->setToolTip(metrics.horizontalAdvance(line->text()) > room ? line->text() : QString());
    }
}

bool InputDialog::command(std::uint16_t id) {
    switch (id) {
        case ctlid::Ok: {
            QListWidgetItem* line = list(kList)->currentItem();
            if (!line) {
                return true;
            }
            const QByteArray name = QFile::encodeName(line->text());
            (void)Settings_SetInput(name.constData());  // a failed write keeps the old name
            endDialog(1);
            return true;
        }
        case ctlid::Cancel:
            endDialog(0);
            return true;
        case ctlid::Help:
            ShowHelp(state(), this, helpctx::Input);
            return true;
        default:
            return false;
    }
}
