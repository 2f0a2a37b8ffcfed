// Every dialog with the built language libraries (English, German and the long texts): each text
// fits its control and the dialog grows around it, mnemonics do not clash, every control that
// takes input has a name for a screen reader, the focus is where the operator needs it on
// opening, F1 asks for help as the Help button does, and the help viewer stays with its dialog.
#include <filesystem>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include "apps/gui/about_dialog.h"
#include "apps/gui/delete_dialog.h"
#include "apps/gui/elided_label.h"
#include "apps/gui/exit_dialog.h"
#include "apps/gui/help_viewer.h"
#include "apps/gui/input_dialog.h"
#include "apps/gui/language_dialog.h"
#include "apps/gui/login_dialog.h"
#include "apps/gui/mode_dialog.h"
#include "apps/gui/transfer_dialog.h"
#include "apps/gui/ui_test_support.h"
#include "database/database_tables.h"

namespace {

// Needs ZAL_BUILD_DIR in the environment. The path ends in a slash, so useLanguage can append a
// bare file name to it.
std::string BuiltLanguages() {
    return std::string(std::getenv("ZAL_BUILD_DIR")) + "/languages/";
}

// Base names without extension: useLanguage appends .DLL for the library and .HTM for the help.
// The name ZAL_LONG is also compared in everyTextFitsItsControlAndTheDialogGrowsAroundIt, where it
// turns on the demand that the dialog must grow.
const char* const kLanguages[] = {"ZAL_ENG", "ZAL_DEU", "ZAL_LONG"};

// The text of a control as it is drawn: without its mnemonic mark where one is shown.
QString Shown(const QString& text, bool mnemonic) {
    if (!mnemonic) {
        return text;
    }
    QString shown;
    for (qsizetype at = 0; at < text.size(); ++at) {
        // Skips the mark and takes the character after it unseen, so a doubled mark leaves one:
        // "Save && &Exit" becomes "Save & Exit". A mark at the very end has nothing to underline
        // and is kept.
        if (text[at] == QLatin1Char('&') && at + 1 < text.size()) {
            ++at;
        }
        shown += text[at];
    }
    return shown;
}

// The width that the text of a control has, and the width of the part of the control that the
// style draws its text into.
struct TextRoom {
    // A widget that RoomOf has no branch for, such as an edit field or a list, keeps the empty
    // text and both zeros, so the comparison 0 <= 0 passes for it.
    QString text;
    int textWidth = 0;
    int room = 0;
};

// Measures with the widget's own font and asks its style for the text area, since the frame of a
// push button and the circle of a radio button take part of the width.
TextRoom RoomOf(QWidget* widget) {
    TextRoom result;
    const QFontMetrics metrics(widget->font());
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // A label treats the ampersand as a mark only when it has a buddy; without one the
        // character is drawn and has to be counted in the width.
        result.text = Shown(label->text(), label->buddy() != nullptr);
        result.room = label->contentsRect().width();
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        result.text = Shown(button->text(), true);
        QStyleOptionButton option;
        option.initFrom(button);
        // A style may keep room for the default-button frame around an auto-default button, which
        // narrows the contents. Without this feature flag the room could come out larger than the
        // button really has.
        option.features = button->autoDefault() ? QStyleOptionButton::AutoDefaultButton
                                                : QStyleOptionButton::None;
        result.room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        result.text = Shown(radio->text(), true);
        QStyleOptionButton option;
        option.initFrom(radio);
        result.room =
            radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
    }
    result.textWidth = metrics.horizontalAdvance(result.text);
    return result;
}

// For a button reached by pointer, such as the help viewer's Close button, where there is no
// control id to pass to ClickButton.
void ClickButtonOf(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Decides by exclusion: push buttons and radio buttons count as input too, and a new control kind
// counts until it is excluded here.
bool TakesInput(const ControlTemplate& control) {
    return control.kind != ControlKind::Static && control.kind != ControlKind::Icon;
}

}  // namespace

