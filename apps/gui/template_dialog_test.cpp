// The dialogs built from their templates: every control at its converted position, with its
// kind and style; the default button; Enter, Escape and Close.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "apps/gui/program_icons.h"
#include "apps/gui/tab_stop_delegate.h"
#include "apps/gui/template_dialog.h"
#include "apps/gui/ui_state.h"
#include "database/database.h"
#include "testing/null_cvsdb_library.h"
#include "text/language.h"

namespace {

// A dialog procedure that records the commands it receives and ends on 2022.
class RecordingDialog : public TemplateDialog {
  public:
    RecordingDialog(const char* name, UiState& state) : TemplateDialog(name, state, nullptr) {}
    // Every command in order of arrival, repeats included. The tests compare the whole list, so an
    // extra command fails them as surely as a missing one.
    QList<std::uint16_t> commands;
    // Left empty so that the tests see the controls just as the template built them.
    void initialise() override {}
    bool command(std::uint16_t id) override {
        commands.push_back(id);
        // Only Cancel ends the dialog; after any other command it stays open, so a test can go on
        // sending keys. The 7 comes back through endResult(), which shows that the dialog ended
        // here.
        if (id == ctlid::Cancel) {
            endDialog(7);
        }
        return true;
    }
    using TemplateDialog::endDialog;
};

}  // namespace

class TemplateDialogTest : public QObject {
    Q_OBJECT

    NullCvsdbLibrary library;
    // The declaration order matters: the database is built on the library, and the state on the
    // language and the database. One set serves all the tests, while each test makes its own
    // dialogs.
    Database database{library};
    CurrentLanguage language;
    UiState state{language, database};

  private slots:
    void everyControlIsBuiltFromItsTemplate() {
        for (const DialogTemplate* t : DialogTemplate_All()) {
            RecordingDialog dialog(t->name, state);
            const QSize base = dialog.baseUnits();
            QVERIFY(base.width() > 0 && base.height() > 0);
            QCOMPARE(dialog.size(), QSize(t->cx * base.width() / 4, t->cy * base.height() / 8));
            QCOMPARE(dialog.windowTitle(), QString::fromLatin1(t->caption));
            for (const ControlTemplate& c : t->controls) {
                QWidget* w = dialog.item(c.id);
                QVERIFY2(w, qPrintable(QStringLiteral("%1 %2").arg(t->name).arg(c.id)));
                QCOMPARE(w->parentWidget(), &dialog);
                const QRect expected(c.x * base.width() / 4, c.y * base.height() / 8,
                                     c.cx * base.width() / 4, c.cy * base.height() / 8);
                if (c.kind == ControlKind::Icon) {
                    QCOMPARE(w->pos(), expected.topLeft());
                } else {
                    QCOMPARE(w->geometry(), expected);
                }
                QCOMPARE(w->isEnabled(), !(c.style & ctl::Disabled));
                switch (c.kind) {
                    case ControlKind::Static:
                        QVERIFY(qobject_cast<QLabel*>(w));
                        QCOMPARE(dialog.label(c.id)->textFormat(), Qt::PlainText);
                        break;
                    case ControlKind::Edit:
                        QVERIFY(dialog.edit(c.id));
                        QCOMPARE(dialog.edit(c.id)->echoMode() == QLineEdit::Password,
                                 bool(c.style & ctl::Password));
                        QCOMPARE(dialog.edit(c.id)->isReadOnly(), bool(c.style & ctl::ReadOnly));
                        break;
                    case ControlKind::ListBox:
                        QVERIFY(dialog.list(c.id));
                        break;
                    case ControlKind::PushButton:
                    case ControlKind::DefPushButton:
                        QVERIFY(dialog.button(c.id));
                        QCOMPARE(dialog.button(c.id)->isDefault(),
                                 c.kind == ControlKind::DefPushButton);
                        break;
                    case ControlKind::RadioButton:
                        QVERIFY(dialog.radio(c.id));
                        break;
                    case ControlKind::Icon:
                        QVERIFY(!dialog.label(c.id)->pixmap().isNull());
                        break;
                    case ControlKind::Progress:
                        // Empty, and out of the tab order: it shows, it takes no input.
                        QVERIFY(dialog.progressBar(c.id));
                        QCOMPARE(dialog.progressBar(c.id)->value(), 0);
                        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
                        break;
                }
            }
        }
    }

