// The help viewer: the language's HTML help file, opened at the section of a help context
// (the element with id "context-<number>").
#pragma once

#include <QTextBrowser>
#include <QWidget>

class QPushButton;
struct UiState;

// A browser that finds the sections of a help file by their id attributes: before a page is
// shown, each element with an id gets an anchor of the same name, which the rich-text engine
// scrolls to.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT

  public:
    // The first browser installs the accessible interface of the help, a document.
    explicit HelpBrowser(QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;

    // The page with an anchor added after the start tag of every element that has an id.
    static QString AddIdAnchors(const QString& html);
};

// The viewer's window: a child window of the window that asked for help, so that it takes input
// while that window is modal and goes with it. Escape and its Close button close it, and the
// asking window gets the input back. A screen reader meets it as a window named by its title.
class HelpViewer : public QWidget {
    Q_OBJECT

  public:
    // `closeCaption` is the Close button's text, from the language.
    HelpViewer(const QString& path, int context, QWidget* owner, const QString& closeCaption);

    HelpBrowser* browser() const { return browser_; }
    QPushButton* closeButton() const { return closeButton_; }
    int context() const { return context_; }

    // Where the viewer of `owner` goes: `wanted` (the size and place it had last time, or a
    // default one beside the owner) moved and cut so that it lies wholly on `screen`, the
    // available area of the owner's screen.
    static QRect Placement(const QRect& wanted, const QRect& screen);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    HelpBrowser* browser_;
    QPushButton* closeButton_;
    int context_;
};

// The help path of the state's language: its languageDirectory followed by the file name of
// msg::HelpFile (only its name part: the help file lies in the language directory).
QString Help_FilePath(const UiState& state);

// Opens the help file of `state` at `context` in a window above `window`. Stays quiet (returns
// null) when the file is missing. One viewer at a time: a new call replaces the previous one,
// and the new one has the size and place that the previous one had last (kept on the screen of
// `window`).
HelpViewer* ShowHelp(const UiState& state, QWidget* window, int context);
