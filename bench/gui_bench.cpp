// gui_bench: the Transfer dialog (offscreen) against a headless run of the same lines, and the
// time that the Abort question takes to appear after a click during a run.
//
//   gui_bench [lines]      (default 200,000)
//
// Workloads, each into a new SQLite database with the group commit of zal-cli (GroupLines and
// GroupMillis at their defaults), in one process:
// 1. headless: Transfer_Run of `lines` "P" and "C" add lines with a sink that does nothing;
// 2. the dialog: the same lines, from the click on Transfer until the dialog is idle again (its
//    delete guard's count before the run included), both on the dialog's worker thread;
// 3. Abort: during a run of the same lines, clicks on Abort; the time from each click until the
//    question is on the screen. The first ones are answered Cancel, the last one OK.
// Verdicts (bench/README.md): the dialog's rate >= 0.9 x the headless rate, the longest time
// between two lines of a headless run within 20 ms, and the slowest question within 100 ms. The
// exit code is 1 when a goal is missed or a line is rejected.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "apps/gui/main_window.h"
#include "apps/gui/transfer_dialog.h"
#include "apps/gui/ui_state.h"
#include "bench/sqlite_adds.h"
#include "bench/verdict.h"
#include "database/database_tables.h"
#include "engine/delete_guard.h"
#include "engine/transfer_run.h"
#include "product/cvsdb/cvsdb.h"
#include "settings/settings.h"
#include "testing/quiet_sink.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"
#include "text/language.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kDialogGoal = 0.9;       // times the headless rate
constexpr double kLineGapLimitMs = 20.0;  // between two lines of a headless run
constexpr double kAbortLimitMs = 100.0;   // from the click to the question on the screen
constexpr int kAbortClicks = 5;
constexpr int kAbortClickEveryMs = 120;
constexpr int kLoopProbeMs = 5;  // the probe of the dialog's event loop during its run

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}
double Millis(Clock::duration d) {
    return 1000.0 * Seconds(d);
}

// One database library on a new SQLite file, its tables open.
struct OpenDatabase {
    std::unique_ptr<CvsdbLibrary> library;
    std::unique_ptr<Database> database;
    bool open = false;

    explicit OpenDatabase(const std::string& path) {
        if (Bench_MakeDatabase(path)) {
            library = Cvsdb_Create(path);
            database = std::make_unique<Database>(*library);
            open = OpenAllTables(*database) == msg::Success;
        }
    }
    ~OpenDatabase() {
        if (open) {
            (void)CloseAllTables(*database);  // the figures are taken
        }
    }
};

// Watches for the Abort question: notes when each shows and answers it, Cancel but the last.
class QuestionWatch : public QObject {
  public:
    std::vector<double> millis;  // from each click to its question
    Clock::time_point clicked{};
    bool waiting = false;  // a click is out, its question not yet shown

