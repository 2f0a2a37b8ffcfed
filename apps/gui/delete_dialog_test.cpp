// The Delete dialog: the walk of the personnel list, single deletes with their failures, and
// Delete Rest with its Cancel confirmation.
#include <QGuiApplication>
#include <QPushButton>

#include "apps/gui/delete_dialog.h"
#include "apps/gui/ui_test_support.h"

namespace {

// The expected enabled state of the five buttons, in the order in which the constants below list
// them.
struct States {
    bool skip, erase, rest, cancel, help;
};

// A failing QCOMPARE returns from this helper only: the test is marked as failed, but its caller
// goes on.
void CheckStates(DeleteDialog* d, const States& s) {
    QCOMPARE(d->item(ctlid::Skip)->isEnabled(), s.skip);
    QCOMPARE(d->item(ctlid::Delete)->isEnabled(), s.erase);
    QCOMPARE(d->item(ctlid::DeleteRest)->isEnabled(), s.rest);
    QCOMPARE(d->item(ctlid::Cancel)->isEnabled(), s.cancel);
    QCOMPARE(d->item(ctlid::Help)->isEnabled(), s.help);
}

// The values differ by phase: the walk buttons are on only while a person is shown, Cancel is on
// throughout, and Help is off during a run and after a completed one. A cancelled run leaves the
// same states as an ended list.
const States kPersonShown{true, true, true, true, true};
const States kListEnded{false, false, false, true, true};
const States kRestRunning{false, false, false, true, false};
const States kRestComplete{false, false, false, true, false};
const States kRestCancelled{false, false, false, true, true};

}  // namespace

class DeleteDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;

    // Call this before withDialog(), as the dialog reads the first person while it opens.
    void addPersons(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            FakeCvsdbLibrary::Person person;
            person.name = name;
            world->db.putPerson(person);
        }
    }

    // Opens the tables, runs the dialog with the body as its modal callback, and closes the tables
    // again. The dialog must end with 0 whatever the body did.
    void withDialog(std::function<void(DeleteDialog*)> body) {
        QCOMPARE(OpenAllTables(world->database), msg::Success);
        DeleteDialog dialog(world->state, world->window.get());
        WhenModal<DeleteDialog>([&](DeleteDialog* d) {
            body(d);
            // A body may have ended the dialog itself, as the Escape test does. During a run
            // Cancel would raise the stop question instead of ending the dialog, so it is not
            // pressed then.
            if (d->isVisible() && !d->deleteRestRunning()) {
                ClickButton(d, ctlid::Cancel);
            }
        });
        QCOMPARE(dialog.run(), 0);
        (void)CloseAllTables(world->database);
    }

    // Reads the names straight from the fake database, so a test sees what was really deleted and
    // not what the dialog claims.
    QStringList remaining() const {
        QStringList names;
        for (const auto& person : world->db.persons()) {
            names << QString::fromStdString(person.name);
        }
        return names;
    }

  private slots:
    void init() { world = std::make_unique<UiTestWorld>(); }
    void cleanup() { world.reset(); }

    // Opening shows the first person with an empty status and every button enabled. Leaving by
    // Escape must not delete anybody.
    void textsAndTheFirstPersonAfterOpening() {
        addPersons({"Anna", "Bert"});
        withDialog([](DeleteDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("<5383>"));
            QCOMPARE(d->itemText(2081), QStringLiteral("<5296>"));
            QCOMPARE(d->itemText(DeleteDialog::kName), QStringLiteral("Anna"));
            QCOMPARE(d->itemText(DeleteDialog::kStatus), QString());
            QCOMPARE(d->itemText(ctlid::Skip), QStringLiteral("<5265>"));
            QCOMPARE(d->itemText(ctlid::Delete), QStringLiteral("<27>"));
            QCOMPARE(d->itemText(ctlid::DeleteRest), QStringLiteral("<5267>"));
            QCOMPARE(d->itemText(ctlid::Cancel), QStringLiteral("<17>"));
            QCOMPARE(d->itemText(ctlid::Help), QStringLiteral("<5266>"));
            QCOMPARE(d->defaultButtonId(), ctlid::Skip);
            CheckStates(d, kPersonShown);
            // Escape presses Cancel, which ends the dialog.
            QTest::keyClick(d, Qt::Key_Escape);
            QVERIFY(!d->isVisible());
        });
        QCOMPARE(remaining(), (QStringList{"Anna", "Bert"}));
    }

    void anEmptyListLeavesOnlyCancelAndHelp() {
        withDialog([](DeleteDialog* d) {
            QCOMPARE(d->itemText(DeleteDialog::kName), QString());
            QCOMPARE(d->itemText(DeleteDialog::kStatus), QStringLiteral("<5341>"));
            CheckStates(d, kListEnded);
        });
        // An empty list is reported in the status line alone, not in a box.
        QVERIFY(MessageBox::history().empty());
    }

    void skipWalksToTheEndWithTheBusyCursorReleased() {
        addPersons({"Anna", "Bert"});
        withDialog([&](DeleteDialog* d) {
            ClickButton(d, ctlid::Skip);
            QCOMPARE(d->itemText(DeleteDialog::kName), QStringLiteral("Bert"));
            // Each step sets and restores the hourglass itself, so no override cursor may be left
            // once the click returns.
            QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
            QCOMPARE(QWidget::mouseGrabber(), nullptr);
            ClickButton(d, ctlid::Skip);
            QCOMPARE(d->itemText(DeleteDialog::kName), QString());
            QCOMPARE(d->itemText(DeleteDialog::kStatus), QStringLiteral("<5341>"));
            CheckStates(d, kListEnded);
        });
        // Skipping past the last person ends the walk but leaves both records in place.
        QCOMPARE(remaining(), (QStringList{"Anna", "Bert"}));
    }

    void deleteShowsTheDoneTextAndTheLastOneEndsTheList() {
        addPersons({"Anna", "Bert"});
        withDialog([&](DeleteDialog* d) {
            ClickButton(d, ctlid::Delete);
            QCOMPARE(d->itemText(DeleteDialog::kName), QStringLiteral("Bert"));
            // The name field has moved on to Bert while the status speaks of Anna, which holds
            // only if the text was made before the next read.
            QCOMPARE(d->itemText(DeleteDialog::kStatus), QStringLiteral("<5334 Anna>"));
            CheckStates(d, kPersonShown);
            ClickButton(d, ctlid::Delete);
            QCOMPARE(d->itemText(DeleteDialog::kName), QString());
            // The dialog says that nobody is left.
            QCOMPARE(d->itemText(DeleteDialog::kStatus), QStringLiteral("<5341>"));
            CheckStates(d, kListEnded);
            QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        });
        QVERIFY(remaining().isEmpty());
        // The list's end after the last delete counts as success, so no failure box may appear.
        QVERIFY(MessageBox::history().empty());
        // Each person is deleted in a line of its own.
        QCOMPARE(world->db.calls("dbBeginLine"), 2);
        QCOMPARE(world->db.calls("dbCommitLine"), 2);
    }

    // One delete is made to fail in each round, once for each way in which deleteOne() builds its
    // failure text. The count in the text is 0 because deleteOne() resets it before the delete, so
    // "<fail %lu %s>" becomes "<fail 0 Anna>".
    void aFailedDeleteIsShownWithItsTextOrTheFallback() {
        struct Case {
            bool hasText;
            const char* expected;
        } cases[] = {
            {true, "<fail 0 Anna>"},
            // No text for the number: the fallback format, the number in its middle field.
            {false, "0\t5492\tAnna"},
        };
        for (const Case& c : cases) {
            world->texts.set(msg::CommitFailed, c.hasText ? "<fail %lu %s>" : "");
            // Both rounds share one world, so the box of the first must be cleared for the count
            // of one to hold in the second.
            MessageBox::clearHistory();
            addPersons({"Anna", "Bert"});
            world->db.failNext("prDelete", 99);
            withDialog([&](DeleteDialog* d) {
                ClickButton(d, ctlid::Delete);
                QCOMPARE(MessageBox::history().size(), size_t(1));
                const MessageBox::Shown& box = UiTestWorld::lastBox();
                QCOMPARE(box.caption, QStringLiteral("<5383>"));
                QCOMPARE(box.text, QString::fromLatin1(c.expected));
                QCOMPARE(box.icon, MessageBox::Icon::Stop);
                // A failure box belongs to the main window when there is one, unlike the questions
                // of Delete Rest, which belong to the dialog.
                QCOMPARE(box.owner, static_cast<QWidget*>(world->window.get()));
                // After the failure Anna is still shown with all buttons enabled, so the delete
                // can be repeated.
                QCOMPARE(d->itemText(DeleteDialog::kName), QStringLiteral("Anna"));
                CheckStates(d, kPersonShown);
            });
            QCOMPARE(remaining(), (QStringList{"Anna", "Bert"}));
        }
    }

    // Skipping Anna first shows that the run starts at the person on show: Bert, Cleo and Dora go,
    // which gives the count of 3.
    void deleteRestBeginsWithTheShownPersonAndEndsWithTheCount() {
        addPersons({"Anna", "Bert", "Cleo", "Dora"});
        bool looked = false;
        withDialog([&](DeleteDialog* d) {
            ClickButton(d, ctlid::Skip);
            // The answers are taken in the order in which the boxes appear: first the question
            // before the run, then the one about stopping.
            MessageBox::setNextAnswer(MessageBox::Answer::Yes);     // delete all the rest
            MessageBox::setNextAnswer(MessageBox::Answer::Cancel);  // Escape's question: continue
            // The hook runs inside stopRequested(), in the middle of the run, when the first
            // person has been dealt with. It must be set before the click, because the click
            // returns only after the run.
            AtNextPump([&, d] {
                looked = true;
                QVERIFY(d->deleteRestRunning());
                CheckStates(d, kRestRunning);
                QCOMPARE(d->defaultButtonId(), ctlid::Cancel);
                // Nothing holds the pointer: other windows stay usable.
                QCOMPARE(QWidget::mouseGrabber(), nullptr);
                QCOMPARE(d->itemText(DeleteDialog::kStatus), QStringLiteral("<5334 Bert>"));
                // Escape presses Cancel, which asks whether to stop; the answer was Continue.
                QTest::keyClick(d, Qt::Key_Escape);
                QVERIFY(d->isVisible());
            });
            ClickButton(d, ctlid::DeleteRest);
            // Without this check the test could pass although the hook, and the checks in it,
            // never ran.
            QVERIFY(looked);
            // One box asked to start and one asked to stop; the finished run adds none.
            QCOMPARE(MessageBox::history().size(), size_t(2));
            QCOMPARE(MessageBox::history()[1].text, QStringLiteral("<5336>"));
            QCOMPARE(d->itemText(DeleteDialog::kStatus), QStringLiteral("<5335 3>"));
            QCOMPARE(d->itemText(DeleteDialog::kName), QString());
            CheckStates(d, kRestComplete);
            QCOMPARE(d->defaultButtonId(), ctlid::Cancel);
            QCOMPARE(QWidget::mouseGrabber(), nullptr);
        });
        QCOMPARE(remaining(), QStringList{"Anna"});
    }

    // Cancel is pressed at the first pump, when Anna is already deleted. The run stops there with
    // a count of 1, and the other three persons stay.
    void cancelDuringDeleteRestAsksAndStopsAfterThePersonInHand() {
        addPersons({"Anna", "Bert", "Cleo", "Dora"});
        withDialog([&](DeleteDialog* d) {
            MessageBox::setNextAnswer(MessageBox::Answer::Yes);
            MessageBox::setNextAnswer(MessageBox::Answer::Ok);
            AtNextPump([d] { ClickButton(d, ctlid::Cancel); });
            ClickButton(d, ctlid::DeleteRest);
            const MessageBox::Shown& box = UiTestWorld::lastBox();
            QCOMPARE(box.text, QStringLiteral("<5336>"));
            QCOMPARE(box.caption, QStringLiteral("<5383>"));
            QCOMPARE(box.buttons, MessageBox::Buttons::OkCancel);
            // The buttons say what they do, and Enter stops.
            QCOMPARE(box.captions.accept, QStringLiteral("<5569>"));
            QCOMPARE(box.captions.reject, QStringLiteral("<5570>"));
            QCOMPARE(box.defaultAnswer, MessageBox::Answer::Ok);
            QCOMPARE(box.icon, MessageBox::Icon::Question);
            QCOMPARE(d->itemText(DeleteDialog::kStatus), QStringLiteral("<5337 1>"));
            // Unlike a completed run, a stopped one enables Help again. The dialog also stays
            // open, so the operator can read the result and close it with Cancel.
            CheckStates(d, kRestCancelled);
            QCOMPARE(d->defaultButtonId(), ctlid::Cancel);
            QCOMPARE(d->focusWidget(), d->item(ctlid::Cancel));
            QVERIFY(d->isVisible());
        });
        QCOMPARE(remaining(), (QStringList{"Bert", "Cleo", "Dora"}));
    }

    // Answering the stop question with Cancel means to continue, so all three persons are deleted
    // as if nothing had been pressed.
    void aDeclinedCancelLetsDeleteRestContinue() {
        addPersons({"Anna", "Bert", "Cleo"});
        withDialog([&](DeleteDialog* d) {
            MessageBox::setNextAnswer(MessageBox::Answer::Yes);
            MessageBox::setNextAnswer(MessageBox::Answer::Cancel);
            AtNextPump([d] { ClickButton(d, ctlid::Cancel); });
            ClickButton(d, ctlid::DeleteRest);
            QCOMPARE(MessageBox::history().size(), size_t(2));
            QCOMPARE(d->itemText(DeleteDialog::kStatus), QStringLiteral("<5335 3>"));
        });
        QVERIFY(remaining().isEmpty());
    }

    // A person who cannot be deleted is passed over: Anna fails and stays, Bert is deleted, and
    // the final count of 1 leaves the failure out.
    void aFailedDeleteDuringDeleteRestIsShownAndTheRunGoesOn() {
        addPersons({"Anna", "Bert"});
        world->db.failNext("prDelete", 99);
        QStringList statuses;
        withDialog([&](DeleteDialog* d) {
            MessageBox::setNextAnswer(MessageBox::Answer::Yes);
            // The failure text is soon replaced by later ones, so it is caught at the pump that
            // follows it and compared after the dialog has ended.
            AtNextPump([&, d] { statuses << d->itemText(DeleteDialog::kStatus); });
            ClickButton(d, ctlid::DeleteRest);
            QCOMPARE(d->itemText(DeleteDialog::kStatus), QStringLiteral("<5335 1>"));
        });
        QCOMPARE(statuses, QStringList{QStringLiteral("Anna\t<5492>")});
        QCOMPARE(remaining(), QStringList{"Anna"});
    }

    // Delete Rest asks first, with the count of persons from the shown one to the list's end;
    // its default is No, and anything but Yes deletes nobody and leaves the dialog as it was.
    void deleteRestAsksFirstWithTheRemainingCount() {
        // With four persons and two skips Cleo is on show, so the question counts Cleo and Dora:
        // 2. Only the last case answers Yes and leaves just the two skipped persons.
        struct Case {
            int skips;
            bool queued;  // an answer given; else the box's default is taken
            MessageBox::Answer answer;
            const char* question;
            QStringList remaining;
        } cases[] = {
            {0, false, MessageBox::Answer::No, "<5568 4>", {"Anna", "Bert", "Cleo", "Dora"}},
            {0, true, MessageBox::Answer::No, "<5568 4>", {"Anna", "Bert", "Cleo", "Dora"}},
            {2, true, MessageBox::Answer::No, "<5568 2>", {"Anna", "Bert", "Cleo", "Dora"}},
            {2, true, MessageBox::Answer::Yes, "<5568 2>", {"Anna", "Bert"}},
        };
        for (const Case& c : cases) {
            // The old world is released before the new one is made, so the two never exist at the
            // same time.
            world.reset();  // a fresh database for each case
            world = std::make_unique<UiTestWorld>();
            addPersons({"Anna", "Bert", "Cleo", "Dora"});
            const QString where = QStringLiteral("skips %1, %2").arg(c.skips).arg(c.question);
            withDialog([&](DeleteDialog* d) {
                for (int i = 0; i < c.skips; ++i) {
                    ClickButton(d, ctlid::Skip);
                }
                // Without a queued answer the box takes its default, which shows that the default
                // really is No.
                if (c.queued) {
                    MessageBox::setNextAnswer(c.answer);
                }
                ClickButton(d, ctlid::DeleteRest);
                // Exactly one box, also for Yes: a run that nobody interrupts asks nothing more.
                QCOMPARE(MessageBox::history().size(), size_t(1));
                const MessageBox::Shown& box = UiTestWorld::lastBox();
                QVERIFY2(box.text == QLatin1String(c.question), qPrintable(where + box.text));
                QCOMPARE(box.buttons, MessageBox::Buttons::YesNo);
                QCOMPARE(box.defaultAnswer, MessageBox::Answer::No);
                QCOMPARE(box.icon, MessageBox::Icon::Question);
                QCOMPARE(box.owner, static_cast<QWidget*>(d));
                // A refusal comes before any button or text is changed, so the dialog must look as
                // it did before the click.
                if (c.answer == MessageBox::Answer::No) {
                    CheckStates(d, kPersonShown);
                    QCOMPARE(d->itemText(DeleteDialog::kStatus), QString());
                }
            });
            QVERIFY2(remaining() == c.remaining, qPrintable(where));
        }
    }

    // The title bar's Close during Delete Rest asks the stop question, as Cancel does.
    void closeDuringDeleteRestAsksToStop() {
        addPersons({"Anna", "Bert", "Cleo"});
        withDialog([&](DeleteDialog* d) {
            MessageBox::setNextAnswer(MessageBox::Answer::Yes);
            MessageBox::setNextAnswer(MessageBox::Answer::Ok);
            // Closing is turned into the Cancel command, so during a run it only asks. The dialog
            // is still visible afterwards, with Anna deleted and the run stopped.
            AtNextPump([d] { d->close(); });
            ClickButton(d, ctlid::DeleteRest);
            QCOMPARE(UiTestWorld::lastBox().text, QStringLiteral("<5336>"));
            QCOMPARE(d->itemText(DeleteDialog::kStatus), QStringLiteral("<5337 1>"));
            QVERIFY(d->isVisible());
        });
        QCOMPARE(remaining(), (QStringList{"Bert", "Cleo"}));
    }
};

QTEST_MAIN(DeleteDialogTest)
#include "delete_dialog_test.moc"
