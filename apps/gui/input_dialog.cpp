#include "apps/gui/input_dialog.h"

#include <QFile>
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
}  // namespace

InputDialog::InputDialog(UiState& state, QWidget* owner)
    : TemplateDialog("dlgInput", state, owner) {}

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
    setItemText(kDirectory, listed.isEmpty() ? QStringLiteral(".") : listed);
    item(kDirectory)->setToolTip(itemText(kDirectory));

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
