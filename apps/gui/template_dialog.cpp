#include "apps/gui/template_dialog.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include "apps/gui/elided_label.h"
#include "apps/gui/program_icons.h"
#include "apps/gui/tab_stop_delegate.h"
#include "apps/gui/ui_state.h"

namespace {

// An empty template, should a name ever be missing from the table.
constexpr DialogTemplate kEmptyTemplate{"", "", 100, 50, "MS Sans Serif", 8, {}};

// Dynamic property on a list widget: buildControls() stores the template's sort style in it and
// addListString() reads it.
constexpr const char* kSortedProperty = "zalSorted";

// Right alignment wins if both style bits are set.
Qt::Alignment AlignmentOf(unsigned style) {
    if (style & ctl::AlignRight) {
        return Qt::AlignRight | Qt::AlignTop;
    }
    if (style & ctl::AlignCenter) {
        return Qt::AlignHCenter | Qt::AlignTop;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

// A text without its mnemonic marks: "&Name:" gives "Name:", "&&" gives "&".
QString WithoutMnemonic(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        // The character after a mark is copied unseen, so the second "&" of "&&" survives. A lone
        // "&" at the very end has nothing to mark and is kept.
        if (text[at] == QLatin1Char('&') && at + 1 < text.size()) {
            ++at;
        }
        plain += text[at];
    }
    return plain;
}

// A control that grows with the dialog: a field, list or static text (not a label of a control)
// that reaches to about the dialog's right edge.
bool Stretches(const ControlTemplate& control, int dialogWidth) {
    const bool kind = control.kind == ControlKind::Edit || control.kind == ControlKind::ListBox ||
                      control.kind == ControlKind::Progress ||
                      (control.kind == ControlKind::Static && !(control.style & ctl::AlignRight));
    return kind && control.cx >= 80 && dialogWidth - (control.x + control.cx) <= 20;
}

// A static text that stretches to the dialog's edge and is cut where the screen ends.
bool Elides(const ControlTemplate& control, const QWidget* widget) {
    return control.kind == ControlKind::Static && qobject_cast<const ElidedLabel*>(widget);
}

bool IsPushButton(const ControlTemplate& control) {
    return control.kind == ControlKind::PushButton || control.kind == ControlKind::DefPushButton;
}

}  // namespace

QSize TemplateDialog::BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    // The string has 52 letters, so dividing by 26 gives twice the average, and adding 1 before
    // halving rounds it. A total of 338 pixels gives 13, then 7, for an average of 6.5.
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
    // template_ is dereferenced without a check from here on, so it must never stay null.
    if (!template_) {
        template_ = &kEmptyTemplate;
    }
    setObjectName(QString::fromLatin1(template_->name));
    setModal(true);
    QFont font(QString::fromLatin1(template_->fontFace), template_->pointSize);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    // mapDialogRect() divides by these units' scale, so they must be set before the client size
    // and the controls are computed.
    baseUnits_ = BaseUnitsOf(font);
    setWindowTitle(QString::fromLatin1(template_->caption));
    setWindowIcon(Program_Icon(kIconMain));
    const QRect client = mapDialogRect(0, 0, template_->cx, template_->cy);
    templateSize_ = client.size();
    setFixedSize(client.size());
    buildControls();
    linkLabels();
}