    bool eventFilter(QObject* object, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(object);
        if (box == nullptr || event->type() != QEvent::Show || !waiting) {
            return false;
        }
        millis.push_back(Millis(Clock::now() - clicked));
        waiting = false;
        const bool last = static_cast<int>(millis.size()) >= kAbortClicks;
        QTimer::singleShot(0, box, [box, last] {
            box->button(last ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        return false;
    }
};

// A click as the operator makes it: press and release on the middle of the button.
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

struct HeadlessRun {
    double seconds = -1;       // -1: the database could not be opened
    bool complete = false;     // every line read, none rejected
    double longestLineMs = 0;  // the longest time between two pumps: when Abort is looked at
};

// A sink that shows nothing and notes the longest time between two of the run's pumps.
class TimingSink : public QuietSink {
  public:
    double longestMs = 0;
    bool pumpMessages(int) override {
        const Clock::time_point now = Clock::now();
        if (last_ != Clock::time_point{}) {
            longestMs = std::max(longestMs, Millis(now - last_));
        }
        last_ = now;
        return false;
    }

  private:
    Clock::time_point last_{};
};

// Transfer_Run of `path` into a new database at `databasePath`, with a sink that does nothing.
HeadlessRun RunHeadless(const std::string& databasePath, const std::string& path, long lines,
                        const TextProvider& texts) {
    HeadlessRun result;
    OpenDatabase db(databasePath);
    if (!db.open) {
        return result;
    }
    auto run = std::make_unique<TransferRun>();
    run->config.groupLines = kGroupLinesDefault;
    run->config.groupMillis = kGroupMillisDefault;
    std::snprintf(run->inputPath, sizeof run->inputPath, "%s", path.c_str());
    TimingSink sink;
    const Clock::time_point start = Clock::now();
    Transfer_Run(*run, *db.database, sink, texts);
    result.seconds = Seconds(Clock::now() - start);
    result.longestLineMs = sink.longestMs;
    result.complete = run->errorCount == 0 && run->lineCount == static_cast<unsigned>(lines);
    return result;
}

struct DialogRun {
    double seconds = 0;
    unsigned lines = 0;
    unsigned errors = 0;
    double longestPauseMs = 0;  // between two turns of the dialog's event loop
    int turns = 0;
};

// One run of the Transfer dialog on `database`. `duringRun` is called once the run has begun,
// with the dialog.
DialogRun RunDialog(Database& database, const TextProvider& texts,
                    const std::function<void(TransferDialog&)>& duringRun = {}) {
    CurrentLanguage language;
    UiState state(language, database);
    state.texts = &texts;
    MainWindow window(state);
    window.show();
    DialogRun result;
    TransferDialog dialog(state, &window);
    // A timer of the dialog's thread: how long its event loop is ever held up during the run.
    QTimer probe;
    probe.setInterval(kLoopProbeMs);
    Clock::time_point lastTurn{};
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        if (state.transferRunning && lastTurn != Clock::time_point{}) {
            result.longestPauseMs = std::max(result.longestPauseMs, Millis(now - lastTurn));
            ++result.turns;
        }
        lastTurn = now;
    });
    QTimer::singleShot(0, &dialog, [&] {
        probe.start();
        if (duringRun) {
            QTimer::singleShot(0, &dialog, [&] { duringRun(dialog); });
        }
        const Clock::time_point start = Clock::now();
        dialog.button(ctlid::Transfer)->click();  // returns once the run has ended
        result.seconds = Seconds(Clock::now() - start);
        probe.stop();
        result.lines = state.transferRun.lineCount;
        result.errors = state.transferRun.errorCount;
        dialog.button(ctlid::Cancel)->click();
    });
    dialog.run();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 200'000;
    if (lines <= 0 || lines > 10'000'000) {
        std::fprintf(stderr, "usage: gui_bench [lines]\n");
        return 2;
    }

    TempDir windir;
    TempDir product;
    TempDir databases;
    setenv("ZAL_WINDIR", windir.path().c_str(), 1);
    windir.write("CORVN.INI", "[Corvane-S v8]\nRouter.Exe=" + product.path() + "/Router.Exe\n");
    windir.write("ZAL.INI", "[ZAL]\nMode=1\nLanguage=ZAL_ENG.DLL\nInput=NewData.ZAL\n");
    const std::string path = product.file("NewData.ZAL");
    if (!Bench_WriteAdds(path, lines)) {
        std::fprintf(stderr, "gui_bench: cannot write %s\n", path.c_str());
        return 1;
    }
    const TableTextProvider texts = TableTextProvider::Visible();

    // 1. Headless, before the dialog and once more after it (the faster is the reference).
    const HeadlessRun headlessFirst =
        RunHeadless(databases.file("headless-1.db"), path, lines, texts);

    // 2. The dialog, and (alone, for comparison) the delete guard's count that it makes first.
    DialogRun dialog;
    double guardMs = 0;
    {
        OpenDatabase db(databases.file("dialog.db"));
        if (!db.open) {
            std::fprintf(stderr, "gui_bench: cannot open the dialog's database\n");
            return 1;
        }
        DeleteLimit limit;
        (void)Settings_GetMaxDeletes(limit);
        const Clock::time_point start = Clock::now();
        (void)DeleteGuard_Check(*db.database, path.c_str(), TextEncoding::Windows1252, limit);
        guardMs = Millis(Clock::now() - start);
        dialog = RunDialog(*db.database, texts);
    }

    // 3. Abort during a run.
    QuestionWatch watch;
    DialogRun aborted;
    {
        OpenDatabase db(databases.file("abort.db"));
        if (!db.open) {
            std::fprintf(stderr, "gui_bench: cannot open the abort run's database\n");
            return 1;
        }
        app.installEventFilter(&watch);
        QTimer clicks;
        clicks.setInterval(kAbortClickEveryMs);
        aborted = RunDialog(*db.database, texts, [&](TransferDialog& d) {
            QObject::connect(&clicks, &QTimer::timeout, [&] {
                QPushButton* abort = d.button(ctlid::Abort);
                if (watch.waiting || !abort->isEnabled() ||
                    static_cast<int>(watch.millis.size()) >= kAbortClicks) {
                    return;
                }
                watch.waiting = true;
                watch.clicked = Clock::now();
                PostClick(abort);
            });
            clicks.start();
        });
        clicks.stop();
        app.removeEventFilter(&watch);
    }

    const HeadlessRun headlessAgain =
        RunHeadless(databases.file("headless-2.db"), path, lines, texts);
    if (headlessFirst.seconds <= 0 || headlessAgain.seconds <= 0) {
        std::fprintf(stderr, "gui_bench: cannot open a headless run's database\n");
        return 1;
    }
    const double headlessSeconds = std::min(headlessFirst.seconds, headlessAgain.seconds);
    const double headlessRate = lines / headlessSeconds;
    const double dialogRate = lines / dialog.seconds;
    fmt::print(
        "{:<12} {} lines; headless {:.3f} s and {:.3f} s, dialog {:.3f} s; the delete "
        "guard's count alone {:.1f} ms\n",
        "(info)", lines, headlessFirst.seconds, headlessAgain.seconds, dialog.seconds, guardMs);
    const double longestGapMs = std::max(headlessFirst.longestLineMs, headlessAgain.longestLineMs);
    Verdict("longest time between two lines (where Abort is looked at), against 20 ms",
            longestGapMs / kLineGapLimitMs, 1.0,
            fmt::format("{:.1f} ms and {:.1f} ms in the two headless runs",
                        headlessFirst.longestLineMs, headlessAgain.longestLineMs),
            true);
    fmt::print(
        "{:<12} the dialog's event loop from its count to its end: {} turns, longest pause "
        "{:.1f} ms\n",
        "(info)", dialog.turns, dialog.longestPauseMs);
    Verdict("Transfer dialog against headless Transfer_Run", dialogRate / headlessRate, kDialogGoal,
            fmt::format("{:.0f} vs {:.0f} lines/s", dialogRate, headlessRate));

    std::vector<double> sorted = watch.millis;
    std::sort(sorted.begin(), sorted.end());
    const bool asked = static_cast<int>(sorted.size()) == kAbortClicks;
    const double worst = asked ? sorted.back() : -1;
    Verdict("Abort question after the click, against 100 ms", asked ? worst / kAbortLimitMs : -1.0,
            1.0,
            asked ? fmt::format("slowest {:.2f} ms of {} clicks (median {:.2f} ms)", worst,
                                kAbortClicks, sorted[sorted.size() / 2])
                  : fmt::format("{} of {} questions shown: the run ended first", sorted.size(),
                                kAbortClicks),
            true);
    fmt::print(
        "{:<12} aborted after {} of {} lines; the rest copied to the log in {:.3f} s in "
        "all\n",
        "(info)", aborted.lines - aborted.errors, lines, aborted.seconds);

    if (!headlessFirst.complete || !headlessAgain.complete || dialog.errors != 0 ||
        dialog.lines != static_cast<unsigned>(lines)) {
        std::fprintf(stderr,
                     "gui_bench: lines were rejected or not read (dialog: %u of %ld "
                     "read, %u rejected)\n",
                     dialog.lines, lines, dialog.errors);
        return 1;
    }
    return Verdict_AllMet() ? 0 : 1;
}
