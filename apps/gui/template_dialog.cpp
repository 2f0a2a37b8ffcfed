#include "apps/gui/template_dialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "apps/gui/program_icons.h"
#include "apps/gui/tab_stop_delegate.h"
#include "apps/gui/ui_state.h"

namespace {

// An empty template, should a name ever be missing from the table.
constexpr DialogTemplate kEmptyTemplate{"", "", 100, 50, "MS Sans Serif", 8, {}};

constexpr const char* kSortedProperty = "zalSorted";

Qt::Alignment AlignmentOf(unsigned style) {
    if (style & ctl::AlignRight) {
        return Qt::AlignRight | Qt::AlignTop;
    }
    if (style & ctl::AlignCenter) {
        return Qt::AlignHCenter | Qt::AlignTop;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

}  // namespace

QSize TemplateDialog::BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average width of a letter, rounded to the nearest pixel.
    return QSize((letters / 26 + 1) / 2, metrics.height());
}

TemplateDialog::TemplateDialog(const char* templateName, UiState& state, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      state_(state) {
    template_ = DialogTemplate_Find(templateName);
    if (!template_) {
        template_ = &kEmptyTemplate;
    }
    setObjectName(QString::fromLatin1(template_->name));
    setModal(true);
    QFont font(QString::fromLatin1(template_->fontFace), template_->pointSize);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    baseUnits_ = BaseUnitsOf(font);
    setWindowTitle(QString::fromLatin1(template_->caption));
    setWindowIcon(Program_Icon(kIconMain));
    const QRect client = mapDialogRect(0, 0, template_->cx, template_->cy);
    setFixedSize(client.size());
    buildControls();
}

QRect TemplateDialog::mapDialogRect(int x, int y, int cx, int cy) const {
    const int bx = baseUnits_.width();
    const int by = baseUnits_.height();
    return QRect(x * bx / 4, y * by / 8, cx * bx / 4, cy * by / 8);
}

void TemplateDialog::buildControls() {
    for (const ControlTemplate& control : template_->controls) {
        const QString text = QString::fromLatin1(control.text);
        QWidget* widget = nullptr;
        switch (control.kind) {
            case ControlKind::Static: {
                auto* label = new QLabel(text, this);
                // Names from a transfer file are shown as they are, never as markup.
                label->setTextFormat(Qt::PlainText);
                label->setAlignment(AlignmentOf(control.style));
                widget = label;
                break;
            }
            case ControlKind::Edit: {
                auto* edit = new QLineEdit(text, this);
                edit->setFrame(control.style & ctl::Border);
                edit->setReadOnly(control.style & ctl::ReadOnly);
                if (control.style & ctl::Password) {
                    edit->setEchoMode(QLineEdit::Password);
                }
                if (control.style & ctl::LowerCase) {
                    connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& typed) {
                        const QString lower = typed.toLower();
                        if (lower != typed) {
                            const int cursor = edit->cursorPosition();
                            edit->setText(lower);
                            edit->setCursorPosition(cursor);
                        }
                    });
                }
                widget = edit;
                break;
            }
            case ControlKind::ListBox: {
                auto* list = new QListWidget(this);
                list->setSelectionMode(QAbstractItemView::SingleSelection);
                list->setFrameShape(control.style & ctl::Border ? QFrame::Box : QFrame::NoFrame);
                list->setVerticalScrollBarPolicy(
                    control.style & ctl::VScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                list->setHorizontalScrollBarPolicy(
                    control.style & ctl::HScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                list->setProperty(kSortedProperty, bool(control.style & ctl::Sorted));
                list->setUniformItemSizes(true);
                if (control.style & ctl::TabStops) {
                    // Without LB_SETTABSTOPS the stops are every 32 dialog units.
                    list->setItemDelegate(
                        new TabStopDelegate({}, 32 * baseUnits_.width() / 4, list));
                }
                widget = list;
                break;
            }
            case ControlKind::PushButton:
            case ControlKind::DefPushButton: {
                auto* button = new QPushButton(text, this);
                button->setAutoDefault(true);
                button->setDefault(control.kind == ControlKind::DefPushButton);
                const std::uint16_t id = control.id;
                connect(button, &QPushButton::clicked, this, [this, id] { command(id); });
                widget = button;
                break;
            }
            case ControlKind::RadioButton: {
                auto* radio = new QRadioButton(text, this);
                radio->setAutoExclusive(true);
                const std::uint16_t id = control.id;
                connect(radio, &QRadioButton::clicked, this, [this, id] { command(id); });
                widget = radio;
                break;
            }
            case ControlKind::Icon: {
                auto* label = new QLabel(this);
                label->setPixmap(Program_Icon(control.iconId).pixmap(32, 32));
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                widget = label;
                break;
            }
        }
        QRect rect = mapDialogRect(control.x, control.y, control.cx, control.cy);
        if (control.kind == ControlKind::Icon) {
            rect.setSize(QSize(32, 32));  // an icon control takes the icon's own size
        }
        widget->setGeometry(rect);
        widget->setObjectName(QString::number(control.id));
        if (control.kind == ControlKind::Static || control.kind == ControlKind::Icon) {
            widget->setFocusPolicy(Qt::NoFocus);
        } else {
            widget->setFocusPolicy(control.style & ctl::TabStop ? Qt::StrongFocus : Qt::ClickFocus);
        }
        if (control.style & ctl::Disabled) {
            widget->setEnabled(false);
        }
        items_.insert(control.id, widget);
    }
}

int TemplateDialog::run() {
    endResult_ = -1;
    initialise();
    if (endResult_ != -1) {
        return endResult_;
    }
    exec();
    return endResult_ == -1 ? 0 : endResult_;
}

void TemplateDialog::endDialog(int result) {
    endResult_ = result;
    done(result);
}

QWidget* TemplateDialog::item(std::uint16_t id) const {
    return items_.value(id, nullptr);
}
QPushButton* TemplateDialog::button(std::uint16_t id) const {
    return qobject_cast<QPushButton*>(item(id));
}
QLineEdit* TemplateDialog::edit(std::uint16_t id) const {
    return qobject_cast<QLineEdit*>(item(id));
}
QLabel* TemplateDialog::label(std::uint16_t id) const {
    return qobject_cast<QLabel*>(item(id));
}
QListWidget* TemplateDialog::list(std::uint16_t id) const {
    return qobject_cast<QListWidget*>(item(id));
}
QRadioButton* TemplateDialog::radio(std::uint16_t id) const {
    return qobject_cast<QRadioButton*>(item(id));
}

void TemplateDialog::setItemText(std::uint16_t id, const QString& text) {
    QWidget* widget = item(id);
    if (auto* l = qobject_cast<QLabel*>(widget)) {
        l->setText(text);
    } else if (auto* e = qobject_cast<QLineEdit*>(widget)) {
        e->setText(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        b->setText(text);
    }
}

void TemplateDialog::setItemText(std::uint16_t id, MessageId text) {
    setItemText(id, Ui_Text(state_, text));
}

QString TemplateDialog::itemText(std::uint16_t id) const {
    QWidget* widget = item(id);
    if (auto* l = qobject_cast<QLabel*>(widget)) {
        return l->text();
    }
    if (auto* e = qobject_cast<QLineEdit*>(widget)) {
        return e->text();
    }
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        return b->text();
    }
    return {};
}

void TemplateDialog::enableItem(std::uint16_t id, bool enabled) {
    if (QWidget* widget = item(id)) {
        widget->setEnabled(enabled);
    }
}

void TemplateDialog::setDefaultButton(std::uint16_t id) {
    QPushButton* target = button(id);
    if (!target) {
        return;
    }
    for (QWidget* widget : std::as_const(items_)) {
        if (auto* b = qobject_cast<QPushButton*>(widget); b && b != target) {
            b->setDefault(false);
        }
    }
    target->setDefault(true);
}

std::uint16_t TemplateDialog::defaultButtonId() const {
    for (auto it = items_.cbegin(); it != items_.cend(); ++it) {
        if (auto* b = qobject_cast<QPushButton*>(it.value()); b && b->isDefault()) {
            return it.key();
        }
    }
    return 0;
}

int TemplateDialog::addListString(std::uint16_t id, const QString& text) {
    QListWidget* box = list(id);
    if (!box) {
        return -1;
    }
    int row = box->count();
    if (box->property(kSortedProperty).toBool()) {
        row = 0;
        while (row < box->count() &&
               QString::compare(box->item(row)->text(), text, Qt::CaseInsensitive) <= 0) {
            ++row;
        }
    }
    box->insertItem(row, text);
    return row;
}

int TemplateDialog::selectListString(std::uint16_t id, const QString& prefix) {
    QListWidget* box = list(id);
    if (!box) {
        return -1;
    }
    for (int row = 0; row < box->count(); ++row) {
        if (box->item(row)->text().startsWith(prefix, Qt::CaseInsensitive)) {
            box->setCurrentRow(row);
            return row;
        }
    }
    return -1;
}

void TemplateDialog::setListTabStops(std::uint16_t id, std::initializer_list<int> stops) {
    QListWidget* box = list(id);
    if (!box) {
        return;
    }
    QVector<int> pixels;
    for (int stop : stops) {
        pixels.push_back(stop * baseUnits_.width() / 4);
    }
    QAbstractItemDelegate* old = box->itemDelegate();
    box->setItemDelegate(new TabStopDelegate(pixels, 32 * baseUnits_.width() / 4, box));
    if (old && old->parent() == box) {
        delete old;
    }
}

void TemplateDialog::postCommand(std::uint16_t id) {
    QMetaObject::invokeMethod(
        this, [this, id] { command(id); }, Qt::QueuedConnection);
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TemplateDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void TemplateDialog::reject() {}
