// The About dialog: its lines with the version and the build year.
#include "apps/gui/about_dialog.h"
#include "apps/gui/ui_test_support.h"
#include "engine/version.h"

// Each test function gets its own UiTestWorld, made in init() and released in cleanup(), so no
// state passes from one test to the next.
class AboutDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;

  private slots:
    void init() { world = std::make_unique<UiTestWorld>(); }
    void cleanup() { world.reset(); }

    void theLinesCarryVersionAndYear() {
        AboutDialog dialog(world->state, world->window.get());
        // The checks are handed over before run(), because run() returns only when the dialog has
        // ended. Return at the end presses OK, which gives the 1 expected below.
        WhenModal<AboutDialog>([](AboutDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("<5248>"));
            QCOMPARE(d->itemText(2092), QStringLiteral("<5249>"));
            QCOMPARE(d->itemText(2093),
                     QStringLiteral("<5250 %1>").arg(QLatin1String(kZalVersion)));
            QCOMPARE(d->itemText(2094), QStringLiteral("<5251 %1>").arg(QLatin1String(kZalYear)));
            // The year varies with the build, so only its length is fixed.
            QCOMPARE(QString::fromLatin1(kZalYear).size(), 4);
            QCOMPARE(d->itemText(ctlid::Ok), QStringLiteral("<16>"));
            QTest::keyClick(d, Qt::Key_Return);
        });
        QCOMPARE(dialog.run(), 1);
    }
};

QTEST_MAIN(AboutDialogTest)
#include "about_dialog_test.moc"
