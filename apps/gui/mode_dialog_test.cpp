// The Mode dialog: the checked option from the setting, and what OK and Cancel do to the setting
// and to the poll timer.
#include <QRadioButton>

#include "apps/gui/mode_dialog.h"
#include "apps/gui/ui_test_support.h"

// Drives the real dialog with simulated clicks and keys, then checks three results: the dialog's
// return value, the text of ZAL.INI and the main window's timer id, where 0 stands for no timer.
class ModeDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;

    // Picks an option, presses a button and returns the dialog's result. The clicks are registered
    // before run(), because run() does not return until the dialog has ended.
    int choose(std::uint16_t option, std::uint16_t button) {
        ModeDialog dialog(world->state, world->window.get());
        WhenModal<ModeDialog>([=](ModeDialog* d) {
            // Clicked near the corner, because a radio button reacts only on its indicator and
            // text, which need not reach the middle of a wide item.
            QTest::mouseClick(d->item(option), Qt::LeftButton, {}, QPoint(4, 4));
            ClickButton(d, button);
        });
        return dialog.run();
    }

    std::string zalIni() const { return world->windir.read("ZAL.INI"); }

  private slots:
    // Qt Test calls this before each test function, so no setting or timer carries over from one
    // to the next.
    void init() { world = std::make_unique<UiTestWorld>(); }
    void cleanup() { world.reset(); }

    void theSettingChoosesTheCheckedOption() {
        // Only Mode=2 checks Automatic; an unknown number such as 7 and a missing key both check
        // Manual.
        struct Case {
            const char* ini;
            bool automatic;
        } cases[] = {{"[ZAL]\nMode=2\n", true},
                     {"[ZAL]\nMode=1\n", false},
                     {"[ZAL]\nMode=7\n", false},
                     {"[ZAL]\n", false}};
        for (const Case& c : cases) {
            world->windir.write("ZAL.INI", c.ini);
            ModeDialog dialog(world->state, world->window.get());
            WhenModal<ModeDialog>([&](ModeDialog* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("<5280>"));
                QCOMPARE(d->itemText(ModeDialog::kManual), QStringLiteral("<5268>"));
                QCOMPARE(d->itemText(ModeDialog::kAutomatic), QStringLiteral("<5269>"));
                QCOMPARE(d->itemText(ctlid::Help), QStringLiteral("<5266>"));
                QCOMPARE(d->radio(ModeDialog::kAutomatic)->isChecked(), c.automatic);
                QCOMPARE(d->radio(ModeDialog::kManual)->isChecked(), !c.automatic);
                QCOMPARE(d->defaultButtonId(), ctlid::Ok);
                // Escape presses Cancel: another choice is not kept.
                QTest::keyClick(
                    d->radio(c.automatic ? ModeDialog::kManual : ModeDialog::kAutomatic),
                    Qt::Key_Space);
                QTest::keyClick(d, Qt::Key_Escape);
            });
            QCOMPARE(dialog.run(), 0);
            // The whole file is compared, so Cancel must not even tidy up a Mode=7 or add the
            // missing key.
            QCOMPARE(zalIni(), std::string(c.ini));
        }
    }

    void automaticStartsThePollAndManualStopsIt() {
        QCOMPARE(choose(ModeDialog::kAutomatic, ctlid::Ok), 1);
        QVERIFY(zalIni().find("Mode=2") != std::string::npos);
        const int first = world->window->pollTimer();
        QVERIFY(first != 0);
        // Again with Automatic: the timer is replaced, so its interval starts anew.
        QCOMPARE(choose(ModeDialog::kAutomatic, ctlid::Ok), 1);
        QVERIFY(world->window->pollTimer() != 0);

        // Manual comes last because it needs a running timer to show that OK stops it.
        QCOMPARE(choose(ModeDialog::kManual, ctlid::Ok), 1);
        QVERIFY(zalIni().find("Mode=1") != std::string::npos);
        QCOMPARE(world->window->pollTimer(), 0);
    }

    void cancelChangesNothing() {
        QCOMPARE(choose(ModeDialog::kAutomatic, ctlid::Cancel), 0);
        // Mode=1 is what the new world starts with, so finding it here shows that the clicked
        // Automatic was not written.
        QVERIFY(zalIni().find("Mode=1") != std::string::npos);
        QCOMPARE(world->window->pollTimer(), 0);
    }

    void noTimerMinimisesTheMainWindow() {
        // Forces the branch in which startPollTimer() returns 0 after the mode has been stored.
        MainWindow::setTimerFailsForTesting(true);
        QCOMPARE(choose(ModeDialog::kAutomatic, ctlid::Ok), 1);
        QCOMPARE(world->window->pollTimer(), 0);
        QVERIFY(world->window->isMinimized());
    }
};

// Supplies main() with an application object; the .moc include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(ModeDialogTest)
#include "mode_dialog_test.moc"
