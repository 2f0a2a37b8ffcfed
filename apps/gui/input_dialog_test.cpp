// The Input dialog: the *.ZAL files of the product directory, the preselected line, and what OK
// writes.
#include <sys/stat.h>
#include <filesystem>

#include <QLineEdit>
#include <QListWidget>

#include "apps/gui/input_dialog.h"
#include "apps/gui/ui_test_support.h"

// Each test hands its checks to WhenModal before calling run(), because run() returns only once
// the dialog has ended. The checks therefore finish by pressing a button or key that closes the
// dialog, and the result of run() is compared afterwards.
class InputDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;

    // Reads the rows from top to bottom, so a comparison with the result checks the order as well
    // as the names.
    QStringList lines(InputDialog* d) {
        QStringList result;
        for (int i = 0; i < d->list(InputDialog::kList)->count(); ++i) {
            result << d->list(InputDialog::kList)->item(i)->text();
        }
        return result;
    }

  private slots:
    // Qt Test calls init() before each test function and cleanup() after it, so files and settings
    // written by one test do not reach the next.
    void init() { world = std::make_unique<UiTestWorld>(); }
    void cleanup() { world.reset(); }

    void onlyReadWriteTransferFilesAreListed() {
        world->product.write("b.ZAL", "");
        world->product.write("A.zal", "");
        world->product.write("NewData.ZAL", "");
        world->product.write("other.txt", "");
        world->product.write(".hidden.ZAL", "");
        const std::string readOnly = world->product.write("ro.ZAL", "");
        // The mode is changed after the file is written, since 0444 takes the write permission
        // from its owner too.
        chmod(readOnly.c_str(), 0444);
        QDir(QString::fromStdString(world->product.path())).mkdir(QStringLiteral("dir.ZAL"));
        InputDialog dialog(world->state, world->window.get());
        WhenModal<InputDialog>([&](InputDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("<5282>"));
            QCOMPARE(d->itemText(2061), QStringLiteral("<5300>"));
            QCOMPARE(d->itemText(2062), QStringLiteral("<5299>"));
            // By now the field holds the listed directory without a closing slash, no longer the
            // file pattern that initialise() puts there first.
            QCOMPARE(d->itemText(InputDialog::kDirectory),
                     QString::fromStdString(world->product.path()));
            // Root may write to a file whatever its mode bits say, so ro.ZAL is listed when the
            // test runs as root. The order ignores case: by plain byte values NewData.ZAL would
            // come before b.ZAL.
            const QStringList expected =
                getuid() == 0 ? QStringList{"A.zal", "b.ZAL", "NewData.ZAL", "ro.ZAL"}
                              : QStringList{"A.zal", "b.ZAL", "NewData.ZAL"};
            QCOMPARE(lines(d), expected);
            // This is row 2, so the selection must come from the stored Input setting; the
            // fallback would have chosen row 0.
            QCOMPARE(d->list(InputDialog::kList)->currentItem()->text(),
                     QStringLiteral("NewData.ZAL"));
            QVERIFY(d->item(ctlid::Ok)->isEnabled());
            ClickButton(d, ctlid::Cancel);
        });
        QCOMPARE(dialog.run(), 0);
    }

    void aNameTooLongForTheListHasItsFullNameAsTooltip() {
        // 60 letters and the 4 characters of the extension make a name of 64 characters, wider
        // than a line of the list.
        const QString longName = QString(60, QLatin1Char('x')) + QStringLiteral(".ZAL");
        world->product.write("NewData.ZAL", "");
        world->product.write(longName.toStdString(), "");
        InputDialog dialog(world->state, world->window.get());
        WhenModal<InputDialog>([&](InputDialog* d) {
            QListWidget* files = d->list(InputDialog::kList);
            QCOMPARE(files->count(), 2);
            for (int row = 0; row < files->count(); ++row) {
                const QString name = files->item(row)->text();
                // A name that fits has an empty tooltip, so the short name checks that only
                // shortened lines get one.
                QCOMPARE(files->item(row)->toolTip(), name == longName ? longName : QString());
            }
            ClickButton(d, ctlid::Cancel);
        });
        QCOMPARE(dialog.run(), 0);
    }

    void okWritesOnlyTheChosenName() {
        world->product.write("b.ZAL", "");
        world->product.write("c.ZAL", "");
        InputDialog dialog(world->state, world->window.get());
        WhenModal<InputDialog>([&](InputDialog* d) {
            // The setting's file is absent: the first line is selected.
            QCOMPARE(d->list(InputDialog::kList)->currentRow(), 0);
            // Row 1 is neither the preselected line nor the stored name, so c.ZAL in the settings
            // can only come from this choice.
            d->list(InputDialog::kList)->setCurrentRow(1);
            ClickButton(d, ctlid::Ok);
        });
        QCOMPARE(dialog.run(), 1);
        // The command for OK stores the name before it ends the dialog, so the file can be read as
        // soon as run() has returned.
        QVERIFY(world->windir.read("ZAL.INI").find("Input=c.ZAL\n") != std::string::npos);
    }

    // A path too long for the field shows its end, after "…".
    void aLongDirectoryShowsItsEnd() {
        const QFontMetrics metrics(QApplication::font());
        // The path has 5 + 200 + 17 = 222 characters, and its two ends differ, so the result tells
        // which end was kept.
        const QString deep = QStringLiteral("/srv/") + QString(200, QLatin1Char('d')) +
                             QStringLiteral("/corvane/transfer");
        // The third case gives the path exactly its own width: ShownPath compares with <=, so a
        // path that just fits stays whole.
        const struct {
            QString path;
            int width;
            bool whole;
        } cases[] = {
            {QStringLiteral("/srv/corvane"), 1000, true},
            {deep, 150, false},
            {deep, metrics.horizontalAdvance(deep), true},
        };
        for (const auto& c : cases) {
            const QString shown = InputDialog::ShownPath(c.path, metrics, c.width);
            if (c.whole) {
                QCOMPARE(shown, c.path);
                continue;
            }
            QVERIFY(shown.startsWith(QChar(0x2026)));
            QVERIFY(shown.endsWith(QStringLiteral("/transfer")));
            // The width includes the ellipsis, which must not push the text over the limit.
            QVERIFY(metrics.horizontalAdvance(shown) <= c.width);
        }

        // In the dialog: the field shows the end, the whole path is its tooltip and description.
        std::string folder = world->product.path() + "/" + std::string(120, 'p');
        std::filesystem::create_directories(folder);
        // The product directory is the folder part of the Router.Exe entry, so this entry makes
        // the long folder the listed directory. It must be written before run(), which reads the
        // setting while the dialog is set up.
        world->windir.write("CORVN.INI", "[Corvane-S v8]\nRouter.Exe=" + folder + "/Router.Exe\n");
        InputDialog dialog(world->state, world->window.get());
        WhenModal<InputDialog>([&](InputDialog* d) {
            const QString whole = QString::fromStdString(folder);
            QCOMPARE(d->directory(), whole);
            QLineEdit* field = d->edit(InputDialog::kDirectory);
            QVERIFY(field->text().startsWith(QChar(0x2026)));
            QVERIFY(field->text().endsWith(QStringLiteral("pppp")));
            // The frame's inner width is the outer bound here; showDirectory() also takes off the
            // text margins and 3 pixels on each side, so the text must be strictly narrower.
            QVERIFY(field->fontMetrics().horizontalAdvance(field->text()) <
                    field->contentsRect().width());
            QCOMPARE(field->toolTip(), whole);
            QCOMPARE(field->accessibleDescription(), whole);
            ClickButton(d, ctlid::Cancel);
        });
        QCOMPARE(dialog.run(), 0);
    }

    void noTransferFileDisablesOk() {
        InputDialog dialog(world->state, world->window.get());
        WhenModal<InputDialog>([&](InputDialog* d) {
            // The new world holds no transfer file, so initialise() disables OK and returns before
            // it looks at the stored name.
            QCOMPARE(d->list(InputDialog::kList)->count(), 0);
            QVERIFY(!d->item(ctlid::Ok)->isEnabled());
            // Return must not get past the disabled OK button, or the dialog would end without a
            // chosen file.
            QTest::keyClick(d, Qt::Key_Return);
            QVERIFY(d->isVisible());
            // Escape presses Cancel, which is never disabled.
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QCOMPARE(dialog.run(), 0);
        // The stored name survives although no such file exists: only OK writes the setting.
        QVERIFY(world->windir.read("ZAL.INI").find("Input=NewData.ZAL") != std::string::npos);
    }
};

// The macro supplies main() with a QApplication, which widgets and fonts need. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(InputDialogTest)
#include "input_dialog_test.moc"