// Each test builds on three helpers: useLanguage prepares the settings and loads a library, open
// runs one dialog and calls the checks from inside its modal loop, and eachDialog does that for
// eight dialogs in turn. A language has to be chosen before a dialog is opened, because the
// dialogs are built from world->state.
class DialogLanguagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;
    // 0 means that nothing is loaded; cleanup frees only handles of 32 and above, the values that
    // LoadLibrary returns on success.
    ModuleHandle library = 0;

    // Copies the library and its help into the world's language directory, writes ZAL.INI to
    // match, then loads the library and hands it to the world. Tests call it again for the next
    // language within the same world.
    void useLanguage(const char* name) {
        const std::string dll = std::string(name) + ".DLL";
        const std::string help = std::string(name) + ".HTM";
        for (const std::string& file : {dll, help}) {
            // A language may be chosen twice in one world, as ZAL_ENG is in
            // everyInputControlHasAnAccessibleName. copy_file throws when the target exists, so a
            // file that is already there is left alone.
            if (!std::filesystem::exists(world->languages.file(file))) {
                std::filesystem::copy_file(BuiltLanguages() + file, world->languages.file(file));
            }
        }
        // Mode=1 is the manual mode, and Input names the file that eachDialog writes into the
        // product directory.
        world->windir.write("ZAL.INI", "[ZAL]\nMode=1\nLanguage=" + dll + "\nLanguageDir=" +
                                           world->languages.path() + "\nInput=NewData.ZAL\n");
        library = LoadLibrary(world->languages.file(dll).c_str());
        // LoadLibrary reports failure with a value below 32, not only with 0.
        QVERIFY(library >= 32);
        world->language.setLibrary(library);
        world->state.texts = nullptr;  // the library's own texts
        // Stored with a trailing slash; snprintf cuts at kSettingRoom and still ends the text with
        // a zero.
        std::snprintf(world->state.languageDirectory, kSettingRoom, "%s/",
                      world->languages.path().c_str());
    }

    // Opens each dialog in turn and hands it to `check` inside its loop.
    void eachDialog(const std::function<void(TemplateDialog*)>& check) {
        // The input file, the person and the open tables are all in place before the first dialog
        // is constructed. DeleteDialog needs the tables open; they are closed again at the end, so
        // that the next language in a loop can open them afresh.
        world->product.write("NewData.ZAL", "& comment\r\nX,A,Smith\r\n");
        FakeCvsdbLibrary::Person person;
        person.name = "Anna Andersson";
        world->db.putPerson(person);
        QCOMPARE(OpenAllTables(world->database), msg::Success);
        open<LoginDialog>(check);
        open<ModeDialog>(check);
        open<LanguageDialog>(check);
        open<InputDialog>(check);
        open<TransferDialog>(check);
        open<DeleteDialog>(check);
        open<AboutDialog>(check);
        open<ExitDialog>(check);
        (void)CloseAllTables(world->database);
    }

    // Constructs the dialog on the main window, runs it modally and calls the check while it is
    // showing. The dialog is destroyed on return, so a check must not keep pointers into it.
    template <typename Dialog>
    void open(const std::function<void(TemplateDialog*)>& check) {
        Dialog dialog(world->state, world->window.get());
        bool opened = false;
        // Arranged before run(), because run() does not return until the dialog has ended.
        WhenModal<Dialog>([&](Dialog* d) {
            opened = true;
            // A QVERIFY that fails inside the check returns only from the check. Control comes
            // back here and done(0) still ends the loop, so a failure does not leave the dialog
            // waiting for input.
            check(d);
            d->done(0);
        });
        dialog.run();
        // Without this, a dialog that returned from run() before the check was called would pass
        // with nothing checked.
        QVERIFY2(opened, dialog.objectName().toLatin1().constData());
    }

  private slots:
    // Qt Test calls init before and cleanup after each test function, so settings, files and
    // people from one test do not reach the next.
    void init() { world = std::make_unique<UiTestWorld>(); }
    void cleanup() {
        // The world goes before the library is freed, because world->language was given the handle
        // and must not outlive it.
        world.reset();
        if (library >= 32) {
            FreeLibrary(library);
            library = 0;
        }
    }

    // Compares each control with its rectangle in the template. Growth is allowed in width only:
    // height and vertical position must stay, and nothing may leave the dialog or run into a
    // neighbour.
    void everyTextFitsItsControlAndTheDialogGrowsAroundIt() {
        for (const char* language : kLanguages) {
            useLanguage(language);
            const bool longTexts = std::string(language) == "ZAL_LONG";
            eachDialog([&](TemplateDialog* d) {
                const QString where = QStringLiteral("%1 %2").arg(language, d->objectName());
                const DialogTemplate& t = d->dialogTemplate();
                // Both flags gather over all controls of one dialog and are judged after the loop,
                // since one long text may move or widen controls other than its own.
                bool tooLongForTheTemplate = false;
                bool grew = false;
                for (const ControlTemplate& c : t.controls) {
                    QWidget* w = d->item(c.id);
                    const QString control = where + QStringLiteral(" %1").arg(c.id);
                    const TextRoom room = RoomOf(w);
                    // Checked for every language, whether the dialog had to grow or not.
                    QVERIFY2(room.textWidth <= room.room,
                             qPrintable(control + QStringLiteral(": \"%1\" needs %2 of %3")
                                                      .arg(room.text)
                                                      .arg(room.textWidth)
                                                      .arg(room.room)));
                    // Never smaller than the template; wholly inside the dialog.
                    const QRect place = d->templateRect(c.id);
                    QVERIFY2(w->width() >= place.width(), qPrintable(control));
                    QCOMPARE(w->height(), place.height());
                    QCOMPARE(w->y(), place.y());
                    QVERIFY2(QRect(QPoint(), d->size()).contains(w->geometry()),
                             qPrintable(control));
                    // The room that the text had at the template's width.
                    const int templateRoom = room.room - (w->width() - place.width());
                    tooLongForTheTemplate = tooLongForTheTemplate || room.textWidth > templateRoom;
                    // Compares the whole rectangle, so a control that only moved sideways to make
                    // way for another counts as growth too.
                    grew = grew || w->geometry() != place;
                    // Controls apart in the template stay apart.
                    for (const ControlTemplate& other : t.controls) {
                        // Only pairs that are apart in the template are held to this; controls
                        // that the template itself lays over each other may still overlap.
                        if (other.id != c.id &&
                            !d->templateRect(c.id).intersects(d->templateRect(other.id))) {
                            QVERIFY2(!w->geometry().intersects(d->item(other.id)->geometry()),
                                     qPrintable(control + QStringLiteral(" and %1").arg(other.id)));
                        }
                    }
                }
                // The long texts must force growth in every dialog, otherwise they would prove
                // nothing about it. For the other languages growth is ruled out only when no text
                // exceeded its template room; if one did, the checks above are all that applies.
                if (longTexts) {
                    QVERIFY2(grew, qPrintable(where + QStringLiteral(": the long texts fit")));
                } else if (!tooLongForTheTemplate) {
                    // Texts that fit the template leave the dialog as it is.
                    QVERIFY2(!grew, qPrintable(where));
                    // With nothing grown, the dialog must have exactly the size that mapDialogRect
                    // gives for the template's cx and cy.
                    QCOMPARE(d->size(), d->mapDialogRect(0, 0, t.cx, t.cy).size());
                }
            });
        }
    }

    // Takes one dialog through four status texts in a row: one that makes it grow, a short one,
    // one wider than the screen, and a short one again. The order matters, as each step starts
    // from the size that the last one left.
    void aLongerStatusMakesRoomForItselfUpToTheScreen() {
        useLanguage("ZAL_ENG");
        QWidget* owner = world->window.get();
        // The owner in the middle of the screen, so that the grown dialog has room on both sides.
        const QRect available = owner->screen()->availableGeometry();
        owner->move(available.center().x() - owner->width() / 2, owner->y());
        open<TransferDialog>([owner](TemplateDialog* d) {
            auto* status = qobject_cast<ElidedLabel*>(d->item(TransferDialog::kStatus));
            QVERIFY(status);
            const QRect screen = d->screen()->availableGeometry();
            // The width before any change, against which the growth is measured.
            const int width = d->width();
            // Centred to within the pixels that halving the differences rounds away.
            const auto centredOnOwner = [&] {
                return std::abs(d->frameGeometry().center().x() -
                                owner->frameGeometry().center().x()) <= 2;
            };
            QVERIFY(centredOnOwner());
            // A longer text that the screen has room for: the dialog grows around it, shows it
            // whole and stays centred on its owner.
            QString longer;
            // Aims halfway between the dialog and the screen. With a dialog of 600 and a screen of
            // 1280 it adds letters until the text is at least 940 wide: more than the dialog
            // holds, yet with about 340 left for the margins around it.
            while (status->fontMetrics().horizontalAdvance(longer) < (width + screen.width()) / 2) {
                longer += QLatin1Char('W');
            }
            d->setItemText(TransferDialog::kStatus, longer);
            QVERIFY(d->width() > width);
            const TextRoom room = RoomOf(status);
            QVERIFY(room.textWidth <= room.room);
            QVERIFY(!status->isElided());
            // The tooltip is there only for a text that is cut; a text shown whole must not have
            // one.
            QVERIFY(status->toolTip().isEmpty());
            QVERIFY(centredOnOwner());
            // A shorter text afterwards does not make the dialog jump back.
            const int grown = d->width();
            d->setItemText(TransferDialog::kStatus, QStringLiteral("short"));
            QCOMPARE(d->width(), grown);

            // A text wider than the screen: the dialog stops at the screen's width and stays on
            // it; the text is cut in the middle, and the whole of it is the tooltip, the
            // accessible description and what a screen reader reads.
            const QString tooLong =
                QStringLiteral("Start ") + QString(400, QLatin1Char('W')) + QStringLiteral(" End");
            // The differing ends, "Start " and " End", are what lets the checks below tell a cut
            // in the middle from a cut at either side.
            d->setItemText(TransferDialog::kStatus, tooLong);
            QVERIFY(d->width() <= screen.width());
            // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 with width
            // 1280 it is 1279, and a dialog at 0 with width 1280 just passes.
            QVERIFY2(d->x() >= screen.left() && d->x() + d->width() <= screen.right() + 1,
                     qPrintable(QStringLiteral("%1 + %2").arg(d->x()).arg(d->width())));
            QVERIFY(QRect(QPoint(), d->size()).contains(status->geometry()));
            QVERIFY(status->isElided());
            const QString shown = status->shownText();
            QVERIFY(shown.startsWith(QStringLiteral("Start ")));
            QVERIFY(shown.endsWith(QStringLiteral(" End")));
            // U+2026 is the ellipsis character that stands where the text was cut.
            QVERIFY(shown.contains(QChar(0x2026)));
            // The shortened text has to fit as well, or it would be clipped at the edge in spite
            // of the ellipsis.
            QVERIFY(status->fontMetrics().horizontalAdvance(shown) <=
                    status->contentsRect().width());
            // itemText returns the text that was set, not the shortened one on the screen, so
            // callers can read back what they wrote.
            QCOMPARE(d->itemText(TransferDialog::kStatus), tooLong);
            QCOMPARE(status->toolTip(), tooLong);
            QCOMPARE(status->accessibleDescription(), tooLong);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(status);
            QVERIFY(accessible->textInterface());
            QCOMPARE(accessible->textInterface()->text(0, int(tooLong.size())), tooLong);
            // A text that fits again is shown whole, without the hints.
            d->setItemText(TransferDialog::kStatus, QStringLiteral("short"));
            QVERIFY(!status->isElided());
            QVERIFY(status->toolTip().isEmpty());
            QVERIFY(status->accessibleDescription().isEmpty());
        });
    }

    // A screen reader reads what each status line says: its name stays the line's name, and the
    // Text interface holds its content, whenever it changes.
    void theStatusLinesContentIsReadable() {
        useLanguage("ZAL_ENG");
        FakeCvsdbLibrary::Person person;
        person.name = "Anna Andersson";
        world->db.putPerson(person);
        QCOMPARE(OpenAllTables(world->database), msg::Success);
        // Sets two texts in turn on one line and reads each back through accessibility. The line
        // is looked up once, before the changes, so the same interface has to follow the new
        // content.
        const auto readable = [&](TemplateDialog* d, std::uint16_t id, const QString& name) {
            const QString where = QStringLiteral("%1 %2").arg(d->objectName()).arg(id);
            QAccessibleInterface* line = QAccessible::queryAccessibleInterface(d->item(id));
            QVERIFY2(line && line->textInterface(), qPrintable(where));
            QCOMPARE(line->text(QAccessible::Name), name);
            // The second text has an ampersand and an accented letter, neither of which may be
            // dropped or altered; its 12 characters must be counted as 12.
            for (const QString& text :
                 {QStringLiteral("Transfer finished."), QStringLiteral("Smith & Co \u00e9")}) {
                d->setItemText(id, text);
                QAccessibleTextInterface* content = line->textInterface();
                QCOMPARE(content->characterCount(), int(text.size()));
                QCOMPARE(content->text(0, content->characterCount()), text);
            }
        };
        open<DeleteDialog>([&](TemplateDialog* d) {
            // Comes before the calls to readable, which overwrite the name. "Anna Andersson" has
            // 14 characters, hence the range 0 to 14.
            QCOMPARE(QAccessible::queryAccessibleInterface(d->item(DeleteDialog::kName))
                         ->textInterface()
                         ->text(0, 14),
                     QStringLiteral("Anna Andersson"));
            readable(d, DeleteDialog::kName, QStringLiteral("Name"));
            readable(d, DeleteDialog::kStatus, QStringLiteral("Status"));
        });
        open<TransferDialog>([&](TemplateDialog* d) {
            readable(d, TransferDialog::kStatus, QStringLiteral("Status"));
            readable(d, TransferDialog::kNote, QStringLiteral("Note"));
            // The figures and the log note carry no name of their own; only their content is read.
            readable(d, TransferDialog::kFigures, QString());
            readable(d, TransferDialog::kLogNote, QString());
        });
        (void)CloseAllTables(world->database);
    }

    // Escape and the title bar's Close press Cancel, or OK where it is the only button (the
    // Transfer dialog's Abort during a run is its own test's).
    void escapeAndClosePressCancelOrTheOnlyButton() {
        // Checks first which command each dialog assigns to Escape, then really ends each dialog
        // both ways and looks at the result of run().
        useLanguage("ZAL_ENG");
        eachDialog([&](TemplateDialog* d) {
            const QString name = d->objectName();
            const std::uint16_t expected =
                name == QLatin1String("dlgAbout") ? ctlid::Ok : ctlid::Cancel;
            QVERIFY2(d->escapeCommand() == expected, qPrintable(name));
        });
        // One round with the Escape key and one with close(), which is what the title bar's button
        // leads to.
        struct Case {
            bool escape;
        } cases[] = {{true}, {false}};
        for (const Case& c : cases) {
            const auto press = [&](TemplateDialog* d) {
                if (c.escape) {
                    QTest::keyClick(d, Qt::Key_Escape);
                } else {
                    d->close();
                }
            };
            // Unlike open, this does not call done(): the key or the close must end run() by
            // itself. The dialog's type is taken from the pointer, because WhenModal has to be
            // told which class to wait for.
            const auto ends = [&](auto* dialog, int result) {
                using Dialog = std::remove_pointer_t<decltype(dialog)>;
                WhenModal<Dialog>([&](Dialog* d) { press(d); });
                QCOMPARE(dialog->run(), result);
                QVERIFY(!dialog->isVisible());
            };
            ModeDialog mode(world->state, world->window.get());
            ends(&mode, 0);
            LanguageDialog language(world->state, world->window.get());
            ends(&language, 0);
            LoginDialog login(world->state, world->window.get());
            ends(&login, 0);
            InputDialog input(world->state, world->window.get());
            ends(&input, 0);
            ExitDialog exit(world->state, world->window.get());
            ends(&exit, 0);
            TransferDialog transfer(world->state, world->window.get());
            ends(&transfer, 0);
            AboutDialog about(world->state, world->window.get());
            // About has only OK, so it ends with 1 where the others end with 0 for Cancel.
            ends(&about, 1);
            // The tables are open only around DeleteDialog and closed in each round, so that the
            // second round can open them again.
            QCOMPARE(OpenAllTables(world->database), msg::Success);
            DeleteDialog erase(world->state, world->window.get());
            ends(&erase, 0);
            (void)CloseAllTables(world->database);
        }
        // Leaving a dialog this way must not bring up a message box in either round.
        QVERIFY(MessageBox::history().empty());
    }

    // The counts are 32-bit: the largest has ten digits, and each count field shows it whole.
    void theCountFieldsHoldTenDigits() {
        for (const char* language : kLanguages) {
            useLanguage(language);
            open<TransferDialog>([&](TemplateDialog* d) {
                for (const std::uint16_t id :
                     {TransferDialog::kLineCount, TransferDialog::kErrorCount}) {
                    QLineEdit* field = d->edit(id);
                    // The largest 32-bit value, 2^32 - 1.
                    const QString largest = QStringLiteral("4294967295");
                    // The text room inside the frame and QLineEdit's own margin of 2 pixels a side.
                    const int room = field->contentsRect().width() - 4;
                    QVERIFY2(field->fontMetrics().horizontalAdvance(largest) <= room,
                             qPrintable(QStringLiteral("%1 %2: %3 of %4")
                                            .arg(language)
                                            .arg(id)
                                            .arg(field->fontMetrics().horizontalAdvance(largest))
                                            .arg(room)));
                }
            });
        }
    }

    void mnemonicsAreEverywhereAndNeverClash() {
        for (const char* language : kLanguages) {
            useLanguage(language);
            eachDialog([&](TemplateDialog* d) {
                // Maps a shortcut to the id of the control that uses it. It starts empty for each
                // dialog and language, as the same letter may be used again in another dialog.
                QHash<QString, std::uint16_t> taken;
                for (const ControlTemplate& c : d->dialogTemplate().controls) {
                    QWidget* w = d->item(c.id);
                    QString text;
                    // Only a label with a buddy or a button can act on a mnemonic, so those two
                    // must have one. Edit fields and lists have no text of this kind and are
                    // passed over.
                    if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()) {
                        text = label->text();
                    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                        text = button->text();
                    } else {
                        // A text that labels nothing shows no mark.
                        if (auto* other = qobject_cast<QLabel*>(w)) {
                            QVERIFY2(!other->text().contains(QLatin1Char('&')),
                                     qPrintable(other->text()));
                        }
                        continue;
                    }
                    const QString where = QStringLiteral("%1 %2 %3 \"%4\"")
                                              .arg(language, d->objectName())
                                              .arg(c.id)
                                              .arg(text);
                    // Gives Alt and the marked letter, or an empty sequence when the text has no
                    // mark: "&Close" gives Alt+C.
                    const QKeySequence key = QKeySequence::mnemonic(text);
                    QVERIFY2(!key.isEmpty(), qPrintable(where + QStringLiteral(": no mnemonic")));
                    // Lower case makes the comparison independent of how the letter is written in
                    // the text, so "&Close" and "Dis&card" would clash as alt+c.
                    const QString letter = key.toString(QKeySequence::PortableText).toLower();
                    QVERIFY2(
                        !taken.contains(letter),
                        qPrintable(where +
                                   QStringLiteral(": clashes with %1").arg(taken.value(letter))));
                    taken.insert(letter, c.id);
                }
            });
        }
    }

    void aMnemonicMovesTheFocusToTheLabelledField() {
        useLanguage("ZAL_ENG");
        open<LoginDialog>([](TemplateDialog* d) {
            // Shortcuts and keyboard focus work only in the active window, so the keys must wait
            // until the dialog is active.
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            QTest::keyClick(d, Qt::Key_P, Qt::AltModifier);
            QCOMPARE(d->focusWidget(), d->item(LoginDialog::kPassword));
            // The focus is on the password by now, so this press has to move it back to the user
            // name.
            QTest::keyClick(d, Qt::Key_N, Qt::AltModifier);
            QCOMPARE(d->focusWidget(), d->item(LoginDialog::kUserName));
        });
    }

    void aLabelOfNothingDropsItsMarkAndNamesStayAsTheyAre() {
        useLanguage("ZAL_ENG");
        FakeCvsdbLibrary::Person person;
        // The name contains an ampersand on purpose of the check below: it is data, not a label,
        // and must reach the screen unchanged.
        person.name = "Smith & Co";
        world->db.putPerson(person);
        QCOMPARE(OpenAllTables(world->database), msg::Success);
        open<DeleteDialog>([](TemplateDialog* d) {
            // Control 2081 labels no field that takes a mnemonic, so its text must come out
            // without any mark.
            QCOMPARE(d->itemText(2081), QStringLiteral("Name:"));
            QCOMPARE(d->itemText(DeleteDialog::kName), QStringLiteral("Smith & Co"));
            // The accessible name comes without the colon that the visible label has, and it does
            // not change with the person shown in the line.
            QCOMPARE(QAccessible::queryAccessibleInterface(d->item(DeleteDialog::kName))
                         ->text(QAccessible::Name),
                     QStringLiteral("Name"));
        });
        (void)CloseAllTables(world->database);
    }

    void everyInputControlHasAnAccessibleName() {
        for (const char* language : kLanguages) {
            useLanguage(language);
            eachDialog([&](TemplateDialog* d) {
                for (const ControlTemplate& c : d->dialogTemplate().controls) {
                    // Buttons pass this test too, so their names are checked along with those of
                    // the fields and lists.
                    if (!TakesInput(c)) {
                        continue;
                    }
                    QAccessibleInterface* accessible =
                        QAccessible::queryAccessibleInterface(d->item(c.id));
                    QVERIFY(accessible);
                    const QString name = accessible->text(QAccessible::Name);
                    // A reader would speak a leftover ampersand, so a name must be free of the
                    // mark as well as not empty.
                    QVERIFY2(!name.isEmpty() && !name.contains(QLatin1Char('&')),
                             qPrintable(QStringLiteral("%1 %2 %3: \"%4\"")
                                            .arg(language, d->objectName())
                                            .arg(c.id)
                                            .arg(name)));
                }
            });
        }
        // The status lines are named too, and the value fields are read as text.
        useLanguage("ZAL_ENG");
        open<TransferDialog>([](TemplateDialog* d) {
            for (const std::uint16_t id : {TransferDialog::kStatus, TransferDialog::kNote}) {
                QVERIFY(!QAccessible::queryAccessibleInterface(d->item(id))
                             ->text(QAccessible::Name)
                             .isEmpty());
            }
            QAccessibleInterface* path =
                QAccessible::queryAccessibleInterface(d->item(TransferDialog::kPath));
            QCOMPARE(path->text(QAccessible::Name), QStringLiteral("Input File"));
            // Read-only but not disabled: a disabled field could not take the focus, so the path
            // could not be reached with the keyboard.
            QVERIFY(path->state().readOnly);
            QVERIFY(!path->state().disabled);
            QVERIFY(path->textInterface());
        });
    }

    void theFocusOnOpeningIsWhereTheWorkIs() {
        useLanguage("ZAL_ENG");
        // Both files have to exist before InputDialog opens, as its list must then have a current
        // item.
        world->product.write("NewData.ZAL", "");
        world->product.write("Other.ZAL", "");
        open<TransferDialog>([](TemplateDialog* d) {
            QCOMPARE(d->focusWidget(), d->item(ctlid::Transfer));
            QVERIFY(d->testAttribute(Qt::WA_KeyboardFocusChange));  // the focus mark is drawn
        });
        open<InputDialog>([](TemplateDialog* d) {
            QCOMPARE(d->focusWidget(), d->item(InputDialog::kList));
            // With focus but no current item, the list would give the operator no starting point
            // for the arrow keys.
            QVERIFY(d->list(InputDialog::kList)->currentItem());
        });
        open<LanguageDialog>([](TemplateDialog* d) {
            QCOMPARE(d->focusWidget(), d->item(2052));
            QVERIFY(d->list(2052)->currentItem());
        });
        // Mode 1 must open on the manual button and mode 2 on the automatic one, so the focus
        // follows the setting and not the order of the buttons. ZAL.INI is rewritten before the
        // dialog is constructed.
        for (const int mode : {1, 2}) {
            world->windir.write("ZAL.INI", "[ZAL]\nMode=" + std::to_string(mode) +
                                               "\nLanguage=ZAL_ENG.DLL\nLanguageDir=" +
                                               world->languages.path() + "\n");
            open<ModeDialog>([mode](TemplateDialog* d) {
                QRadioButton* checked =
                    d->radio(mode == 2 ? ModeDialog::kAutomatic : ModeDialog::kManual);
                QVERIFY(checked->isChecked());
                QCOMPARE(d->focusWidget(), checked);
            });
        }
    }

    void f1AsksForHelpAsTheHelpButtonDoes() {
        useLanguage("ZAL_ENG");
        world->product.write("NewData.ZAL", "& comment\r\n");
        open<TransferDialog>([](TemplateDialog* d) {
            // The key goes to the control that has the focus, so the dialog must answer F1
            // although the key was not sent to the dialog itself.
            QTest::keyClick(d->focusWidget(), Qt::Key_F1);
            auto* viewer = d->findChild<HelpViewer*>();
            QVERIFY(viewer);
            // The context tells which help topic was asked for, so a viewer opened on the wrong
            // topic fails here.
            QCOMPARE(viewer->context(), int(helpctx::Transfer));
            viewer->close();
            // While Help cannot be pressed, F1 does nothing either.
            d->enableItem(ctlid::Help, false);
            QTest::keyClick(d->focusWidget(), Qt::Key_F1);
            // A closed viewer is deleted only once events are processed, so this waits. If the
            // second F1 had opened another viewer, it would stay a child of the dialog and the
            // wait would run out.
            QTRY_VERIFY(d->findChild<HelpViewer*>() == nullptr);
        });
        open<ModeDialog>([](TemplateDialog* d) {
            QTest::keyClick(d->item(ModeDialog::kManual), Qt::Key_F1);
            auto* viewer = d->findChild<HelpViewer*>();
            QVERIFY(viewer);
            QCOMPARE(viewer->context(), int(helpctx::Mode));
        });
        // The same key in the main window, with no dialog open; the viewer is then a child of the
        // main window.
        QTest::keyClick(world->window.get(), Qt::Key_F1);
        auto* main = world->window->findChild<HelpViewer*>();
        QVERIFY(main);
        QCOMPARE(main->context(), int(helpctx::Main));
        main->close();
    }

    void theHelpViewerStaysWithItsDialog() {
        useLanguage("ZAL_ENG");
        // Lives outside the checks, because it carries the viewer's geometry from ModeDialog to
        // TransferDialog.
        QRect moved;
        open<ModeDialog>([&](TemplateDialog* d) {
            QTest::keyClick(d->item(ModeDialog::kManual), Qt::Key_F1);
            auto* viewer = d->findChild<HelpViewer*>();
            QVERIFY(viewer);
            QVERIFY(QTest::qWaitForWindowExposed(viewer));
            QCOMPARE(viewer->parentWidget(), static_cast<QWidget*>(d));
            // A child of the dialog and yet a window of its own: it goes when the dialog goes, but
            // can be moved and sized separately.
            QVERIFY(viewer->isWindow());
            const QRect screen = d->screen()->availableGeometry();
            QVERIFY(screen.contains(viewer->geometry()));
            // A screen reader meets a document.
            QAccessibleInterface* document =
                QAccessible::queryAccessibleInterface(viewer->browser());
            QCOMPARE(document->role(), QAccessible::Document);
            QVERIFY(document->state().readOnly);
            QVERIFY(document->textInterface());
            QVERIFY(document->textInterface()->characterCount() > 0);
            QVERIFY(!document->text(QAccessible::Name).isEmpty());
            // The viewer is a window of its own, with a Close button in the language.
            QAccessibleInterface* window = QAccessible::queryAccessibleInterface(viewer);
            QCOMPARE(window->role(), QAccessible::Window);
            QCOMPARE(window->text(QAccessible::Name), viewer->windowTitle());
            QVERIFY(viewer->closeButton());
            QCOMPARE(viewer->closeButton()->text(), QStringLiteral("&Close"));

            viewer->setGeometry(screen.left() + 30, screen.top() + 40, 400, 300);
            // Read back rather than taken from the line above, since the window system may adjust
            // the requested rectangle.
            moved = viewer->geometry();
            // QPointer turns null when the object is deleted, so the wait below sees real deletion
            // and not just hiding, without touching a dangling pointer.
            QPointer<HelpViewer> closing = viewer;
            QTest::keyClick(viewer->browser(), Qt::Key_Escape);
            QTRY_VERIFY(closing.isNull());
            // Its Close button closes it as well.
            QTest::keyClick(d->item(ModeDialog::kManual), Qt::Key_F1);
            QPointer<HelpViewer> again = d->findChild<HelpViewer*>();
            QVERIFY(again);
            ClickButtonOf(again->closeButton());
            QTRY_VERIFY(again.isNull());
            // The dialog is still the modal one and the main window still waits for it.
            QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(d));
            QVERIFY(d->isModal());
            QVERIFY(d->isVisible());
        });
        open<TransferDialog>([&](TemplateDialog* d) {
            // Opened by the button this time and in another dialog, so the remembered geometry
            // must not depend on the dialog or on the way Help was called.
            ClickButton(d, ctlid::Help);
            auto* viewer = d->findChild<HelpViewer*>();
            QVERIFY(viewer);
            // Its size and place are kept from the previous opening.
            QCOMPARE(viewer->geometry(), moved);
        });
    }

    void theViewerIsPlacedWhollyOnTheScreen() {
        // A fixed screen makes the results independent of the real one. In the second case x
        // becomes 1280 - 520 = 760 and y 1024 - 420 = 604; the size changes only in the last case,
        // where the wanted rectangle exceeds the screen both ways.
        const QRect screen(0, 0, 1280, 1024);
        struct Case {
            QRect wanted, expected;
        } cases[] = {
            {{100, 100, 520, 420}, {100, 100, 520, 420}},
            {{1000, 900, 520, 420}, {760, 604, 520, 420}},  // beyond the right and bottom
            {{-300, -50, 520, 420}, {0, 0, 520, 420}},      // beyond the left and top
            {{10, 10, 2000, 1200}, {0, 0, 1280, 1024}},     // larger than the screen
        };
        for (const Case& c : cases) {
            QCOMPARE(HelpViewer::Placement(c.wanted, screen), c.expected);
        }
    }
};

// Creates main with the application object and runs the private slots in the order of their
// declaration. The moc file is included below because the class with Q_OBJECT is declared in a
// source file, not in a header.
QTEST_MAIN(DialogLanguagesTest)
#include "dialog_languages_test.moc"
