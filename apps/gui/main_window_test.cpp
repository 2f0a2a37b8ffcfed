// The main window: its look, the commands, Close, help, dialog centring and the automatic-mode
// poll with its whole cycle.
#include <fcntl.h>

#include <chrono>
#include <filesystem>

#include <QMenuBar>
#include <QStatusBar>

#include "apps/gui/center_dialog.h"
#include "apps/gui/eliding_status_bar.h"
#include "apps/gui/exit_dialog.h"
#include "apps/gui/help_viewer.h"
#include "apps/gui/transfer_dialog.h"
#include "apps/gui/ui_test_support.h"
#include "database/database_tables.h"
#include "testing/file_holder_process.h"

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;

    // Runs `id` and ends the dialog it opens with `button`; returns the dialog's template name.
    QString runCommand(std::uint16_t id, std::uint16_t button) {
        // Stays empty when no dialog opens, so a caller that compares the name fails.
        QString opened;
        // Has to be set up before command(), which returns only after the dialog has ended.
        WhenModal<TemplateDialog>([&](TemplateDialog* d) {
            opened = d->objectName();
            QCOMPARE(d->parentWidget(), static_cast<QWidget*>(world->window.get()));
            QVERIFY(d->isModal());
            // A dialog without the wanted button is ended with OK, so one call works for every
            // dialog, whether or not it has a Cancel.
            ClickButton(d, d->item(button) ? button : ctlid::Ok);
        });
        world->window->command(id);
        return opened;
    }

    // The backup appears when a transfer has dealt with NewData.ZAL; while it is missing, the poll
    // has left the file alone.
    QString backupPath() const {
        return QString::fromStdString(world->product.file("NewData.BAK"));
    }

  private slots:
    // The argument is the mode setting: with 2 the Mode dialog opens with Automatic checked.
    void init() { world = std::make_unique<UiTestWorld>(2); }
    void cleanup() { world.reset(); }

    void theWindowBeforeTheLanguageIsLoaded() {
        MainWindow* w = world->window.get();
        QCOMPARE(w->windowTitle(), QStringLiteral("ZAL"));
        QCOMPARE(w->objectName(), QStringLiteral("ZAL_CLASS_Main"));
        QCOMPARE(w->pos(), QPoint(50, 50));
        QCOMPARE(w->size(), QSize(550, 400));
        QVERIFY(!w->windowIcon().isNull());
        // The client area is filled with the palette's base colour, whatever the theme.
        QVERIFY(w->centralWidget()->autoFillBackground());
        QCOMPARE(w->centralWidget()->backgroundRole(), QPalette::Base);
        QVERIFY(w->commandAction(cmd::Exit));
        QCOMPARE(w->commandAction(cmd::Exit)->text(), QStringLiteral("E&xit"));
        QCOMPARE(w->menuBar()->actions().size(), 1);
        QCOMPARE(w->pollTimer(), 0);
    }

    // The status bar shows only while it has a message; one wider than the window is cut in the
    // middle, with the whole message as its tooltip.
    void theStatusMessageIsElidedWithATooltip() {
        MainWindow* w = world->window.get();
        auto* bar = qobject_cast<ElidingStatusBar*>(w->statusBar());
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());
        bar->show();
        const QString shortText = QStringLiteral("Held back.");
        const QString longText =
            QStringLiteral("Begin ") + QString(300, QLatin1Char('x')) + QStringLiteral(" end.");
        const struct {
            QString message;
            bool elided;
        } cases[] = {{shortText, false}, {longText, true}, {shortText, false}};
        for (const auto& c : cases) {
            bar->showMessage(c.message);
            QCOMPARE(w->statusText(), c.message);
            QCOMPARE(bar->accessibleDescription(), c.message);
            const QString shown = bar->shownMessage();
            if (c.elided) {
                QVERIFY(shown.startsWith(QStringLiteral("Begin ")));
                QVERIFY(shown.endsWith(QStringLiteral(" end.")));
                QVERIFY(shown.contains(QChar(0x2026)));
                QVERIFY(bar->fontMetrics().horizontalAdvance(shown) < bar->width());
                QCOMPARE(bar->toolTip(), c.message);
            } else {
                QCOMPARE(shown, c.message);
                QVERIFY(bar->toolTip().isEmpty());
            }
        }
    }

    // A menu whose popup has no items is refused with false, and the menu in place stays: Exit can
    // still be found afterwards.
    void anEmptyMenuCannotBeSet() {
        Menu empty;
        empty.items.push_back({MenuItem::Kind::Popup, 0, "&File", {}});
        QVERIFY(!world->window->setLanguageMenu(empty));
        QVERIFY(world->window->commandAction(cmd::Exit));
    }

    void everyCommandOpensItsDialog() {
        QCOMPARE(OpenAllTables(world->database), msg::Success);
        struct Case {
            std::uint16_t command;
            const char* dialog;
        } cases[] = {{cmd::Mode, "dlgMode"},     {cmd::Language, "dlgLanguage"},
                     {cmd::Input, "dlgInput"},   {cmd::Transfer, "dlgTransfer"},
                     {cmd::Delete, "dlgDelete"}, {cmd::About, "dlgAbout"},
                     {cmd::Exit, "dlgExit"}};
        // Each command must open its own dialog. All are ended with Cancel where they have it, so
        // the checks below can demand that nothing was quit or minimised.
        for (const Case& c : cases) {
            QCOMPARE(runCommand(c.command, ctlid::Cancel), QString::fromLatin1(c.dialog));
        }
        QCOMPARE(world->window->quitCount(), 0);
        QVERIFY(!world->window->isMinimized());
        (void)CloseAllTables(world->database);
    }

    // ModeDialog minimises the window only when no timer could be started. Here the timer runs, so
    // the minimising comes from the window's own handling of the confirmed command.
    void modeConfirmedWithAutomaticMinimises() {
        runCommand(cmd::Mode, ctlid::Ok);  // the setting is 2: Automatic is checked
        QVERIFY(world->window->isMinimized());
        QVERIFY(world->window->pollTimer() != 0);
    }

    // Close asks the same question as the Exit command. Cancel makes close() return false and
    // counts nothing; each OK raises quitCount by one, first through Close, then through the
    // command.
    void exitAndCloseAskFirst() {
        WhenModal<ExitDialog>([](ExitDialog* d) { ClickButton(d, ctlid::Cancel); });
        QVERIFY(!world->window->close());
        QVERIFY(world->window->isVisible());
        QCOMPARE(world->window->quitCount(), 0);

        WhenModal<ExitDialog>([](ExitDialog* d) { ClickButton(d, ctlid::Ok); });
        world->window->close();
        QCOMPARE(world->window->quitCount(), 1);
        QVERIFY(world->window->isVisible());  // the program's shutdown ends it, not Close

        runCommand(cmd::Exit, ctlid::Ok);
        QCOMPARE(world->window->quitCount(), 2);
    }

    // Numbers that belong to no command are ignored. No handler is set up here because no dialog
    // may open.
    void otherCommandNumbersDoNothing() {
        world->window->command(2009);
        world->window->command(2000);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void helpOpensTheSectionOfItsContextOrStaysQuiet() {
        // The language directory is kept with its closing slash, since file names are appended to
        // it directly.
        const std::string directory = world->languages.path() + "/";
        std::snprintf(world->state.languageDirectory, kSettingRoom, "%s", directory.c_str());
        world->texts.set(msg::HelpFile, "ZAL_TEST.HTM");
        // The help file is not in the language directory yet: ShowHelp returns null instead of
        // opening an empty viewer.
        QCOMPARE(ShowHelp(world->state, world->window.get(), helpctx::Main), nullptr);

        std::filesystem::copy_file(
            std::string(std::getenv("ZAL_BUILD_DIR")) + "/languages/ZAL_TEST.HTM",
            world->languages.file("ZAL_TEST.HTM"));
        // Only the name part of string 5254 counts: the file lies in the language directory.
        world->texts.set(msg::HelpFile, "../elsewhere/ZAL_TEST.HTM");
        HelpViewer* viewer = ShowHelp(world->state, world->window.get(), helpctx::Transfer);
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        // The help context becomes the anchor in the page's address: Transfer is 1005, hence
        // context-1005.
        QCOMPARE(viewer->browser()->source().fragment(), QStringLiteral("context-1005"));
        QVERIFY(viewer->browser()->toPlainText().contains(QStringLiteral("<1005> Transfer")));
        // A QPointer turns null when its object is deleted. The deletion may wait for the event
        // loop, so the check below keeps processing events until it has happened.
        QPointer<HelpViewer> first = viewer;
        world->window->command(cmd::Help);
        QTRY_VERIFY(first.isNull());  // replaced by the new one
    }

    // An anchor with the same name is put right behind each start tag that has an id, with double
    // or single quotes, so that the browser can jump to it. The id itself stays in the tag.
    void helpSectionsGetAnchors() {
        const QString html = HelpBrowser::AddIdAnchors(
            QStringLiteral("<section id=\"context-1003\"><h2>x</h2></section><p id='b'>y</p>"));
        QCOMPARE(html, QStringLiteral("<section id=\"context-1003\"><a name=\"context-1003\"></a>"
                                      "<h2>x</h2></section><p id='b'><a name=\"b\"></a>y</p>"));
    }

    // The position is the owner's corner plus half the difference in size. For the first case x is
    // 50 + (550 - 200) / 2 = 225 and y is 50 + (400 - 100) / 2 = 200. In the third, y is 50 + (400
    // - 500) / 2 = 0, above the owner, and it is not pushed back inside.
    void centringKeepsTheSizeAndMayReachBeyondTheOwner() {
        struct Case {
            QRect owner, dialog;
            QPoint expected;
        } cases[] = {
            {{50, 50, 550, 400}, {0, 0, 200, 100}, {225, 200}},
            {{50, 50, 550, 400}, {0, 0, 201, 101}, {224, 199}},  // halves drop the remainder
            {{50, 50, 550, 400}, {0, 0, 300, 500}, {175, 0}},    // taller: above the owner's top
            {{50, 50, 550, 400}, {0, 0, 601, 403}, {25, 49}},    // -51 / 2 and -3 / 2 towards zero
        };
        for (const Case& c : cases) {
            QCOMPARE(CenterDialog_Position(c.owner, c.dialog), c.expected);
        }
        ExitDialog dialog(world->state, world->window.get());
        CenterDialog(world->state, &dialog);
        const QRect owner = world->window->frameGeometry();
        // Compared in steps of four pixels, because halving and the window frame can shift the
        // real centre slightly.
        QCOMPARE(dialog.frameGeometry().center().x() / 4, owner.center().x() / 4);
    }

    // ---- The poll of automatic mode ----

    void withoutAFileThePollDoesNothing() {
        // A poll that finds no file must leave everything as it was: the window is not minimised,
        // the timer goes on and no message box is asked for.
        QVERIFY(world->window->startPollTimer() != 0);
        world->window->poll();
        QVERIFY(!world->window->isMinimized());
        QVERIFY(world->window->pollTimer() != 0);
        QVERIFY(MessageBox::history().empty());
    }

    void aFreeFileIsTransferredBackedUpAndTheWindowMinimised() {
        world->product.write("NewData.ZAL", "& one comment\r\n");
        // Minimised beforehand, so that the check inside the dialog proves that the poll restored
        // the window.
        world->window->showMinimized();
        world->window->startPollTimer();
        bool sawRun = false;
        // Nothing is clicked here: an automatic run starts by itself and ends its dialog by
        // itself, otherwise poll() would not return.
        WhenModal<TransferDialog>([&](TransferDialog* d) {
            sawRun = true;
            QVERIFY(world->state.automaticRunActive);
            QCOMPARE(world->window->pollTimer(), 0);  // stopped for the run
            QVERIFY(!world->window->isMinimized());   // restored for the run
            QCOMPARE(d->parentWidget(), static_cast<QWidget*>(world->window.get()));
        });
        world->window->poll();
        QVERIFY(sawRun);
        QVERIFY(QFile::exists(backupPath()));
        // After the run the poll puts everything back for the next file: flag cleared, timer
        // started again, window minimised.
        QVERIFY(!world->state.automaticRunActive);
        QVERIFY(world->window->pollTimer() != 0);
        QVERIFY(world->window->isMinimized());
        // The tests' texts show their number and arguments instead of real wording, so the log can
        // be searched for the exact message and its counts.
        QVERIFY(world->product.read("NewData.LOG").find("<5332 1|0>") != std::string::npos);
    }

    void aFileHeldOpenByAnotherProgramIsLeftUntilItIsClosed() {
        world->product.write("NewData.ZAL", "& one comment\r\n");
        {
            // The holder is a separate process because the check concerns files open in other
            // programs. It holds the file until the end of this block; the poll after the block
            // then finds it free.
            FileHolderProcess writer(world->transferPath(), O_WRONLY);
            QVERIFY(writer.holding());
            world->window->poll();
            QVERIFY(!QFile::exists(backupPath()));
            // A poll that takes nothing does not minimise the window either.
            QVERIFY(!world->window->isMinimized());
        }
        world->window->poll();
        QVERIFY(QFile::exists(backupPath()));
    }

    // A file of which the poll cannot tell whether another program holds it (as for a file of
    // another account without CAP_LEASE) is said once in the status bar and taken only after an
    // unchanged interval, by the test's clock.
    void aFileThatCannotBeToldIsTakenAfterItStayedUnchanged() {
        // The clock reads this variable by reference, so time passes only where the test adds to
        // it.
        std::chrono::steady_clock::time_point now;
        world->state.pickupClock = [&now] { return now; };
        // The real check still runs, so a missing file is reported as missing. Any other result is
        // replaced by an unverified one with fixed details, which makes the message below
        // predictable: two unreadable processes, the first with number 1, give <5525 2|1>.
        world->state.pickupCheck = [](const char* path) {
            InputAvailability found = Input_Availability(path);
            if (found.state != InputState::Missing) {
                found.state = InputState::Unverified;
                found.check.lease = LeaseOutcome::NoRight;
                found.check.unreadableProcesses = 2;
                found.check.firstUnreadable = 1;
            }
            return found;
        };
        world->product.write("NewData.ZAL", "& one comment\r\n");
        world->window->poll();
        QVERIFY(!QFile::exists(backupPath()));
        QStatusBar* bar = world->window->statusBar();
        QVERIFY(bar->isVisible());
        // Which checks failed (no lease without the right, two processes out of sight), and
        // the wait: all from the language library.
        QVERIFY(bar->currentMessage().contains(QStringLiteral("|<5521>|<5525 2|1>> <5526 ")));

        // One millisecond short of the interval the file is still left. The next millisecond makes
        // the wait exactly one interval, and that is enough.
        now += std::chrono::milliseconds(world->state.pollIntervalMs - 1);
        world->window->poll();
        QVERIFY(!QFile::exists(backupPath()));

        now += std::chrono::milliseconds(1);
        bool heldToTheStamp = false;
        // The stamp is known while the transfer runs and cleared once it is over. Nothing is
        // clicked, as the automatic run ends the dialog itself.
        WhenModal<TransferDialog>(
            [&](TransferDialog*) { heldToTheStamp = world->state.pickupStamp.known(); });
        world->window->poll();
        QVERIFY(QFile::exists(backupPath()));
        QVERIFY(heldToTheStamp);
        QVERIFY(!world->state.pickupStamp.known());
        QVERIFY(!bar->isVisible());
    }

    // While the poll runs, a file closed in the transfer file's folder is taken at once, not at
    // the next tick (a minute here). The wait is bounded generously: what counts is the outcome.
    void aClosedFileIsTakenWithoutWaitingForTheTimer() {
        world->state.pollIntervalMs = 60000;
        // The poll has to be running before the file is written, since the folder is watched as
        // part of it. The interval of 60 seconds is longer than the 20 seconds allowed below, so
        // the timer cannot be what takes the file.
        QVERIFY(world->window->startPollTimer() != 0);
        world->product.write("NewData.ZAL", "& one comment\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(backupPath()), 20000);
        QTRY_VERIFY(world->window->isMinimized());
        world->window->stopPollTimer();
    }

    // While deleteRestRunning is set, a poll returns without touching the file. The file is not
    // lost: the first poll after the flag is cleared takes it.
    void noPollDuringDeleteRest() {
        world->product.write("NewData.ZAL", "& one comment\r\n");
        world->state.deleteRestRunning = true;
        world->window->poll();
        QVERIFY(!QFile::exists(backupPath()));
        world->state.deleteRestRunning = false;
        world->window->poll();
        QVERIFY(QFile::exists(backupPath()));
    }

    void thePollOpensTheTransferOverAnotherDialog() {
        world->product.write("NewData.ZAL", "& one comment\r\n");
        // The poll is called from inside the Exit dialog's event loop, so the transfer dialog
        // opens and ends on top of it. The Exit dialog must survive this and still accept its
        // Cancel.
        WhenModal<ExitDialog>([&](ExitDialog* d) {
            world->window->poll();
            QVERIFY(QFile::exists(backupPath()));
            QVERIFY(d->isVisible());
            ClickButton(d, ctlid::Cancel);
        });
        world->window->command(cmd::Exit);
        QCOMPARE(world->window->quitCount(), 0);
    }

    // A file that deletes more persons than MaxDeletes allows is left where it is; the status line
    // says so once, and the window is shown. A limit that allows it lets the next poll run it.
    void aFileOverTheDeleteLimitIsHeldAndToldOnce() {
        QCOMPARE(OpenAllTables(world->database), msg::Success);
        world->db.putPerson({.name = "Anna"});
        world->db.putPerson({.name = "Bert"});
        const std::string deletes = "P,D,Anna,,,,,,,,,,\r\nP,D,Bert,,,,,,,,,,\r\n";
        world->product.write("NewData.ZAL", deletes);
        const std::string settings = world->windir.read("ZAL.INI");
        world->windir.write("ZAL.INI", settings + "MaxDeletes=1\n");
        world->window->showMinimized();
        bool opened = false;
        WhenModal<TransferDialog>([&](TransferDialog*) { opened = true; });

        world->window->poll();

        QCOMPARE(world->window->statusText(),
                 QStringLiteral("<5340 2|1|ZAL.INI [ZAL] MaxDeletes>"));
        QVERIFY(world->window->statusBar()->isVisible());
        QVERIFY(!world->window->isMinimized());
        QCOMPARE(world->product.read("NewData.ZAL"), deletes);
        QVERIFY(!QFile::exists(QString::fromStdString(world->product.file("NewData.LOG"))));
        QVERIFY(world->db.person("Anna") != nullptr);

        // The next poll finds the same file: nothing is said again.
        world->window->statusBar()->clearMessage();
        world->window->showMinimized();
        world->window->poll();
        QCOMPARE(world->window->statusText(), QString());
        QVERIFY(world->window->isMinimized());
        QVERIFY(!opened);

        world->windir.write("ZAL.INI", settings + "MaxDeletes=2\n");
        world->window->poll();
        QVERIFY(opened);
        QVERIFY(QFile::exists(backupPath()));
        QCOMPARE(world->db.person("Anna"), nullptr);
        QCOMPARE(world->window->statusText(), QString());
    }

    void noTimerAfterARunMinimisesAndEndsThePoll() {
        world->product.write("NewData.ZAL", "& one comment\r\n");
        world->window->startPollTimer();
        // Set after the first timer has started, so what fails is starting it again after the run.
        // The window must be minimised all the same, and pollTimer() stays 0.
        MainWindow::setTimerFailsForTesting(true);
        world->window->poll();
        QCOMPARE(world->window->pollTimer(), 0);
        QVERIFY(world->window->isMinimized());
    }

    void theTimerDrivesTheWholeCycle() {
        // A short interval that the test injects; the cycle itself is the program's own.
        world->state.pollIntervalMs = 10;
        QVERIFY(world->window->startPollTimer() != 0);
        // About five ticks of 10 ms, all without a file.
        QTest::qWait(50);
        QVERIFY(!world->window->isMinimized());  // nothing to take yet
        world->product.write("NewData.ZAL", "& one comment\r\n");
        // From here the timer or the watch on the folder does the work; the test does not call
        // poll() itself.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(backupPath()), 20000);
        QTRY_VERIFY(world->window->isMinimized());
        QVERIFY(world->window->pollTimer() != 0);
        world->window->stopPollTimer();
    }
};

// QTEST_MAIN runs the private slots as tests. The .moc file is included below because a class with
// Q_OBJECT is defined in this source file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