    void theProgramIconComesInEverySize() {
        const QIcon icon = Program_Icon(kIconMain);
        for (const int size : {16, 24, 32, 48, 256}) {
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                     qPrintable(QString::number(size)));
            // The pixel checked below is halfway across and nine tenths down: (8, 14) at size 16,
            // (128, 230) at size 256.
            const QImage image = icon.pixmap(QSize(size, size)).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Drawn from the SVG: its blue ground is in the middle.
            QVERIFY(image.pixelColor(size / 2, size * 9 / 10).blue() > 100);
        }
        QVERIFY(!Program_Icon(kIconExit).isNull());
        QVERIFY(Program_Icon(9999).isNull());
    }

    // Escape and Close press the escape command's button, as a click does, and only while it is
    // enabled; the command may change while the dialog is open.
    void escapeAndClosePressTheEscapeCommand() {
        struct Case {
            std::uint16_t command;
            bool enabled;
            QList<std::uint16_t> expected;
        } cases[] = {
            {ctlid::Cancel, true, {ctlid::Cancel, ctlid::Cancel}},
            {ctlid::Ok, true, {ctlid::Ok, ctlid::Ok}},
            {ctlid::Cancel, false, {}},
            {0, true, {}},
            {ctlid::Help, true, {}},  // no such button in the dialog
        };
        for (const Case& c : cases) {
            RecordingDialog dialog("dlgExit", state);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.setEscapeCommand(c.command);
            QCOMPARE(dialog.escapeCommand(), c.command);
            if (QWidget* target = dialog.item(c.command)) {
                target->setEnabled(c.enabled);
            }
            QTest::keyClick(&dialog, Qt::Key_Escape);
            dialog.show();  // again, where the command ended it
            dialog.close();
            QCOMPARE(dialog.commands, c.expected);
        }
    }

    void templatesAreFoundWithoutRegardToCase() {
        QVERIFY(DialogTemplate_Find("DLGLOGIN"));
        QCOMPARE(DialogTemplate_Find("dlgTransfer")->controls.size(), size_t(19));
        QVERIFY(!DialogTemplate_Find("dlgMissing"));
    }

    void enterPressesTheDefaultButtonEscapeAndCloseDoNothing() {
        RecordingDialog dialog("dlgExit", state);
        dialog.show();
        // The key and focus checks need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        dialog.close();
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.commands.isEmpty());

        // Cancel becomes the default because RecordingDialog ends on it, so a single Return shows
        // both the press and the end.
        dialog.setDefaultButton(ctlid::Cancel);
        QCOMPARE(dialog.defaultButtonId(), ctlid::Cancel);
        dialog.item(2101)->setFocus();
        QTest::keyClick(&dialog, Qt::Key_Return);
        QCOMPARE(dialog.commands, QList<std::uint16_t>{ctlid::Cancel});
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.endResult(), 7);
    }

    void aDisabledDefaultButtonIsNotPressed() {
        RecordingDialog dialog("dlgLogin", state);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.item(2032)->setFocus();
        QTest::keyClick(dialog.item(2032), Qt::Key_Return);
        // No default was set here, so Ok comes from the template itself. Ok does not end the
        // dialog, which leaves it open for the second Return.
        QCOMPARE(dialog.commands, QList<std::uint16_t>{ctlid::Ok});
        dialog.enableItem(ctlid::Ok, false);
        QTest::keyClick(dialog.item(2032), Qt::Key_Return);
        // Still the one entry from the first Return: the disabled button added nothing.
        QCOMPARE(dialog.commands, QList<std::uint16_t>{ctlid::Ok});
    }

    void sortedListsInsertWithoutRegardToCaseAndSelectByPrefix() {
        RecordingDialog dialog("dlgLanguage", state);
        // "Alpha" and "alpha" are equal when case is ignored, so they show that the later of two
        // equals goes after the earlier.
        for (const char* name : {"gamma", "Alpha", "beta", "alpha"}) {
            dialog.addListString(2052, QString::fromLatin1(name));
        }
        QStringList lines;
        for (int i = 0; i < dialog.list(2052)->count(); ++i) {
            lines << dialog.list(2052)->item(i)->text();
        }
        QCOMPARE(lines, (QStringList{"Alpha", "alpha", "beta", "gamma"}));
        // "BE" matches "beta" in row 2; the row is returned and also becomes the current one.
        QCOMPARE(dialog.selectListString(2052, QStringLiteral("BE")), 2);
        QCOMPARE(dialog.list(2052)->currentRow(), 2);
        // Without a match the result is -1 and the earlier selection stays.
        QCOMPARE(dialog.selectListString(2052, QStringLiteral("delta")), -1);
        QCOMPARE(dialog.list(2052)->currentRow(), 2);

        // The transfer list is not sorted: lines stay in the order added.
        RecordingDialog transfer("dlgTransfer", state);
        transfer.addListString(2077, QStringLiteral("b"));
        transfer.addListString(2077, QStringLiteral("a"));
        QCOMPARE(transfer.list(2077)->item(0)->text(), QStringLiteral("b"));
    }

    void postedCommandsRunAfterTheCurrentOne() {
        RecordingDialog dialog("dlgExit", state);
        dialog.postCommand(ctlid::Ok);
        // Posting only queues the command; it arrives once events are processed.
        QVERIFY(dialog.commands.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(dialog.commands, QList<std::uint16_t>{ctlid::Ok});
    }

    void tabStopsLineUpAndContinuePastTheLast() {
        // A position on a stop moves on to the next one, so 40 gives 100. Past the last stop the
        // distance between the last two repeats, here 100 - 40 = 60: the stops go on at 160 and
        // 220, so 170 gives 220.
        TabStopDelegate delegate({40, 100}, 32, nullptr);
        struct Case {
            int x, next;
        } cases[] = {{0, 40}, {39, 40}, {40, 100}, {99, 100}, {100, 160}, {170, 220}};
        for (const Case& c : cases) {
            QCOMPARE(delegate.nextStop(c.x), c.next);
        }
        // With no stops given, they fall at multiples of the second argument: 32, 64 and so on.
        TabStopDelegate defaults({}, 32, nullptr);
        QCOMPARE(defaults.nextStop(0), 32);
        QCOMPARE(defaults.nextStop(33), 64);
    }
};

// Supplies a main() that creates the application object widgets need and runs the private slots.
// The class is declared in this .cpp, so its moc output has to be included below.
QTEST_MAIN(TemplateDialogTest)
#include "template_dialog_test.moc"
