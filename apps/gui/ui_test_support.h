// Shared fixtures of the Qt tests: a complete installation in temporary folders (Windows
// directory with both settings files, product directory, language directory), a table of texts,
// the in-memory database library and the database on it, the interface's state with its own
// language library, the main window, and helpers that act on a modal dialog once it is up.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "apps/gui/main_window.h"
#include "apps/gui/message_box.h"
#include "apps/gui/template_dialog.h"
#include "apps/gui/ui_state.h"
#include "database/database_tables.h"
#include "testing/fake_cvsdb_library.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"
#include "text/language.h"

class UiTestWorld {
  public:
    explicit UiTestWorld(int mode = 1) : texts(TableTextProvider::Visible()) {
        setenv("ZAL_WINDIR", windir.path().c_str(), 1);
        writeSettings(mode);
        state.texts = &texts;
        state.pollIntervalMs = 20;
        db.setSupervisorPassword("secret");
        MessageBox::setTestMode(true);
        MessageBox::clearHistory();
        window = std::make_unique<MainWindow>(state);
        window->show();
    }
    ~UiTestWorld() {
        window.reset();
        MessageBox::clearHistory();
        MainWindow::setTimerFailsForTesting(false);
        unsetenv("ZAL_WINDIR");
    }

    void writeSettings(int mode, const std::string& input = "NewData.ZAL") {
        windir.write("CORVN.INI", "[Corvane-S v8]\nRouter.Exe=" + product.path() + "/Router.Exe\n");
        windir.write("ZAL.INI", "[ZAL]\nMode=" + std::to_string(mode) +
                                    "\nLanguage=ZAL_TEST.DLL\n" +
                                    "LanguageDir=" + languages.path() + "\nInput=" + input + "\n");
    }

    std::string transferPath(const std::string& name = "NewData.ZAL") const {
        return product.file(name);
    }

    // The last message box, which the test expects to exist.
    static const MessageBox::Shown& lastBox() { return MessageBox::history().back(); }

    TempDir windir;
    TempDir product;
    TempDir languages;
    TableTextProvider texts;
    FakeCvsdbLibrary db;
    Database database{db};
    CurrentLanguage language;
    UiState state{language, database};  // before the window, which it outlives
    std::unique_ptr<MainWindow> window;
};

// Runs `action` with the modal dialog of type T as soon as it is the active modal widget: the
// action runs inside the dialog's own loop, so a test can look at it and end it.
template <typename T>
void WhenModal(std::function<void(T*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
            // A failed check must not leave the dialog waiting for an operator.
            if (QTest::currentTestFailed() && dialog->isVisible()) {
                dialog->done(0);
            }
        }
    });
    timer->start();
}

// Runs `action` at the first pass of the event loop from now, e.g. inside a run's pumping.
inline void AtNextPump(std::function<void()> action) {
    QTimer::singleShot(0, qApp, std::move(action));
}

// Types `text` into `widget` key by key, characters outside ASCII included.
inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// Clicks a dialog's button as the operator would.
inline void ClickButton(TemplateDialog* dialog, std::uint16_t id) {
    QWidget* button = dialog->item(id);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}
