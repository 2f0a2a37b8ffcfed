// The Transfer dialog: its texts and states, the run on its worker thread, the list trimming,
// Abort, error boxes raised by the worker, group commit, and the automatic run with its backup
// and self-close.
#include <fcntl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include "apps/gui/transfer_dialog.h"
#include "apps/gui/ui_test_support.h"
#include "database/database_tables.h"
#include "testing/file_holder_process.h"

namespace {

// `rejected` lines that the parser refuses, after `comments` comment lines, all ending in CR LF.
std::string TransferFile(int rejected, int comments = 1) {
    std::string text;
    for (int i = 0; i < comments; ++i) {
        text += "& comment\r\n";
    }
    for (int i = 0; i < rejected; ++i) {
        text += "X,A,Person" + std::to_string(i) + "\r\n";
    }
    return text;
}

struct ButtonStates {
    bool transfer, abort, cancel, help;
    std::uint16_t defaultButton;
};

void CheckStates(TransferDialog* d, const ButtonStates& s) {
    QCOMPARE(d->item(ctlid::Transfer)->isEnabled(), s.transfer);
    QCOMPARE(d->item(ctlid::Abort)->isEnabled(), s.abort);
    QCOMPARE(d->item(ctlid::Cancel)->isEnabled(), s.cancel);
    QCOMPARE(d->item(ctlid::Help)->isEnabled(), s.help);
    QCOMPARE(d->defaultButtonId(), s.defaultButton);
}

const ButtonStates kIdle{true, false, true, true, ctlid::Transfer};
const ButtonStates kRunning{false, true, false, false, ctlid::Abort};

// Runs `action` on the dialog's thread at the pump after line `line` of a run, while the worker
// waits there between two lines.
void AtLine(TransferDialog* d, std::uint32_t line, std::function<void()> action) {
    d->setPumpHookForTesting([line, action](std::uint32_t lineCount) {
        if (lineCount == line) {
            action();
        }
    });
}

// The log entries that the run on the worker writes, as points that a test acts at: one where
// an action is posted to the dialog's thread, one where the worker is held until the test lets
// it go on, and the latest line logged, which the dialog's thread can wait for. The limits only
// keep a broken run from hanging the test.
struct RunGate {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline std::uint32_t logged = 0;
    static inline std::uint32_t postAt = 0;
    static inline std::function<void()> action;
    static inline std::uint32_t holdAt = 0;
    static inline bool released = false;

    static void reset(std::uint32_t post, std::function<void()> posted, std::uint32_t hold = 0) {
        const std::lock_guard<std::mutex> lock(mutex);
        logged = 0;
        postAt = post;
        action = std::move(posted);
        holdAt = hold;
        released = false;
    }
    static void reached(RunPoint point, std::uint32_t line) {
        if (point != RunPoint::EntryLogged) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        logged = line;
        changed.notify_all();
        if (line == postAt) {
            QMetaObject::invokeMethod(qApp, action, Qt::QueuedConnection);
        }
        if (line == holdAt) {
            changed.wait_for(lock, std::chrono::seconds(60), [] { return released; });
        }
    }
    // Blocks the calling thread until the worker has logged the entry of `line`.
    static bool waitFor(std::uint32_t line) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [line] { return logged >= line; });
    }
    static void release() {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The gate as the run's observer.
struct RunGateObserver : RunObserver {
    void reached(RunPoint point, std::uint32_t line) override { RunGate::reached(point, line); }
};
RunGateObserver g_gateObserver;

}  // namespace

class TransferDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;

    // Opens the dialog and hands it to `body` inside its loop; `body` leaves it open or closed.
    int withDialog(std::function<void(TransferDialog*)> body) {
        TransferDialog dialog(world->state, world->window.get());
        WhenModal<TransferDialog>([&](TransferDialog* d) {
            body(d);
            if (d->isVisible() && !d->running()) {
                ClickButton(d, ctlid::Cancel);
            }
        });
        return dialog.run();
    }

  private slots:
    void init() { world = std::make_unique<UiTestWorld>(); }
    void cleanup() { world.reset(); }

    void textsAndStatesAfterOpening() {
        world->product.write("NewData.ZAL", TransferFile(1));
        withDialog([&](TransferDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("<5385>"));
            QCOMPARE(d->itemText(2071), QStringLiteral("<5282>"));
            QCOMPARE(d->itemText(2073), QStringLiteral("<5302>"));
            QCOMPARE(d->itemText(2075), QStringLiteral("<5303>"));
            QCOMPARE(d->itemText(TransferDialog::kPath),
                     QString::fromStdString(world->transferPath()));
            QCOMPARE(d->itemText(ctlid::Transfer), QStringLiteral("<5264>"));
            QCOMPARE(d->itemText(ctlid::Abort), QStringLiteral("<18>"));
            QCOMPARE(d->itemText(ctlid::Cancel), QStringLiteral("<17>"));
            QCOMPARE(d->itemText(ctlid::Help), QStringLiteral("<5266>"));
            QCOMPARE(d->itemText(TransferDialog::kLineCount), QString());
            QCOMPARE(d->itemText(TransferDialog::kErrorCount), QString());
            QCOMPARE(d->itemText(TransferDialog::kStatus), QString());
            QCOMPARE(d->list(TransferDialog::kErrorList)->count(), 0);
            CheckStates(d, kIdle);
            // The fields that show values can be read and reached, but not changed.
            for (const std::uint16_t id :
                 {TransferDialog::kPath, TransferDialog::kLineCount, TransferDialog::kErrorCount}) {
                QVERIFY(d->edit(id)->isEnabled());
                QVERIFY(d->edit(id)->isReadOnly());
            }
            // It opens on Transfer.
            QCOMPARE(d->focusWidget(), d->item(ctlid::Transfer));
        });
        // Opened by the operator, nothing ran: the file is where it was.
        QVERIFY(QFile::exists(QString::fromStdString(world->transferPath())));
    }

    void aRunShowsCountsStatusAndTheLast129Errors() {
        world->product.write("NewData.ZAL", TransferFile(200));
        withDialog([&](TransferDialog* d) {
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(d->itemText(TransferDialog::kLineCount), QStringLiteral("201"));
            QCOMPARE(d->itemText(TransferDialog::kErrorCount), QStringLiteral("200"));
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5344>"));
            QCOMPARE(d->itemText(TransferDialog::kNote), QStringLiteral("<5345>"));
            QListWidget* errors = d->list(TransferDialog::kErrorList);
            QCOMPARE(errors->count(), 129);
            QCOMPARE(errors->currentRow(), 128);
            QVERIFY(errors->item(128)->text().contains(QStringLiteral("201|")));
            QVERIFY(errors->item(0)->text().contains(QStringLiteral("73|")));
            CheckStates(d, kIdle);
            QCOMPARE(d->focusWidget(), d->item(ctlid::Transfer));
            QCOMPARE(QWidget::mouseGrabber(), nullptr);
            QVERIFY(MessageBox::history().empty());
        });
        QVERIFY(world->product.read("NewData.LOG").find("<5338 201|") != std::string::npos);
    }

    void countsPast65535AreShownWhole() {
        world->product.write("NewData.ZAL", TransferFile(1));
        withDialog([&](TransferDialog* d) {
            d->showCounts(70000, 65537);
            QCOMPARE(d->itemText(TransferDialog::kLineCount), QStringLiteral("70000"));
            QCOMPARE(d->itemText(TransferDialog::kErrorCount), QStringLiteral("65537"));
        });
    }

    // During a run only Abort can be pressed, and nothing holds the pointer: other windows keep
    // their clicks. Escape and the title bar's Close ask the Abort question as Abort does; once
    // declined, the run goes on. Between runs they press Cancel.
    void whileRunningOnlyAbortWorksAndNothingGrabsThePointer() {
        world->product.write("NewData.ZAL", TransferFile(4));
        bool looked = false;
        withDialog([&](TransferDialog* d) {
            MessageBox::setNextAnswer(MessageBox::Answer::Cancel);
            MessageBox::setNextAnswer(MessageBox::Answer::Cancel);
            d->setPumpHookForTesting([&, d](std::uint32_t line) {
                if (line == 1) {
                    looked = true;
                    CheckStates(d, kRunning);
                    QCOMPARE(QWidget::mouseGrabber(), nullptr);
                    QCOMPARE(d->focusWidget(), d->item(ctlid::Abort));
                    QCOMPARE(d->escapeCommand(), ctlid::Abort);
                    QTest::keyClick(d, Qt::Key_Escape);
                } else if (line == 2) {
                    QCOMPARE(MessageBox::history().size(), size_t(1));
                    d->close();
                } else if (line == 3) {
                    QCOMPARE(MessageBox::history().size(), size_t(2));
                    QVERIFY(d->isVisible());
                }
            });
            ClickButton(d, ctlid::Transfer);
            QVERIFY(looked);
            for (const MessageBox::Shown& box : MessageBox::history()) {
                QCOMPARE(box.text, QStringLiteral("<5312>"));
                QCOMPARE(box.icon, MessageBox::Icon::Question);
            }
            // Declined both times: the run read every line.
            QCOMPARE(d->itemText(TransferDialog::kLineCount), QStringLiteral("5"));
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5344>"));
            QCOMPARE(QWidget::mouseGrabber(), nullptr);
            QCOMPARE(d->escapeCommand(), ctlid::Cancel);
            d->setPumpHookForTesting({});
        });
        // Between runs Escape presses Cancel, which closes the dialog.
        TransferDialog dialog(world->state, world->window.get());
        WhenModal<TransferDialog>([](TransferDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        QCOMPARE(dialog.run(), 0);
        QVERIFY(!dialog.isVisible());
    }

    void abortAsksFirstAndADeclinedAbortChangesNothing() {
        world->product.write("NewData.ZAL", TransferFile(5));
        withDialog([&](TransferDialog* d) {
            MessageBox::setNextAnswer(MessageBox::Answer::Cancel);
            AtLine(d, 1, [d] { ClickButton(d, ctlid::Abort); });
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(MessageBox::history().size(), size_t(1));
            const MessageBox::Shown& box = UiTestWorld::lastBox();
            QCOMPARE(box.caption, QStringLiteral("<5385>"));
            QCOMPARE(box.text, QStringLiteral("<5312>"));
            QCOMPARE(box.icon, MessageBox::Icon::Question);
            QCOMPARE(box.buttons, MessageBox::Buttons::OkCancel);
            QCOMPARE(box.defaultAnswer, MessageBox::Answer::Cancel);
            QCOMPARE(box.owner, static_cast<QWidget*>(d));
            QCOMPARE(d->list(TransferDialog::kErrorList)->count(), 5);
        });
        QVERIFY(world->product.read("NewData.LOG").find("<5346>") == std::string::npos);
    }

    void enterDuringARunConfirmsAbort() {
        world->product.write("NewData.ZAL", TransferFile(5));
        withDialog([&](TransferDialog* d) {
            MessageBox::setNextAnswer(MessageBox::Answer::Ok);
            bool abortOffOnceConfirmed = false;
            d->setPumpHookForTesting([d, &abortOffOnceConfirmed](std::uint32_t line) {
                if (line == 1) {
                    QTest::keyClick(d->item(ctlid::Abort), Qt::Key_Return);
                } else if (line == 2) {
                    // The first pump of the drain: the question was answered at the last one.
                    abortOffOnceConfirmed = !d->item(ctlid::Abort)->isEnabled();
                }
            });
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(UiTestWorld::lastBox().text, QStringLiteral("<5312>"));
            QVERIFY(abortOffOnceConfirmed);
            // The line in hand was finished; the rest was drained into the log.
            QCOMPARE(d->itemText(TransferDialog::kLineCount), QStringLiteral("6"));
            QVERIFY(d->list(TransferDialog::kErrorList)->count() < 5);
            // The run ends by saying that it was aborted, with the summary of its log.
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5346>"));
            QCOMPARE(d->itemText(TransferDialog::kNote),
                     QStringLiteral("<5333 6|%1>").arg(d->itemText(TransferDialog::kErrorCount)));
            CheckStates(d, kIdle);
        });
        const std::string log = world->product.read("NewData.LOG");
        QVERIFY(log.find("<5346>") != std::string::npos);
        QVERIFY(log.find("<5333 6|") != std::string::npos);
    }

    // Abort during a run on the worker: the question is asked while the worker waits after the
    // line in hand. Declined, the run goes on with the next line; confirmed, the lines after
    // the one in hand are copied to the log after the abort notes.
    void abortDuringAWorkerRunDeclinedThenConfirmed() {
        world->product.write("NewData.ZAL", TransferFile(8));  // a comment, then lines 2 to 9
        withDialog([&](TransferDialog* d) {
            MessageBox::setNextAnswer(MessageBox::Answer::Cancel);
            MessageBox::setNextAnswer(MessageBox::Answer::Ok);
            QString countsAtTheQuestion;
            d->setPumpHookForTesting([&, d](std::uint32_t line) {
                if (line == 3 || line == 5) {
                    ClickButton(d, ctlid::Abort);
                    countsAtTheQuestion += d->itemText(TransferDialog::kLineCount) + u' ';
                }
            });
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(MessageBox::history().size(), size_t(2));
            for (const MessageBox::Shown& box : MessageBox::history()) {
                QCOMPARE(box.text, QStringLiteral("<5312>"));
                QCOMPARE(box.owner, static_cast<QWidget*>(d));
                QVERIFY(box.onGuiThread);
            }
            // The dialog showed the line in hand when each Abort was pressed.
            QCOMPARE(countsAtTheQuestion, QStringLiteral("3 5 "));
            QCOMPARE(d->itemText(TransferDialog::kLineCount), QStringLiteral("9"));
            QCOMPARE(d->itemText(TransferDialog::kErrorCount), QStringLiteral("8"));
            // Lines 2 to 5 were rejected one by one, the rest only copied.
            QCOMPARE(d->list(TransferDialog::kErrorList)->count(), 4);
            QVERIFY(d->list(TransferDialog::kErrorList)->item(3)->text().contains(u"5|"));
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5346>"));
            QCOMPARE(d->itemText(TransferDialog::kNote), QStringLiteral("<5333 9|8>"));
            CheckStates(d, kIdle);
        });
        const std::string log = world->product.read("NewData.LOG");
        QVERIFY(log.find("<5338 5|") != std::string::npos);
        QVERIFY(log.find("<5338 6|") == std::string::npos);
        const std::size_t aborted = log.find("<5346>");
        const std::size_t copied = log.find("<5347>");
        QVERIFY(aborted != std::string::npos && copied != std::string::npos);
        for (int person = 4; person < 8; ++person) {
            const std::string line = "X,A,Person" + std::to_string(person) + "\r\n";
            const std::size_t at = log.find(line);
            QVERIFY2(at != std::string::npos && at > copied, line.c_str());
        }
        QVERIFY(log.find("<5333 9|8>") != std::string::npos);
    }

    // Abort pressed while the worker is inside a line (held after writing the entry of line 3):
    // the question is asked without waiting for the worker, and the answer is taken at its next
    // pump, after line 3. A No that the worker has not taken yet does not swallow the next Abort.
    void abortAskedWhileTheWorkerIsInsideALine() {
        world->product.write("NewData.ZAL", TransferFile(6));  // a comment, then lines 2 to 7
        world->state.transferRun.observer = &g_gateObserver;
        withDialog([&](TransferDialog* d) {
            MessageBox::setNextAnswer(MessageBox::Answer::Cancel);
            MessageBox::setNextAnswer(MessageBox::Answer::Ok);
            bool askedInsideTheLine = false;
            RunGate::reset(
                3,
                [&, d] {
                    ClickButton(d, ctlid::Abort);
                    QTRY_VERIFY_WITH_TIMEOUT(MessageBox::history().size() == 1, 60000);
                    ClickButton(d, ctlid::Abort);
                    QTRY_VERIFY_WITH_TIMEOUT(MessageBox::history().size() == 2, 60000);
                    askedInsideTheLine = true;
                    RunGate::release();
                },
                3);
            ClickButton(d, ctlid::Transfer);
            RunGate::release();  // whatever happened above
            QVERIFY(askedInsideTheLine);
            QCOMPARE(UiTestWorld::lastBox().text, QStringLiteral("<5312>"));
            QVERIFY(UiTestWorld::lastBox().onGuiThread);
            QCOMPARE(d->itemText(TransferDialog::kLineCount), QStringLiteral("7"));
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5346>"));
            QCOMPARE(d->list(TransferDialog::kErrorList)->count(), 2);
        });
        world->state.transferRun.observer = nullptr;
        const std::string log = world->product.read("NewData.LOG");
        QVERIFY(log.find("<5338 3|") != std::string::npos);
        QVERIFY(log.find("<5338 4|") == std::string::npos);
        QVERIFY(log.find("X,A,Person2\r\n") > log.find("<5347>"));
    }

    // An error box that the run raises on the worker (here: a group that cannot be committed)
    // is shown on the dialog's thread; the run stops at that line, and the status keeps the box's
    // text.
    void anErrorBoxRaisedByTheWorker() {
        world->windir.write("ZAL.INI",
                            world->windir.read("ZAL.INI") + "GroupLines=2\nGroupMillis=60000\n");
        world->product.write("NewData.ZAL", TransferFile(5));
        world->db.failNext("dbCommitGroup", dbcode::Refused);
        withDialog([&](TransferDialog* d) {
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(MessageBox::history().size(), size_t(1));
            const MessageBox::Shown& box = UiTestWorld::lastBox();
            QCOMPARE(box.text, QStringLiteral("<5492>"));
            QCOMPARE(box.caption, QStringLiteral("<5385>"));
            QCOMPARE(box.icon, MessageBox::Icon::Stop);
            QCOMPARE(box.owner, static_cast<QWidget*>(d));
            QVERIFY(box.onGuiThread);
            // The first group (lines 2 and 3) failed: the run stopped after line 3.
            QCOMPARE(d->itemText(TransferDialog::kLineCount), QStringLiteral("3"));
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5492>"));
            CheckStates(d, kIdle);
        });
    }

    // A run whose display could not follow it (the dialog's thread was held up until the worker
    // had logged its last line) still ends with the exact counts, texts and list.
    void theFinalTextsAreExactAfterCoalescedUpdates() {
        constexpr int kRejected = 3000;
        world->product.write("NewData.ZAL", TransferFile(kRejected));
        world->state.transferRun.observer = &g_gateObserver;
        withDialog([&](TransferDialog* d) {
            int countChanges = 0;
            QObject::connect(d->edit(TransferDialog::kLineCount), &QLineEdit::textChanged,
                             [&countChanges] { ++countChanges; });
            bool gatePassed = false;
            // From line 2 on, the dialog's thread waits for the last line.
            RunGate::reset(2, [&gatePassed] { gatePassed = RunGate::waitFor(kRejected + 1); });
            ClickButton(d, ctlid::Transfer);
            QVERIFY(gatePassed);
            // Shown once per display update, not once per line.
            QVERIFY2(countChanges < 10, qPrintable(QString::number(countChanges)));
            QCOMPARE(d->itemText(TransferDialog::kLineCount), QStringLiteral("3001"));
            QCOMPARE(d->itemText(TransferDialog::kErrorCount), QStringLiteral("3000"));
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5344>"));
            QCOMPARE(d->itemText(TransferDialog::kNote), QStringLiteral("<5345>"));
            QListWidget* errors = d->list(TransferDialog::kErrorList);
            QCOMPARE(errors->count(), 129);
            QCOMPARE(errors->currentRow(), 128);
            QVERIFY(errors->item(0)->text().contains(u"2873|"));
            QVERIFY(errors->item(128)->text().contains(u"3001|"));
        });
        world->state.transferRun.observer = nullptr;
    }

    // The Transfer dialog commits its lines in groups as GroupLines and GroupMillis say.
    void linesAreCommittedInGroups() {
        const struct {
            const char* entries;
            int groups;
        } cases[] = {
            {"GroupMillis=60000\n", 1},  // GroupLines 1000: the five lines in one group
            {"GroupLines=2\nGroupMillis=60000\n", 3},
            {"GroupLines=1\n", 0},  // every line on its own
        };
        for (const auto& c : cases) {
            world.reset();  // its journal would know the file
            world = std::make_unique<UiTestWorld>();
            world->windir.write("ZAL.INI", world->windir.read("ZAL.INI") + c.entries);
            world->product.write("NewData.ZAL", TransferFile(5));
            withDialog([&](TransferDialog* d) { ClickButton(d, ctlid::Transfer); });
            QCOMPARE(world->db.calls("dbCommitGroup"), c.groups);
            QVERIFY(world->product.read("NewData.LOG").find("<5332 6|5>") != std::string::npos);
        }
    }

    void aFileHeldByAnotherProgramIsReported() {
        world->product.write("NewData.ZAL", TransferFile(1));
        FileHolderProcess holder(world->transferPath(), O_RDONLY);
        QVERIFY(holder.holding());
        withDialog([&](TransferDialog* d) {
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(UiTestWorld::lastBox().text, QStringLiteral("<5458>"));
            QCOMPARE(UiTestWorld::lastBox().icon, MessageBox::Icon::Stop);
            QCOMPARE(UiTestWorld::lastBox().caption, QStringLiteral("<5385>"));
            QCOMPARE(d->itemText(TransferDialog::kLineCount), QStringLiteral("0"));
            // The run did not finish: the status says what the box said.
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5458>"));
            QCOMPARE(d->itemText(TransferDialog::kNote), QString());
            CheckStates(d, kIdle);
        });
    }

    void aMissingFileDoesNotEndWithTheEndText() {
        withDialog([&](TransferDialog* d) {
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(UiTestWorld::lastBox().text, QStringLiteral("<5458>"));
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5458>"));
            // A second run that gets through its file ends with the end text again.
            world->product.write("NewData.ZAL", TransferFile(1));
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5344>"));
        });
    }

    void theAutomaticRunStartsBacksUpAndCloses() {
        world->writeSettings(2);
        world->product.write("NewData.ZAL", TransferFile(2));
        world->state.automaticRunActive = true;
        TransferDialog dialog(world->state, world->window.get());
        QCOMPARE(dialog.run(), 0);  // no click: it runs and closes by itself
        QVERIFY(!QFile::exists(QString::fromStdString(world->transferPath())));
        QCOMPARE(world->product.read("NewData.BAK"), TransferFile(2));
        QCOMPARE(dialog.itemText(TransferDialog::kErrorCount), QStringLiteral("2"));
        QVERIFY(MessageBox::history().empty());
        QVERIFY(world->db.flushes() >= 1);
    }

    void aFailedBackupIsShownAndTheDialogStillCloses() {
        world->writeSettings(2);
        world->product.write("NewData.ZAL", TransferFile(1));
        QDir(QString::fromStdString(world->product.path())).mkdir(QStringLiteral("NewData.BAK"));
        world->state.automaticRunActive = true;
        TransferDialog dialog(world->state, world->window.get());
        QCOMPARE(dialog.run(), 0);
        QCOMPARE(MessageBox::history().size(), size_t(1));
        QCOMPARE(UiTestWorld::lastBox().text, QStringLiteral("<5452>"));
        QVERIFY(QFile::exists(QString::fromStdString(world->transferPath())));
    }

    // A refused setting is shown with the value it names; nothing is read, logged or backed up,
    // and the automatic run still closes its dialog.
    void aRefusedSettingIsShownAndNothingRuns() {
        const struct {
            const char* input;
            const char* entry;
            QString text;
        } cases[] = {
            {"../NewData.ZAL", "",
             QStringLiteral("<5444>\n\nZAL.INI [ZAL] Input: not a file name in the product "
                            "directory (no \"/\", \"\\\" or \"..\")")},
            {"NewData.ZAL", "Encoding=utf8\n",
             QStringLiteral("<5444>\n\nZAL.INI [ZAL] Encoding: not an encoding; it must be "
                            "windows-1252 or utf-8")},
            {"NewData.ZAL", "ArchiveKeep=many\n",
             QStringLiteral("<5444>\n\nZAL.INI [ZAL] ArchiveKeep: not a count; it must be a "
                            "whole number, 0 for no archive")},
            {"NewData.ZAL", "GroupLines=0\n",
             QStringLiteral("<5444>\n\nZAL.INI [ZAL] GroupLines: not a whole number from 1 to "
                            "100000")},
            {"NewData.ZAL", "GroupMillis=60001\n",
             QStringLiteral("<5444>\n\nZAL.INI [ZAL] GroupMillis: not a whole number from 1 to "
                            "60000")},
        };
        for (const auto& c : cases) {
            MessageBox::clearHistory();
            world->writeSettings(2, c.input);
            world->windir.write("ZAL.INI", world->windir.read("ZAL.INI") + c.entry);
            world->product.write("NewData.ZAL", TransferFile(1));
            world->state.automaticRunActive = true;
            TransferDialog dialog(world->state, world->window.get());
            QCOMPARE(dialog.run(), 0);
            QCOMPARE(MessageBox::history().size(), size_t(1));
            QCOMPARE(UiTestWorld::lastBox().text, c.text);
            QVERIFY(QFile::exists(QString::fromStdString(world->transferPath())));
            QVERIFY(!QFile::exists(QString::fromStdString(world->product.file("NewData.LOG"))));
            QVERIFY(!QFile::exists(QString::fromStdString(world->product.file("NewData.BAK"))));
        }
    }

    // Started by the operator, a file that deletes more persons than MaxDeletes allows runs only
    // after a Yes to the question, whose default is No.
    void aFileOverTheDeleteLimitRunsOnlyAfterYes() {
        const struct {
            MessageBox::Answer answer;
            bool applied;
        } cases[] = {{MessageBox::Answer::No, false}, {MessageBox::Answer::Yes, true}};
        QCOMPARE(OpenAllTables(world->database), msg::Success);
        for (const auto& c : cases) {
            MessageBox::clearHistory();
            world->db.putPerson({.name = "Anna"});
            world->db.putPerson({.name = "Bert"});
            world->writeSettings(1);
            world->windir.write("ZAL.INI", world->windir.read("ZAL.INI") + "MaxDeletes=1\n");
            world->product.write("NewData.ZAL", "P,D,Anna,,,,,,,,,,\r\nP,D,Bert,,,,,,,,,,\r\n");
            MessageBox::setNextAnswer(c.answer);
            withDialog([&](TransferDialog* d) {
                ClickButton(d, ctlid::Transfer);
                QCOMPARE(d->itemText(TransferDialog::kLineCount),
                         c.applied ? QStringLiteral("2") : QString());
            });
            QCOMPARE(MessageBox::history().size(), size_t(1));
            const MessageBox::Shown& box = UiTestWorld::lastBox();
            QCOMPARE(box.caption, QStringLiteral("<5385>"));
            QCOMPARE(box.text, QStringLiteral("<5314 2|1|ZAL.INI [ZAL] MaxDeletes>"));
            QCOMPARE(box.buttons, MessageBox::Buttons::YesNo);
            QCOMPARE(box.defaultAnswer, MessageBox::Answer::No);
            QCOMPARE(world->db.person("Anna") == nullptr, c.applied);
            QCOMPARE(QFile::exists(QString::fromStdString(world->product.file("NewData.LOG"))),
                     c.applied);
        }
        // Within the limit nothing is asked.
        MessageBox::clearHistory();
        world->product.write("NewData.ZAL", "P,D,Nobody,,,,,,,,,,\r\n");
        withDialog([&](TransferDialog* d) { ClickButton(d, ctlid::Transfer); });
        QVERIFY(MessageBox::history().empty());
    }

    void openedByTheOperatorInAutomaticModeNothingRunsByItself() {
        world->writeSettings(2);
        world->product.write("NewData.ZAL", TransferFile(1));
        withDialog([&](TransferDialog* d) {
            QCoreApplication::processEvents();
            QCOMPARE(d->itemText(TransferDialog::kLineCount), QString());
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(d->itemText(TransferDialog::kLineCount), QStringLiteral("2"));
            QVERIFY(d->isVisible());
        });
        QVERIFY(QFile::exists(QString::fromStdString(world->transferPath())));
    }

    // A second run of the same file moves the first one's log to the archive: where it went is
    // the list's last entry, and the end text is still the last status.
    void theEndTextIsTheLastStatusAfterTheLogWasArchived() {
        // A note far wider than the status line, as a deep product folder makes it.
        world->texts.set(msg::LogArchived, "<5339 %s" + std::string(300, '.') + ">");
        world->product.write("NewData.ZAL", TransferFile(2));
        withDialog([&](TransferDialog* d) {
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5344>"));
            QListWidget* errors = d->list(TransferDialog::kErrorList);
            QCOMPARE(errors->count(), 2);  // no archive yet
            const int width = d->width();
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5344>"));
            QCOMPARE(d->itemText(TransferDialog::kNote), QStringLiteral("<5345>"));
            // The long path never stood on the status line: the dialog kept its width.
            QCOMPARE(d->width(), width);
            QCOMPARE(errors->count(), 3);
            const QString moved = errors->item(2)->text();
            QVERIFY2(moved.startsWith(QStringLiteral("<5339 ")) &&
                         moved.contains(QString::fromStdString(world->product.path())),
                     qPrintable(moved));
            QCOMPARE(errors->currentRow(), 2);
            QVERIFY(errors->item(1)->text().contains(QStringLiteral("<5338 3|")));
        });
    }

    // The bar goes from nothing to the end of the file, shown at the display's rate with the
    // lines of the total while the run goes on, and with the time it took at its end.
    void theProgressBarGoesToTheEnd() {
        world->product.write("NewData.ZAL", TransferFile(10));  // 11 lines
        withDialog([&](TransferDialog* d) {
            QProgressBar* bar = d->progressBar(TransferDialog::kProgress);
            QCOMPARE(bar->value(), 0);
            QCOMPARE(d->itemText(TransferDialog::kFigures), QString());
            bool looked = false;
            AtLine(d, 4, [&, d, bar] {
                // The worker waits after line 4: the display's next turn shows 4 of 11.
                QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 4 * TransferDialog::kProgressSteps / 11,
                                          60000);
                QCOMPARE(bar->maximum(), TransferDialog::kProgressSteps);
                QVERIFY2(d->itemText(TransferDialog::kFigures).startsWith(u"<5585 4|11|"),
                         qPrintable(d->itemText(TransferDialog::kFigures)));
                looked = true;
            });
            ClickButton(d, ctlid::Transfer);
            QVERIFY(looked);
            QCOMPARE(bar->value(), bar->maximum());
            QVERIFY2(d->itemText(TransferDialog::kFigures).startsWith(u"<5586 11|"),
                     qPrintable(d->itemText(TransferDialog::kFigures)));
            // A run that cannot read its file has no bar to fill.
            QVERIFY(QFile::remove(QString::fromStdString(world->transferPath())));
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(bar->value(), 0);
            QCOMPARE(d->itemText(TransferDialog::kFigures), QString());
        });
    }

    // After a run the log's path is at hand, read-only, and Open log hands it to the desktop's
    // viewer; a viewer that cannot be started is said. A run that made no log shows none.
    void theLogIsAtHandAfterARun() {
        std::vector<QUrl> opened;
        bool viewerStarts = true;
        world->state.openUrl = [&](const QUrl& url) {
            opened.push_back(url);
            return viewerStarts;
        };
        world->product.write("NewData.ZAL", TransferFile(1));
        const QString log = QString::fromStdString(world->product.file("NewData.LOG"));
        withDialog([&](TransferDialog* d) {
            QCOMPARE(d->itemText(TransferDialog::kLogPath), QString());
            QVERIFY(!d->item(TransferDialog::kOpenLog)->isEnabled());
            QCOMPARE(d->itemText(TransferDialog::kLogNote), QString());
            QCOMPARE(d->itemText(2113), QStringLiteral("<5581>"));
            QCOMPARE(d->itemText(TransferDialog::kOpenLog), QStringLiteral("<5580>"));
            AtLine(d, 1, [d] {
                // During the run the log is the run's.
                QVERIFY(!d->item(TransferDialog::kOpenLog)->isEnabled());
                QCOMPARE(d->itemText(TransferDialog::kLogPath), QString());
            });
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(d->itemText(TransferDialog::kLogPath), log);
            QVERIFY(d->edit(TransferDialog::kLogPath)->isReadOnly());
            QCOMPARE(d->itemText(TransferDialog::kLogNote), QStringLiteral("<5582>"));
            QVERIFY(d->item(TransferDialog::kOpenLog)->isEnabled());
            ClickButton(d, TransferDialog::kOpenLog);
            QCOMPARE(opened.size(), size_t(1));
            QCOMPARE(opened[0], QUrl::fromLocalFile(log));
            QVERIFY(MessageBox::history().empty());

            viewerStarts = false;
            ClickButton(d, TransferDialog::kOpenLog);
            QCOMPARE(opened.size(), size_t(2));
            QCOMPARE(MessageBox::history().size(), size_t(1));
            QCOMPARE(UiTestWorld::lastBox().text, QStringLiteral("<5588 %1>").arg(log));
            QCOMPARE(UiTestWorld::lastBox().icon, MessageBox::Icon::Stop);

            // A run that could not open its file wrote no log of its own.
            QVERIFY(QFile::remove(QString::fromStdString(world->transferPath())));
            ClickButton(d, ctlid::Transfer);
            QCOMPARE(d->itemText(TransferDialog::kLogPath), QString());
            QVERIFY(!d->item(TransferDialog::kOpenLog)->isEnabled());
            QCOMPARE(d->itemText(TransferDialog::kLogNote), QString());
        });
        world->state.openUrl = nullptr;
    }

    // A line that is held inside (as one that waits for the database's lock is) shows the
    // waiting note once it has taken longer than the slow-line time; the line after it shows
    // the run's own note again.
    void aLineThatWaitsSaysSoOnTheNoteLine() {
        world->product.write("NewData.ZAL", TransferFile(5));
        world->state.transferRun.observer = &g_gateObserver;
        withDialog([&](TransferDialog* d) {
            bool waited = false;
            QString noteAfterTheLine;
            RunGate::reset(
                3,
                [&, d] {
                    QTRY_COMPARE_WITH_TIMEOUT(d->itemText(TransferDialog::kNote),
                                              QStringLiteral("<5583>"), 60000);
                    waited = true;
                    RunGate::release();
                },
                3);
            AtLine(d, 4, [&, d] { noteAfterTheLine = d->itemText(TransferDialog::kNote); });
            ClickButton(d, ctlid::Transfer);
            RunGate::release();  // whatever happened above
            QVERIFY(waited);
            QCOMPARE(noteAfterTheLine, QString());
            QCOMPARE(d->itemText(TransferDialog::kNote), QStringLiteral("<5345>"));
            QCOMPARE(d->itemText(TransferDialog::kStatus), QStringLiteral("<5344>"));
        });
        world->state.transferRun.observer = nullptr;
    }

    void theListKeeps128OlderEntries() {
        TransferDialog dialog(world->state, world->window.get());
        for (int i = 0; i < 300; ++i) {
            dialog.addListEntry(QString::number(i));
        }
        QListWidget* list = dialog.list(TransferDialog::kErrorList);
        QCOMPARE(list->count(), 129);
        QCOMPARE(list->item(0)->text(), QStringLiteral("171"));
        QCOMPARE(list->currentItem()->text(), QStringLiteral("299"));
    }
};

QTEST_MAIN(TransferDialogTest)
#include "transfer_dialog_test.moc"
