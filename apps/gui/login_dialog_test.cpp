// The Login dialog: texts, the supervisor rules and every refusal with its field and selection.
#include <QLineEdit>
#include <QPushButton>

#include "apps/gui/login_dialog.h"
#include "apps/gui/ui_test_support.h"

// Drives the Login dialog through its modal loop and checks what the operator sees after each
// entry. A test first hands WhenModal a callback, then calls run(); the callback types, clicks and
// compares while run() is waiting, and run() gives 1 for an accepted login and 0 after Cancel. The
// slots share one UiTestWorld, made anew by init() for each slot, whose database counts the
// password checks. Most texts appear as their number in angle brackets, so a comparison names the
// message it expects.
class LoginDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;

    // Opens the dialog, types the two fields, presses OK once, looks at the result, then cancels.
    int attempt(const QString& user, const QString& password,
                std::function<void(LoginDialog*)> check) {
        LoginDialog dialog(world->state, world->window.get());
        WhenModal<LoginDialog>([&](LoginDialog* d) {
            TypeText(d->edit(LoginDialog::kUserName), user);
            TypeText(d->edit(LoginDialog::kPassword), password);
            ClickButton(d, ctlid::Ok);
            // An accepted login has closed the dialog by now, so check runs for a refusal alone.
            // That is why a test that expects success may pass an empty function, which would
            // throw std::bad_function_call if it were called.
            if (d->isVisible()) {
                check(d);
                // After a refusal the dialog is still in its modal loop; without this click run()
                // would go on waiting.
                ClickButton(d, ctlid::Cancel);
            }
        });
        return dialog.run();
    }

  private slots:
    void init() {
        world = std::make_unique<UiTestWorld>();
        // The typed names are measured against this text, so the entries in the tests below count
        // as right or wrong by it.
        world->texts.set(msg::SupervisorName, "Supervisor");
    }
    void cleanup() { world.reset(); }

    void textsAfterInitialisation() {
        LoginDialog dialog(world->state, world->window.get());
        QWidget* mainWindow = world->window.get();
        WhenModal<LoginDialog>([mainWindow](LoginDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("<5384>"));
            QCOMPARE(d->itemText(2031), QStringLiteral("<5296>"));
            QCOMPARE(d->itemText(2033), QStringLiteral("<5297>"));
            QCOMPARE(d->itemText(ctlid::Ok), QStringLiteral("<16>"));
            QCOMPARE(d->itemText(ctlid::Cancel), QStringLiteral("<17>"));
            // "Help" in every language, with its mnemonic.
            QCOMPARE(d->itemText(ctlid::Help), QStringLiteral("&Help"));
            QCOMPARE(d->defaultButtonId(), ctlid::Ok);
            QCOMPARE(d->edit(LoginDialog::kUserName)->text(), QString());
            QCOMPARE(d->edit(LoginDialog::kPassword)->echoMode(), QLineEdit::Password);
            QCOMPARE(d->focusWidget(), d->item(LoginDialog::kUserName));
            QVERIFY(d->isModal());
            QCOMPARE(d->parentWidget(), mainWindow);
            ClickButton(d, ctlid::Cancel);
        });
        QCOMPARE(dialog.run(), 0);
    }

    void theSupervisorIsAdmittedInAnyLetterCase() {
        QCOMPARE(attempt(QStringLiteral("sUPERVISOR"), QStringLiteral("secret"), {}), 1);
        QVERIFY(MessageBox::history().empty());
        QCOMPARE(world->db.calls("dbCheckSupervisorPassword"), 1);
    }

    void refusalsShowTheirTextAndSelectTheField() {
        // The member selected is the expected selection and also the expected whole text: a
        // refused entry stays in its field, marked in full, so that typing replaces it. The rows
        // also fix the order of the rules: an empty or wrong name stops before the database and
        // expects 0 checks, while "supervisor" with "wrong" expects 1.
        struct Case {
            const char* user;
            const char* password;
            const char* text;
            std::uint16_t field;
            const char* selected;
            int checks;  // calls of the supervisor check
        } cases[] = {
            {"", "secret", "<5368>", LoginDialog::kUserName, "", 0},
            {"Supervisor ", "secret", "<5447>", LoginDialog::kUserName, "Supervisor ", 0},
            {"Operator", "secret", "<5447>", LoginDialog::kUserName, "Operator", 0},
            {"Supervisör", "secret", "<5447>", LoginDialog::kUserName, "Supervisör", 0},
            {"supervisor", "wrong", "<5404>", LoginDialog::kPassword, "wrong", 1},
            {"supervisor", "", "<5404>", LoginDialog::kPassword, "", 1},
            // A character that Windows-1252 cannot hold never reaches the check as '?'.
            {"supervisor", "secre\u4e2d", "<5404>", LoginDialog::kPassword, "secre\u4e2d", 0},
        };
        for (const Case& c : cases) {
            MessageBox::clearHistory();
            // All rows share one world, so the count grows over the loop. The row with "wrong"
            // goes from 0 to 1 and the one after it from 1 to 2; both give a difference of 1.
            const int before = world->db.calls("dbCheckSupervisorPassword");
            const int result = attempt(
                QString::fromUtf8(c.user), QString::fromUtf8(c.password), [&](LoginDialog* d) {
                    QLineEdit* field = d->edit(c.field);
                    QCOMPARE(d->focusWidget(), static_cast<QWidget*>(field));
                    QCOMPARE(field->selectedText(), QString::fromUtf8(c.selected));
                    QCOMPARE(field->text(), QString::fromUtf8(c.selected));
                });
            QCOMPARE(result, 0);
            QCOMPARE(MessageBox::history().size(), size_t(1));
            QCOMPARE(UiTestWorld::lastBox().caption, QStringLiteral("<5384>"));
            QCOMPARE(UiTestWorld::lastBox().text, QString::fromLatin1(c.text));
            QCOMPARE(UiTestWorld::lastBox().icon, MessageBox::Icon::Stop);
            QCOMPARE(world->db.calls("dbCheckSupervisorPassword") - before, c.checks);
        }
    }

    void aFailingDatabaseIsShownAtThePasswordField() {
        // The next password check fails instead of answering. The dialog then shows text 5491 and
        // not the 5404 of a wrong password, though the focus goes to the same field.
        world->db.failNext("dbCheckSupervisorPassword", 5);
        attempt(QStringLiteral("supervisor"), QStringLiteral("secret"), [](LoginDialog* d) {
            QCOMPARE(d->focusWidget(), d->item(LoginDialog::kPassword));
        });
        QCOMPARE(UiTestWorld::lastBox().text, QStringLiteral("<5491>"));
    }

    void aTwentyFirstCharacterCannotBeTyped() {
        // Of 26 letters and 22 digits, 20 characters each remain. The shortened name is not the
        // supervisor's, so OK leaves the dialog open and the sizes do get compared; after an
        // accepted login the check would be skipped.
        attempt(QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
                QStringLiteral("0123456789012345678901"), [](LoginDialog* d) {
                    QCOMPARE(d->edit(LoginDialog::kUserName)->text().size(), 20);
                    QCOMPARE(d->edit(LoginDialog::kPassword)->text().size(), 20);
                });
    }

    void escapeAndClosePressCancel() {
        // Correct entries are typed first in both rounds, so a way out that acted like OK would
        // return 1 and be noticed.
        for (const bool escape : {true, false}) {
            LoginDialog dialog(world->state, world->window.get());
            WhenModal<LoginDialog>([escape](LoginDialog* d) {
                TypeText(d->edit(LoginDialog::kUserName), QStringLiteral("Supervisor"));
                TypeText(d->edit(LoginDialog::kPassword), QStringLiteral("secret"));
                if (escape) {
                    QTest::keyClick(d, Qt::Key_Escape);
                } else {
                    d->close();
                }
            });
            // Cancelled, although the name and password were right.
            QCOMPARE(dialog.run(), 0);
            QVERIFY(MessageBox::history().empty());
        }
    }

    void theNameRuleFoldsOnlyAsciiLetters() {
        QVERIFY(Login_NamesMatch("SuperVisor", "supervisor"));
        QVERIFY(!Login_NamesMatch("supervisor", "supervisor "));
        QVERIFY(!Login_NamesMatch("\xC9", "\xE9"));  // É and é differ
        // Two empty names match by this rule; the dialog answers an empty user name with a refusal
        // of its own, 5368.
        QVERIFY(Login_NamesMatch("", ""));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included after it;
// without that the meta-object code would be missing at link time.
QTEST_MAIN(LoginDialogTest)
#include "login_dialog_test.moc"
