// The Exit dialog: its texts, OK and Cancel.
#include "apps/gui/exit_dialog.h"
#include "apps/gui/ui_test_support.h"

// Runs the real dialog modally, once per button, and checks its texts and result. The expected
// texts are message numbers in angle brackets, so the test does not depend on any language.
class ExitDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;

  private slots:
    // Qt Test calls init() and cleanup() around each test function, so each gets a fresh world.
    void init() { world = std::make_unique<UiTestWorld>(); }
    void cleanup() { world.reset(); }

    void okLeavesAndCancelStays() {
        for (const std::uint16_t button : {ctlid::Ok, ctlid::Cancel}) {
            ExitDialog dialog(world->state, world->window.get());
            // Has to be set up before run(), which returns only after the dialog has ended.
            WhenModal<ExitDialog>([button](ExitDialog* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("<5386>"));
                QCOMPARE(d->itemText(2101), QStringLiteral("<5313>"));
                QCOMPARE(d->itemText(ctlid::Ok), QStringLiteral("<16>"));
                QCOMPARE(d->itemText(ctlid::Cancel), QStringLiteral("<17>"));
                QCOMPARE(d->defaultButtonId(), ctlid::Ok);
                ClickButton(d, button);
            });
            QCOMPARE(dialog.run(), button == ctlid::Ok ? 1 : 0);
        }
    }
};

QTEST_MAIN(ExitDialogTest)
#include "exit_dialog_test.moc"
