// gui_bench: a transfer of 100,000 lines through the Transfer dialog (offscreen, with the run's
// pumping of 100 passes per line) beside the headless rate of the same file, and the time from
// a click on Abort during a run until its confirmation is on the screen.
//
//   gui_bench [lines]      (default 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "apps/gui/main_window.h"
#include "apps/gui/transfer_dialog.h"
#include "apps/gui/ui_state.h"
#include "database/database.h"
#include "engine/transfer_run.h"
#include "testing/null_cvsdb_library.h"
#include "testing/quiet_sink.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"
#include "text/language.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string MakeTransferFile(int lines) {
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 80);
    for (int i = 0; i < lines; ++i) {
        text += "P,A,Person" + std::to_string(i) + ",,PC" + std::to_string(i) +
                ",A,D,Sales,Level 1,Staff,English,pw,comment\r\n";
    }
    return text;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Watches for the Abort confirmation, notes when it shows and answers it with OK.
class ConfirmationWatch : public QObject {
  public:
    Clock::time_point clicked{};
    Clock::time_point shown{};
    bool seen = false;

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && !seen) {
            if (auto* box = qobject_cast<QMessageBox*>(object)) {
                seen = true;
                shown = Clock::now();
                QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
            }
        }
        return false;
    }
};

void PostClick(QWidget* target) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    const QPointF global = target->mapToGlobal(at);
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;

    TempDir windir;
    TempDir product;
    setenv("ZAL_WINDIR", windir.path().c_str(), 1);
    windir.write("CORVN.INI", "[Corvane-S v8]\nRouter.Exe=" + product.path() + "/Router.Exe\n");
    windir.write("ZAL.INI", "[ZAL]\nMode=1\nLanguage=ZAL_ENG.DLL\nInput=NewData.ZAL\n");
    const std::string path = product.write("NewData.ZAL", MakeTransferFile(lines));

    NullCvsdbLibrary library;
    Database database(library);
    TableTextProvider texts = TableTextProvider::Visible();
    CurrentLanguage language;
    UiState state(language, database);
    state.texts = &texts;

    // Headless: the engine with a sink that does nothing.
    TransferRun& run = state.transferRun;
    std::snprintf(run.inputPath, sizeof run.inputPath, "%s", path.c_str());
    QuietSink sink;
    const auto headlessStart = Clock::now();
    Transfer_Run(run, database, sink, texts);
    const double headless = Seconds(Clock::now() - headlessStart);
    const unsigned headlessErrors = run.errorCount;

    // The dialog, with its pumping.
    MainWindow window(state);
    window.show();
    double gui = 0;
    unsigned guiErrors = 0;
    {
        TransferDialog dialog(state, &window);
        QTimer::singleShot(0, &dialog, [&] {
            const auto start = Clock::now();
            dialog.button(ctlid::Transfer)->click();
            gui = Seconds(Clock::now() - start);
            guiErrors = run.errorCount;
            dialog.button(ctlid::Cancel)->click();
        });
        dialog.run();
    }

    // Abort during a run: from the click to the confirmation on the screen.
    ConfirmationWatch watch;
    app.installEventFilter(&watch);
    Clock::time_point abortedRunEnded{};
    {
        TransferDialog dialog(state, &window);
        QTimer::singleShot(0, &dialog, [&] {
            QTimer::singleShot(200, &dialog, [&] {
                watch.clicked = Clock::now();
                PostClick(dialog.button(ctlid::Abort));
            });
            dialog.button(ctlid::Transfer)->click();
            abortedRunEnded = Clock::now();
            dialog.button(ctlid::Cancel)->click();
        });
        dialog.run();
    }
    app.removeEventFilter(&watch);

    std::printf("lines:                 %d\n", lines);
    std::printf("headless Transfer_Run: %.3f s, %.0f lines/s (errors %u)\n", headless,
                lines / headless, headlessErrors);
    std::printf("Transfer dialog:       %.3f s, %.0f lines/s (errors %u)\n", gui, lines / gui,
                guiErrors);
    if (watch.seen) {
        std::printf("Abort confirmation:    %.2f ms after the click\n",
                    1000.0 * Seconds(watch.shown - watch.clicked));
        // The remaining lines go to the log after OK; the run then ends.
        std::printf("after the abort:       %.3f s until the run ended\n",
                    Seconds(abortedRunEnded - watch.shown));
    } else {
        std::printf("Abort confirmation:    not shown (the run ended before the click)\n");
    }
    return watch.seen ? 0 : 1;
}
