/*
 * Shows a help file in a window of its own, opened at the place for a given context number.
 * ShowHelp() finds the file, closes the viewer still open and creates the next; HelpViewer loads
 * the page through HelpBrowser, which adds anchors for the ids in the HTML so that the context can
 * be reached. Two function-local statics outlive the viewers: a pointer to the current one and the
 * latest geometry. Closing the old viewer before creating the new one matters, as closeEvent()
 * stores the geometry that the constructor reads.
 */
#include "apps/gui/help_viewer.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "apps/gui/dialog_templates.h"
#include "apps/gui/program_icons.h"
#include "apps/gui/ui_state.h"
#include "base/message_ids.h"
#include "text/message_text.h"

namespace {
// A viewer deletes itself when closed. QPointer then turns null, so ShowHelp() never meets a
// dangling pointer.
QPointer<HelpViewer>& CurrentViewer() {
    static QPointer<HelpViewer> viewer;
    return viewer;
}

// The size and place of the latest viewer, for the next one; empty before the first.
QRect& LastGeometry() {
    static QRect geometry;
    return geometry;
}

// Used with kBesideOwner only while no geometry has been stored.
constexpr QSize kDefaultSize(520, 420);
constexpr QPoint kBesideOwner(40, 40);

// A screen reader sees the help as a read-only document whose text it can read.
class HelpDocumentAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit HelpDocumentAccessible(HelpBrowser* browser)
        : QAccessibleWidget(browser, QAccessible::Document) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // HelpViewer gives its browser an accessible name, so the document title serves only where
    // none is set.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && browser()->accessibleName().isEmpty()) {
            return browser()->documentTitle();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        const QTextCursor cursor = browser()->textCursor();
        // A text cursor holds one selection at most, so any index but 0 reports an empty range.
        if (index == 0 && cursor.hasSelection()) {
            *start = cursor.selectionStart();
            *end = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return browser()->textCursor().hasSelection() ? 1 : 0; }
    // Replaces the present selection, since there can be only one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override {
        QTextCursor cursor = browser()->textCursor();
        cursor.clearSelection();
        browser()->setTextCursor(cursor);
    }
    void setSelection(int, int start, int end) override {
        QTextCursor cursor(browser()->document());
        // The first call puts both anchor and position at start; the second, with KeepAnchor,
        // moves only the position, and the range between them is selected. textCursor() and
        // setTextCursor() work on copies, so the browser changes only when the cursor is handed
        // back.
        cursor.setPosition(clamp(start));
        cursor.setPosition(clamp(end), QTextCursor::KeepAnchor);
        browser()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return browser()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = browser()->textCursor();
        cursor.setPosition(clamp(position));
        browser()->setTextCursor(cursor);
    }
    QString text(int start, int end) const override {
        QTextCursor cursor(browser()->document());
        cursor.setPosition(clamp(start));
        cursor.setPosition(clamp(end), QTextCursor::KeepAnchor);
        // Qt separates paragraphs with a special character here. Replacing it one for one with a
        // newline keeps the offsets in the string in step with document positions.
        return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    // The document counts its closing paragraph separator too: a page holding just "Help" counts 5
    // and gives 4, an empty one gives 0.
    int characterCount() const override { return browser()->document()->characterCount() - 1; }
    QRect characterRect(int offset) const override {
        QTextCursor cursor(browser()->document());
        cursor.setPosition(clamp(offset));
        // cursorRect() is relative to the viewport, not the browser, so the mapping to the screen
        // goes through the viewport as well.
        const QRect local = browser()->cursorRect(cursor);
        return QRect(browser()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return browser()->cursorForPosition(browser()->viewport()->mapFromGlobal(point)).position();
    }
    // Moves the browser's own cursor to start, which also drops any selection.
    void scrollToSubstring(int start, int) override {
        QTextCursor cursor(browser()->document());
        cursor.setPosition(clamp(start));
        browser()->setTextCursor(cursor);
        browser()->ensureCursorVisible();
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

  private:
    HelpBrowser* browser() const { return static_cast<HelpBrowser*>(widget()); }
    // QTextCursor refuses positions outside the document, so offsets from a screen reader are
    // brought into range first. The upper bound is itself valid: it is the place after the last
    // character.
    int clamp(int position) const { return std::clamp(position, 0, characterCount()); }
};

QAccessibleInterface* HelpAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("HelpBrowser")) {
        if (auto* browser = qobject_cast<HelpBrowser*>(object)) {
            return new HelpDocumentAccessible(browser);
        }
    }
    if (className == QLatin1String("HelpViewer")) {
        // A window of its own (named by its title), not a filler inside another.
        if (auto* viewer = qobject_cast<HelpViewer*>(object)) {
            return new QAccessibleWidget(viewer, QAccessible::Window);
        }
    }
    return nullptr;
}
}  // namespace

// The factory installed here serves HelpViewer too. Each viewer creates a browser in its
// constructor, so the factory is in place before a viewer can be shown.
HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(HelpAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// Shrinks first, then shifts. Shrinking ensures that the lower bound of each clamp does not exceed
// the upper one. On a screen of 1000 by 800 at the origin, a window of 520 by 420 wanted at (700,
// 500) lands at (480, 380). The + 1 is there because right() and bottom() name the last pixel
// inside the rectangle.
QRect HelpViewer::Placement(const QRect& wanted, const QRect& screen) {
    QRect placed(wanted.topLeft(), wanted.size().boundedTo(screen.size()));
    placed.moveLeft(std::clamp(placed.left(), screen.left(), screen.right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), screen.top(), screen.bottom() - placed.height() + 1));
    return placed;
}

void HelpViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpViewer::moveEvent(QMoveEvent* event) {
    // Geometry set before the window is shown, as in the constructor, is not stored; only what the
    // user has seen counts.
    if (isVisible()) {
        LastGeometry() = geometry();
    }
    QWidget::moveEvent(event);
}

void HelpViewer::resizeEvent(QResizeEvent* event) {
    if (isVisible()) {
        LastGeometry() = geometry();
    }
    QWidget::resizeEvent(event);
}

void HelpViewer::closeEvent(QCloseEvent* event) {
    LastGeometry() = geometry();
    // The window that asked, modal or not, takes the input again.
    if (QWidget* owner = parentWidget(); owner && owner->isVisible()) {
        // Reached only for a visible owner; activating a hidden one would serve nothing.
        owner->activateWindow();
        owner->raise();
    }
    QWidget::closeEvent(event);
}

HelpViewer::HelpViewer(const QString& path, int context, QWidget* owner,
                       const QString& closeCaption)
    : QWidget(owner, Qt::Window),
      browser_(new HelpBrowser(this)),
      closeButton_(new QPushButton(closeCaption, this)),
      context_(context) {
    // The window is deleted after closing, so it must be created with new, and a plain pointer to
    // it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(Program_Icon(kIconMain));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 0, 6, 6);
    buttons->addStretch();
    buttons->addWidget(closeButton_);
    layout->addLayout(buttons);
    connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
    // Links are followed inside the viewer, and external ones are not passed on to the desktop.
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);
    QUrl url = QUrl::fromLocalFile(path);
    // Context 12 becomes the fragment context-12, so the page needs an element with that id.
    url.setFragment(QStringLiteral("context-%1").arg(context));
    browser_->setSource(url);
    // The title is known only after setSource() has loaded the page. A page without one is named
    // after its file.
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QFileInfo(path).fileName() : title);
    browser_->setAccessibleName(windowTitle());

    // On the asking window's screen, wholly visible; as large and where it was last time.
    QRect wanted = LastGeometry();
    if (wanted.isEmpty()) {
        wanted =
            QRect(owner ? owner->frameGeometry().topLeft() + kBesideOwner : QPoint(), kDefaultSize);
    }
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // With no screen to ask, the wanted rectangle is its own limit and Placement() leaves it
    // unchanged.
    const QRect available = screen ? screen->availableGeometry() : wanted;
    setGeometry(Placement(wanted, available));
}

// Puts an empty named anchor right after each start tag that has a quoted id, so that a fragment
// can lead there. A heading with the id context-3 thus gains an anchor named context-3 in front of
// its text. The rest of the page is copied as it is.
QString HelpBrowser::AddIdAnchors(const QString& html) {
    static const QRegularExpression startTag(
        QStringLiteral(R"(<[A-Za-z][A-Za-z0-9]*\b[^>]*\bid\s*=\s*["']([^"'<>]+)["'][^>]*>)"));
    QString result;
    qsizetype done = 0;
    auto it = startTag.globalMatch(html);
    // done marks the end of what has been copied. Each round copies up to the end of the matched
    // tag, adds the anchor and moves done there; the tail follows after the loop.
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(html).mid(done, match.capturedEnd() - done);
        result += QStringLiteral("<a name=\"%1\"></a>").arg(match.captured(1).toHtmlEscaped());
        done = match.capturedEnd();
    }
    result += QStringView(html).mid(done);
    return result;
}

// Only local HTML is read here, as UTF-8; images, style sheets and other addresses go to
// QTextBrowser. A file that cannot be opened gives an invalid value.
QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::HtmlResource && name.isLocalFile()) {
        QFile file(name.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return AddIdAnchors(QString::fromUtf8(file.readAll()));
    }
    return QTextBrowser::loadResource(type, name);
}

QString Help_FilePath(const UiState& state) {
    char name[kTextRoom] = {};
    Ui_Texts(state).loadString(msg::HelpFile, name, kTextRoom);
    // Any directory in the message is dropped, so the file is looked for in the language directory
    // alone. The two are joined without a separator, so languageDirectory must end with one.
    const QString fileName = QFileInfo(Ui_FromEngine(name)).fileName();
    if (fileName.isEmpty()) {
        return {};
    }
    return QString::fromLocal8Bit(state.languageDirectory) + fileName;
}

// Returns null if there is no readable help file. That is checked before the old viewer is closed,
// so a failed request leaves it open. The returned pointer is valid only until the viewer closes.
HelpViewer* ShowHelp(const UiState& state, QWidget* window, int context) {
    const QString path = Help_FilePath(state);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
        return nullptr;
    }
    if (HelpViewer* previous = CurrentViewer()) {
        previous->close();
    }
    // Owned by the asking window, so that it takes input while that window is modal.
    auto* viewer = new HelpViewer(path, context, window, Ui_Text(state, msg::ButtonClose));
    CurrentViewer() = viewer;
    viewer->show();
    viewer->raise();
    return viewer;
}
