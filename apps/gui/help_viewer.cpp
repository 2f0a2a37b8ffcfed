#include "apps/gui/help_viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "apps/gui/dialog_templates.h"
#include "apps/gui/program_icons.h"
#include "apps/gui/ui_state.h"
#include "base/message_ids.h"
#include "text/message_text.h"

namespace {
QPointer<HelpViewer>& CurrentViewer() {
    static QPointer<HelpViewer> viewer;
    return viewer;
}
}  // namespace

HelpViewer::HelpViewer(const QString& path, int context, QWidget* owner)
    : QWidget(owner, Qt::Window), browser_(new HelpBrowser(this)), context_(context) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(Program_Icon(kIconMain));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(QStringLiteral("context-%1").arg(context));
    browser_->setSource(url);
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QFileInfo(path).fileName() : title);
    resize(520, 420);
}

QString HelpBrowser::AddIdAnchors(const QString& html) {
    static const QRegularExpression startTag(
        QStringLiteral(R"(<[A-Za-z][A-Za-z0-9]*\b[^>]*\bid\s*=\s*["']([^"'<>]+)["'][^>]*>)"));
    QString result;
    qsizetype done = 0;
    auto it = startTag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(html).mid(done, match.capturedEnd() - done);
        result += QStringLiteral("<a name=\"%1\"></a>").arg(match.captured(1).toHtmlEscaped());
        done = match.capturedEnd();
    }
    result += QStringView(html).mid(done);
    return result;
}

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
    const QString fileName = QFileInfo(Ui_FromEngine(name)).fileName();
    if (fileName.isEmpty()) {
        return {};
    }
    return QString::fromLocal8Bit(state.languageDirectory) + fileName;
}

HelpViewer* ShowHelp(const UiState& state, QWidget* window, int context) {
    const QString path = Help_FilePath(state);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
        return nullptr;
    }
    if (HelpViewer* previous = CurrentViewer()) {
        previous->close();
    }
    // Owned by the asking window, so that it takes input while that window is modal.
    auto* viewer = new HelpViewer(path, context, window);
    CurrentViewer() = viewer;
    viewer->show();
    viewer->raise();
    return viewer;
}
