// The Language dialog with the built language libraries: the list, the preselected line, a
// switch, a switch that fails, and an empty directory.
#include <filesystem>

#include <QAccessible>
#include <QListWidget>
#include <QMenuBar>

#include "apps/gui/language_dialog.h"
#include "apps/gui/ui_test_support.h"

namespace {
// ZAL_BUILD_DIR must be set when the test runs, because a std::string cannot be built from the
// null pointer that getenv returns otherwise.
std::string BuiltLibrary(const char* name) {
    return std::string(std::getenv("ZAL_BUILD_DIR")) + "/languages/" + name;
}
}  // namespace

// The tests work with real library files copied into the world's language directory. That
// directory must be filled before run(), since the dialog enumerates it while it is being set up.
class LanguageDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;

    // copy_file throws when the target exists, so a test can install each target name only once.
    void install(const char* name, const char* as = nullptr) {
        std::filesystem::copy_file(BuiltLibrary(name), world->languages.file(as ? as : name));
    }

    QStringList lines(LanguageDialog* d) {
        QStringList result;
        for (int i = 0; i < d->list(LanguageDialog::kList)->count(); ++i) {
            result << d->list(LanguageDialog::kList)->item(i)->text();
        }
        return result;
    }

  private slots:
    void init() { world = std::make_unique<UiTestWorld>(); }
    void cleanup() { world.reset(); }

    void theListShowsTheLibrariesAndSelectsTheCurrentOne() {
        install("ZAL_ENG.DLL");
        install("ZAL_DEU.DLL");
        install("ZAL_TEST.DLL");
        // This file has the extension of a library but cannot be loaded as one; it checks that
        // such a file gets no line.
        world->languages.write("ZAL_BAD.DLL", "not a library");
        // The lower-case name must still find the line "Deutsch", as the search takes no account
        // of case.
        world->texts.set(msg::LanguageName, "deutsch");
        LanguageDialog dialog(world->state, world->window.get());
        WhenModal<LanguageDialog>([&](LanguageDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("<5281>"));
            QCOMPARE(d->itemText(2051), QStringLiteral("<5282>"));
            // The label keeps its text; a screen reader calls the list by what it holds.
            QCOMPARE(QAccessible::queryAccessibleInterface(d->item(LanguageDialog::kList))
                         ->text(QAccessible::Name),
                     QStringLiteral("<5571>"));
            QCOMPARE(lines(d), (QStringList{"Deutsch", "English", "Test"}));
            QCOMPARE(d->list(LanguageDialog::kList)->currentRow(), 0);
            // The table counts all four files, the unreadable one included, while the list has
            // three lines: initialise() passes over the entry that has no name.
            QCOMPARE(d->table().count, std::uint16_t(4));
            ClickButton(d, ctlid::Cancel);
        });
        QCOMPARE(dialog.run(), 0);
        // Cancel leaves the main window's title as it was.
        QCOMPARE(world->window->windowTitle(), QStringLiteral("ZAL"));
    }

    void okSwitchesTheLibraryTitleMenuAndSetting() {
        install("ZAL_ENG.DLL");
        install("ZAL_TEST.DLL");
        world->texts.set(msg::LanguageName, "nothing like it");
        LanguageDialog dialog(world->state, world->window.get());
        WhenModal<LanguageDialog>([&](LanguageDialog* d) {
            QCOMPARE(d->list(LanguageDialog::kList)->currentRow(), 0);  // no match: the first
            // Row 0 is English and row 1 is Test, so OK has to take the moved selection and not
            // the preselected line.
            d->list(LanguageDialog::kList)->setCurrentRow(1);
            ClickButton(d, ctlid::Ok);
        });
        QCOMPARE(dialog.run(), 1);
        // The title now comes from the chosen library, whose texts show their own message numbers;
        // the menu text below shows the same for a command.
        QCOMPARE(world->window->windowTitle(), QStringLiteral("<5252>"));
        QVERIFY(world->window->commandAction(cmd::Transfer));
        QCOMPARE(world->window->commandAction(cmd::Transfer)->text(), QStringLiteral("&4 <2004>"));
        // The setting stores the library's file name, not the language name shown in the list.
        QVERIFY(world->windir.read("ZAL.INI").find("Language=ZAL_TEST.DLL") != std::string::npos);
        QVERIFY(MessageBox::history().empty());
    }

    void aLibraryThatCannotBeLoadedAnyMoreIsNotTaken() {
        install("ZAL_ENG.DLL");
        LanguageDialog dialog(world->state, world->window.get());
        WhenModal<LanguageDialog>([&](LanguageDialog* d) {
            // The library disappears between the listing and the choice.
            std::filesystem::remove(world->languages.file("ZAL_ENG.DLL"));
            // The line is still in the list, so choose() finds the entry in its table and the
            // failure only appears when the library is loaded.
            ClickButton(d, ctlid::Ok);
        });
        // A failed switch still ends the dialog with 1, after the message box.
        QCOMPARE(dialog.run(), 1);
        QCOMPARE(MessageBox::history().size(), size_t(1));
        QCOMPARE(UiTestWorld::lastBox().text, QStringLiteral("Could Not Load Language File"));
        QCOMPARE(UiTestWorld::lastBox().icon, MessageBox::Icon::Stop);
        QCOMPARE(world->window->windowTitle(), QStringLiteral("ZAL"));
        // The setting does not name ZAL_ENG.DLL, the library that was chosen: a failed switch
        // leaves it unchanged.
        QVERIFY(world->windir.read("ZAL.INI").find("Language=ZAL_TEST.DLL") != std::string::npos);
    }

    void withNoLibraryOkDoesNothing() {
        LanguageDialog dialog(world->state, world->window.get());
        WhenModal<LanguageDialog>([&](LanguageDialog* d) {
            QCOMPARE(d->list(LanguageDialog::kList)->count(), 0);
            // OK stays enabled with an empty list, but choose() returns early without a current
            // line, so the dialog remains open until Escape.
            ClickButton(d, ctlid::Ok);
            QVERIFY(d->isVisible());
            QTest::keyClick(d, Qt::Key_Escape);  // Cancel
        });
        QCOMPARE(dialog.run(), 0);
    }
};

// The macro supplies main() with the QApplication that the widgets need.
QTEST_MAIN(LanguageDialogTest)
#include "language_dialog_test.moc"