// A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
// height. With base units 6 by 13, 50 units across are 75 pixels and 14 units down are 22.
// Position and size are truncated separately, so x = 5 and cx = 5 end at 7 + 7 = 14, although 10
// units alone map to 15.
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
                // A label of a control keeps its place; any other text (a status line, a name)
                // is cut in the middle where the dialog cannot grow any further.
                auto* label = control.style & ctl::AlignRight ? new QLabel(text, this)
                                                              : new ElidedLabel(text, this);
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
            case ControlKind::Progress: {
                auto* bar = new QProgressBar(this);
                bar->setRange(0, 1);  // empty until a run sets its range
                bar->setValue(0);
                bar->setTextVisible(true);
                widget = bar;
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
        templateRects_.insert(control.id, rect);
        widget->setObjectName(QString::number(control.id));
        if (control.kind == ControlKind::Static || control.kind == ControlKind::Icon ||
            control.kind == ControlKind::Progress) {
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

// Needs the widgets of buildControls(), and must run before texts are set or measured, since both
// depend on whether a label has a buddy. Writing the bound as at + 1 keeps the unsigned arithmetic
// right for a template without controls.
void TemplateDialog::linkLabels() {
    const auto controls = template_->controls;
    for (std::size_t at = 0; at + 1 < controls.size(); ++at) {
        const ControlTemplate& control = controls[at];
        const ControlTemplate& next = controls[at + 1];
        if (control.kind == ControlKind::Static && (control.style & ctl::AlignRight) &&
            (next.kind == ControlKind::Edit || next.kind == ControlKind::ListBox)) {
            label(control.id)->setBuddy(item(next.id));
        }
    }
}

QString TemplateDialog::NameFromLabel(const QString& text) {
    // Trimming before and after the colons handles spaces on both sides of them: " &Name : " gives
    // "Name".
    QString name = WithoutMnemonic(text).trimmed();
    while (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    return name.trimmed();
}

int TemplateDialog::TextWidthNeeded(const QWidget* widget) {
    const QFontMetrics metrics(widget->font());
    if (auto* l = qobject_cast<const QLabel*>(widget)) {
        if (l->text().isEmpty()) {
            return 0;
        }
        // QLabel hides the mnemonic mark only when it has a buddy; otherwise the "&" is drawn and
        // needs its width.
        const QString shown = l->buddy() ? WithoutMnemonic(l->text()) : l->text();
        return metrics.horizontalAdvance(shown) + 2 * l->margin() + 2 * l->frameWidth() + 1;
    }
    if (auto* b = qobject_cast<const QPushButton*>(widget)) {
        QStyle* style = b->style();
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        const int indicator =
            b->autoDefault() ? style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, b)
                             : 0;
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        // Frame and default indicator lie on both sides of the text, while the margin metric is
        // added once.
        return metrics.horizontalAdvance(WithoutMnemonic(b->text())) + 2 * (frame + indicator) +
               margin;
    }
    if (auto* r = qobject_cast<const QRadioButton*>(widget)) {
        // The indicator and its spacing come before the text.
        QStyleOptionButton option;
        option.initFrom(r);
        // The style is asked how much of a 1000 pixel wide button is left for contents; the rest
        // is what the indicator and spacing take. If 978 are left, a text of 60 pixels needs 22 +
        // 60 + 1 = 83. The probe width itself cancels out.
        const int probe = 1000;
        option.rect = QRect(0, 0, probe, r->height());
        const QRect contents =
            r->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, r);
        return probe - contents.width() + metrics.horizontalAdvance(WithoutMnemonic(r->text())) + 1;
    }
    return 0;
}

void TemplateDialog::fitToTexts() {
    struct Box {
        const ControlTemplate* control;
        QWidget* widget;
        QRect place;  // in the template
        int need;
        int left;
        int width;
    };
    std::vector<Box> boxes;
    for (const ControlTemplate& control : template_->controls) {
        QWidget* widget = item(control.id);
        const QRect place = templateRects_.value(control.id);
        int& widest = widthsNeeded_[control.id];
        widest = std::max(widest, TextWidthNeeded(widget));
        boxes.push_back({&control, widget, place, std::max(place.width(), widest), place.left(),
                         place.width()});
    }
    // The labels of one column, and the buttons of one row, stay as wide as each other.
    for (Box& box : boxes) {
        for (const Box& other : boxes) {
            const bool column = box.control->kind == ControlKind::Static &&
                                other.control->kind == ControlKind::Static &&
                                (box.control->style & other.control->style & ctl::AlignRight) &&
                                box.place.left() == other.place.left() &&
                                box.place.width() == other.place.width();
            const bool row = IsPushButton(*box.control) && IsPushButton(*other.control) &&
                             box.place.top() == other.place.top() &&
                             box.place.width() == other.place.width();
            if (column || row) {
                box.need = std::max(box.need, other.need);
            }
        }
    }
    // Each control keeps its distance to the controls on its left, which may have grown.
    std::vector<Box*> byLeft;
    for (Box& box : boxes) {
        byLeft.push_back(&box);
    }
    std::stable_sort(byLeft.begin(), byLeft.end(),
                     [](const Box* a, const Box* b) { return a->place.left() < b->place.left(); });
    const int templateWidth = templateSize_.width();
    const int widest = std::max(templateWidth, widestOnScreen());
    int width = templateWidth;
    for (Box* box : byLeft) {
        box->width = box->need;
        for (const Box* other : byLeft) {
            if (other == box) {
                break;
            }
            const int otherRight = other->place.left() + other->place.width();
            const bool before = otherRight <= box->place.left();
            const bool beside = other->place.top() < box->place.bottom() &&
                                box->place.top() < other->place.bottom();
            if (before && beside) {
                box->left = std::max(box->left,
                                     other->left + other->width + (box->place.left() - otherRight));
            }
        }
        const int rightMargin = templateWidth - (box->place.left() + box->place.width());
        const int right = box->left + box->width + rightMargin;
        // A text that can be cut widens the dialog only up to the screen's width.
        width =
            std::max(width, Elides(*box->control, box->widget) ? std::min(right, widest) : right);
    }
    const int dialogUnitsWidth = template_->cx;
    for (Box& box : boxes) {
        if (Stretches(*box.control, dialogUnitsWidth)) {
            const int rightMargin = templateWidth - (box.place.left() + box.place.width());
            box.width = std::max(box.width, width - rightMargin - box.left);
            if (Elides(*box.control, box.widget)) {
                box.width = width - rightMargin - box.left;
            }
        }
    }
    // A row of buttons that stood in the middle stays in the middle when it or the dialog grew.
    const int tolerance = mapDialogRect(0, 0, 24, 0).width();
    for (Box& first : boxes) {
        if (!IsPushButton(*first.control)) {
            continue;
        }
        std::vector<Box*> row;
        for (Box& box : boxes) {
            if (IsPushButton(*box.control) && box.place.top() == first.place.top()) {
                row.push_back(&box);
            }
        }
        if (row.front() != &first) {
            continue;  // each row once, from its first button in template order
        }
        int templateLeft = templateWidth;
        int templateRight = 0;
        int left = width;
        int right = 0;
        bool grew = width != templateWidth;
        for (const Box* box : row) {
            templateLeft = std::min(templateLeft, box->place.left());
            templateRight = std::max(templateRight, box->place.left() + box->place.width());
            left = std::min(left, box->left);
            right = std::max(right, box->left + box->width);
            grew = grew || box->width != box->place.width() || box->left != box->place.left();
        }
        const bool centred = std::abs(templateLeft - (templateWidth - templateRight)) <= tolerance;
        if (grew && centred) {
            const int shift = (width - (right - left)) / 2 - left;
            for (Box* box : row) {
                box->left += shift;
            }
        }
    }
    for (const Box& box : boxes) {
        const QRect place(box.left, box.place.top(), box.width, box.place.height());
        if (box.widget->geometry() != place) {
            box.widget->setGeometry(place);
        }
    }
    const QSize size(width, templateSize_.height());
    if (this->size() != size || minimumSize() != size) {
        const int grownBy = width - this->width();
        setFixedSize(size);
        // A dialog that grows keeps its centre (where it was centred on its owner, it stays so),
        // and stays on the screen.
        QPoint at = pos() - QPoint(grownBy / 2, 0);
        if (const QScreen* screen = this->screen()) {
            const QRect available = screen->availableGeometry();
            const int frame = frameWidthGuess();
            at.setX(std::clamp(at.x(), available.left(),
                               std::max(available.left(), available.right() + 1 - width - frame)));
        }
        move(at);
    }
}

int TemplateDialog::frameWidthGuess() const {
    if (isVisible()) {
        return frameGeometry().width() - width();
    }
    // Not shown yet: the owner's frame is the best guess of this window's one.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    return owner && owner->isVisible() ? owner->frameGeometry().width() - owner->width() : 0;
}

int TemplateDialog::widestOnScreen() const {
    const QScreen* screen = this->screen();
    if (!screen) {
        return std::numeric_limits<int>::max();
    }
    return screen->availableGeometry().width() - frameWidthGuess();
}

void TemplateDialog::setInitialFocus(std::uint16_t id) {
    if (QWidget* widget = item(id)) {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

// setItemText() on a linked label also writes the accessible name of its control, so whichever
// call comes last decides the name. An unknown id is ignored.
void TemplateDialog::setItemName(std::uint16_t id, MessageId name) {
    if (QWidget* widget = item(id)) {
        widget->setAccessibleName(Ui_Text(state_, name));
    }
}

// The value -1 means that nothing has ended the dialog, so it cannot serve as a result for
// endDialog().
int TemplateDialog::run() {
    endResult_ = -1;
    initialise();
    fitToTexts();
    // initialise() may already have called endDialog(). Entering exec() then would show a dialog
    // that is meant to be over.
    if (endResult_ != -1) {
        return endResult_;
    }
    exec();
    // If the loop ended without endDialog(), the result is 0.
    return endResult_ == -1 ? 0 : endResult_;
}

void TemplateDialog::endDialog(int result) {
    // Stored before done(), so that code reacting to the dialog's finish already sees the result.
    // done() does not pass through reject(), whose override would stop it.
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
QProgressBar* TemplateDialog::progressBar(std::uint16_t id) const {
    return qobject_cast<QProgressBar*>(item(id));
}
QRadioButton* TemplateDialog::radio(std::uint16_t id) const {
    return qobject_cast<QRadioButton*>(item(id));
}

void TemplateDialog::setItemText(std::uint16_t id, const QString& text) {
    QWidget* widget = item(id);
    if (auto* l = qobject_cast<QLabel*>(widget)) {
        ElidedLabel_SetText(l, text);
        if (QWidget* buddy = l->buddy()) {
            buddy->setAccessibleName(NameFromLabel(text));
        }
        // A text that no longer fits makes room for itself.
        if (TextWidthNeeded(l) > l->width()) {
            fitToTexts();
        }
    } else if (auto* e = qobject_cast<QLineEdit*>(widget)) {
        e->setText(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        b->setText(text);
        if (TextWidthNeeded(b) > b->width()) {
            fitToTexts();
        }
    }
}

void TemplateDialog::setItemText(std::uint16_t id, MessageId text) {
    auto* l = qobject_cast<QLabel*>(item(id));
    // Only the label of a control has a mnemonic to show; another static text of the language
    // shows its text without the mark. (Texts of data, such as names, are never changed.)
    setItemText(id, l && !l->buddy() ? Ui_PlainText(state_, text) : Ui_Text(state_, text));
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
    // The old default is cleared first so that one button at most carries the mark. An id that is
    // no push button has returned above, leaving the default as it was.
    for (QWidget* widget : std::as_const(items_)) {
        if (auto* b = qobject_cast<QPushButton*>(widget); b && b != target) {
            b->setDefault(false);
        }
    }
    target->setDefault(true);
}

// Reads the live state, so the answer can follow the focus from one auto-default button to
// another.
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
        // The scan expects the lines to be in order already. Because equal texts are passed over,
        // a new one lands after them: adding "beta" to "alpha", "Beta" gives row 2.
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
        // At a base width of 6, stops 40 and 100 become 60 and 150 pixels, and the delegate goes
        // on from there at 240.
        pixels.push_back(stop * baseUnits_.width() / 4);
    }
    QAbstractItemDelegate* old = box->itemDelegate();
    box->setItemDelegate(new TabStopDelegate(pixels, 32 * baseUnits_.width() / 4, box));
    // The view does not delete a delegate that is replaced. The old one is freed only if the list
    // owns it, and only after the new one is in place, so the list never points to a deleted
    // delegate.
    if (old && old->parent() == box) {
        delete old;
    }
}

void TemplateDialog::postCommand(std::uint16_t id) {
    // The queued call runs from the event loop, and Qt drops it if the dialog is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, id] { command(id); }, Qt::QueuedConnection);
}

void TemplateDialog::setEscapeCommand(std::uint16_t id) {
    escapeCommand_ = id;
}

void TemplateDialog::pressEscapeCommand() {
    // As a click would: only while the button can be pressed.
    if (QPushButton* target = button(escapeCommand_); target && target->isEnabled()) {
        target->click();
    }
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        pressEscapeCommand();
        return;
    }
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        // As the Help button does, and only while it can be pressed.
        if (QPushButton* help = button(ctlid::Help); help && help->isEnabled()) {
            command(ctlid::Help);
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TemplateDialog::showEvent(QShowEvent* event) {
    // The focus is shown from the start, not only once the operator has pressed Tab.
    setAttribute(Qt::WA_KeyboardFocusChange);
    QDialog::showEvent(event);
}

void TemplateDialog::closeEvent(QCloseEvent* event) {
    // Only a command ends the dialog: the title bar's Close presses the Escape command's button.
    event->ignore();
    pressEscapeCommand();
}

// Left empty so that QDialog cannot end the loop by this route without a result in endResult_.
void TemplateDialog::reject() {}
