// The program's start-up and shutdown: the nine fatal checks with their texts, the login, the
// tables, the poll of automatic mode, and the order of the shutdown.
#include <filesystem>

#include <QMenuBar>

#include <QLineEdit>

#include "apps/gui/login_dialog.h"
#include "apps/gui/ui_test_support.h"
#include "apps/gui/zal_program.h"

namespace {
// Drives ZalProgram through start, exec and shutdown on a test database that counts its calls and
// can be told to fail one. Each test gets a fresh UiTestWorld with the language libraries copied
// in, and the INI files it writes there steer the start-up. Because start blocks in the modal
// login, a test that gets that far registers its answer to the dialog first. The message box
// history, the call counts and the window's state then show which path was taken.
std::string BuiltLibrary(const std::string& name) {
    return std::string(std::getenv("ZAL_BUILD_DIR")) + "/languages/" + name;
}
std::string Fixture(const std::string& name) {
    return std::string(ZAL_UI_FIXTURE_DIR) + "/" + name;
}
}  // namespace

// QtTest runs init before and cleanup after each test slot, so no test sees the files or call
// counts of another.
class ZalProgramTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;

    // Writes both INI files so that the settings checks pass; the language file named decides how
    // far start gets. Mode 1 leaves the poll off and mode 2 starts it.
    void configure(const std::string& language, int mode = 1) {
        world->windir.write(
            "CORVN.INI", "[Corvane-S v8]\nRouter.Exe=" + world->product.path() + "/Router.Exe\n");
        world->windir.write("ZAL.INI", "[ZAL]\nMode=" + std::to_string(mode) +
                                           "\nLanguage=" + language +
                                           "\nLanguageDir=" + world->languages.path() + "\n");
    }

    // Call this after constructing the program and before start(), which runs the login and
    // returns only when it is closed. The handler keeps a reference to program and reads window()
    // only when it runs, since the window is null until start() creates it.
    void logInWith(const ZalProgram& program, const char* password) {
        WhenModal<LoginDialog>([=, &program](LoginDialog* d) {
            QCOMPARE(d->parentWidget(), static_cast<QWidget*>(program.window()));
            // The language's title and menu are in place while the login runs.
            QCOMPARE(program.window()->windowTitle(), QStringLiteral("<5252>"));
            TypeText(d->edit(LoginDialog::kUserName), QStringLiteral("supervisor"));
            TypeText(d->edit(LoginDialog::kPassword), QString::fromLatin1(password));
            ClickButton(d, ctlid::Ok);
        });
    }

  private slots:
    void init() {
        world = std::make_unique<UiTestWorld>();
        world->window.reset();  // the program makes its own
        std::filesystem::copy_file(BuiltLibrary("ZAL_TEST.DLL"),
                                   world->languages.file("ZAL_TEST.DLL"));
        // The copies change the extension from .dll to .DLL, the spelling used in the INI texts,
        // which matters on a case-sensitive file system.
        for (const char* fixture : {"no_title", "no_menu", "empty_menu"}) {
            std::filesystem::copy_file(Fixture(std::string(fixture) + ".dll"),
                                       world->languages.file(std::string(fixture) + ".DLL"));
        }
    }
    void cleanup() { world.reset(); }

    void eachFailedCheckShowsItsFixedText() {
        struct Case {
            const char* zalIni;  // null: no ZAL.INI
            bool corvnIni;
            const char* text;
            const char* details;  // the end of the details area; empty: none
        } cases[] = {
            {nullptr, true, "ZAL.INI File Not Found", "/ZAL.INI: No such file or directory"},
            {"[ZAL]\nLanguage=ZAL_TEST.DLL\n", false, "CORVN.INI File Not Found",
             "/CORVN.INI: No such file or directory"},
            {"[ZAL]\nLanguage=ZAL_TEST.DLL\nLanguageDir=\n", true,
             "ZAL.INI Language Directory Not Found", "ZAL.INI [ZAL] LanguageDir: no value"},
            {"[ZAL]\nLanguage=ZAL_NONE.DLL\nLanguageDir=@\n", true, "Could Not Load Language File",
             "/ZAL_NONE.DLL: No such file or directory"},
            {"[ZAL]\nLanguage=no_title.DLL\nLanguageDir=@\n", true, "Could Not Load Language Title",
             "/no_title.DLL: it holds no title (string 5252)"},
            {"[ZAL]\nLanguage=no_menu.DLL\nLanguageDir=@\n", true, "Could Not Load Language Menu",
             "/no_menu.DLL: it holds no menu \"menuMain\""},
            {"[ZAL]\nLanguage=empty_menu.DLL\nLanguageDir=@\n", true, "Could Not Set Language Menu",
             ""},
        };
        for (const Case& c : cases) {
            // The previous case left its files behind, so both go before this case writes its own;
            // remove() accepts a file that does not exist.
            std::filesystem::remove(world->windir.file("ZAL.INI"));
            std::filesystem::remove(world->windir.file("CORVN.INI"));
            if (c.zalIni) {
                std::string ini = c.zalIni;
                // The language folder's path is known only at run time, so "@" marks its place in
                // the table. The case with a bare "LanguageDir=" has no mark and keeps its empty
                // value.
                if (const auto at = ini.find('@'); at != std::string::npos) {
                    ini.replace(at, 1, world->languages.path());
                }
                world->windir.write("ZAL.INI", ini);
            }
            if (c.corvnIni) {
                world->windir.write("CORVN.INI", "[Corvane-S v8]\nRouter.Exe=/opt/r/Router.Exe\n");
            }
            // The history outlives each ZalProgram; without clearing it the count of one box would
            // fail from the second case on.
            MessageBox::clearHistory();
            ZalProgram program(world->db);
            QCOMPARE(program.start(), ZalProgram::Stage::FatalCheck);
            QCOMPARE(MessageBox::history().size(), size_t(1));
            const MessageBox::Shown& box = UiTestWorld::lastBox();
            QCOMPARE(box.caption, QStringLiteral("Fatal Error !"));
            QCOMPARE(box.text, QString::fromLatin1(c.text));
            // Only the end is compared, because the details can begin with a path that differs
            // between runs. Every string ends with an empty one, so for the case without details
            // it is the next check that proves there are none.
            QVERIFY2(box.details.endsWith(QString::fromUtf8(c.details)), qPrintable(box.details));
            QCOMPARE(box.details.isEmpty(), c.details[0] == '\0');
            QCOMPARE(box.icon, MessageBox::Icon::Stop);
            QCOMPARE(box.owner, static_cast<QWidget*>(program.window()));
            // The program's one-command menu stays until the language's menu is set.
            QVERIFY(program.window()->commandAction(cmd::Exit));
            QCOMPARE(program.window()->menuBar()->actions().size(), 1);
            QCOMPARE(program.language().library(), kAppInstance);  // released again
            // start() opens the tables only after the login, which a failed check never reaches.
            QCOMPARE(world->db.calls("prListOpen"), 0);
        }
    }

    void aFailedStartUpCheckEndsTheProgramWithStatus1() {
        std::filesystem::remove(world->windir.file("ZAL.INI"));
        MessageBox::clearHistory();
        QCOMPARE(Zal_Run(world->db), 1);
        QCOMPARE(MessageBox::history().size(), size_t(1));
    }

    void theTitleIsTheProgramsUntilTheLanguageGivesOne() {
        configure("no_menu.DLL");
        ZalProgram program(world->db);
        QCOMPARE(program.start(), ZalProgram::Stage::FatalCheck);
        // start() sets the title before it looks at the outcome, so a library that has a title but
        // no menu still names the window.
        QCOMPARE(program.window()->windowTitle(), QStringLiteral("No Menu Title"));
        configure("no_title.DLL");
        ZalProgram second(world->db);
        QCOMPARE(second.start(), ZalProgram::Stage::FatalCheck);
        QCOMPARE(second.window()->windowTitle(), QStringLiteral("ZAL"));
    }

    void aCancelledLoginEndsWithoutTouchingTheTables() {
        configure("ZAL_TEST.DLL");
        WhenModal<LoginDialog>([](LoginDialog* d) { ClickButton(d, ctlid::Cancel); });
        ZalProgram program(world->db);
        QCOMPARE(program.start(), ZalProgram::Stage::LoginCancelled);
        QVERIFY(MessageBox::history().empty());
        QCOMPARE(world->db.calls("prListOpen"), 0);
        // The destructor closes nothing either, because running_ is set only at the end of a
        // successful start.
        QCOMPARE(world->db.calls("prListClose"), 0);
        QCOMPARE(program.language().library(), kAppInstance);
    }

    void tablesThatCannotBeOpenedAreShownAndClosed() {
        configure("ZAL_TEST.DLL");
        world->db.failNext("prOpenAcess", 5);
        ZalProgram program(world->db);
        logInWith(program, "secret");
        QCOMPARE(program.start(), ZalProgram::Stage::TablesFailed);
        QCOMPARE(UiTestWorld::lastBox().caption, QStringLiteral("<5446>"));
        QCOMPARE(UiTestWorld::lastBox().text, QStringLiteral("<5489>"));
        // start() closes the tables even when opening them failed, so that those which did open
        // are not left behind.
        QVERIFY(world->db.calls("prListClose") >= 1);
        QCOMPARE(program.language().library(), kAppInstance);
    }

    void aSuccessfulStartRunsWithTheLanguageAndShutsDownInOrder() {
        configure("ZAL_TEST.DLL");
        ZalProgram program(world->db);
        logInWith(program, "secret");
        QCOMPARE(program.start(), ZalProgram::Stage::Running);
        QCOMPARE(program.window()->windowTitle(), QStringLiteral("<5252>"));
        QVERIFY(program.window()->commandAction(cmd::Mode));
        QCOMPARE(program.window()->commandAction(cmd::Mode)->text(), QStringLiteral("&1 <2001>"));
        QCOMPARE(program.window()->pollTimer(), 0);  // manual mode
        QVERIFY(program.language().library() != kAppInstance);
        QCOMPARE(world->db.calls("prListOpen"), 1);

        // Exit from the menu ends the loop; the shutdown closes the tables and frees the library.
        WhenModal<TemplateDialog>([](TemplateDialog* d) { ClickButton(d, ctlid::Ok); });
        // The zero timer fires only once exec() runs the message loop. The dialog's answer is
        // registered beforehand because the Exit command waits for it.
        QTimer::singleShot(0, program.window(), [&] { program.window()->command(cmd::Exit); });
        QCOMPARE(program.exec(), 0);
        program.shutdown();
        // The count stays at one: shutdown() clears running_, so the destructor does not close the
        // tables again.
        QCOMPARE(world->db.calls("prListClose"), 1);
        QCOMPARE(program.language().library(), kAppInstance);
    }

    void aMainWindowDestroyedFromOutsideEndsTheProgramAsExitDoes() {
        configure("ZAL_TEST.DLL", 2);
        ZalProgram program(world->db);
        logInWith(program, "secret");
        QCOMPARE(program.start(), ZalProgram::Stage::Running);
        // The delete must happen inside the loop, as an exit request made before exec() would be
        // lost. The destroyed handler releases the unique_ptr without deleting, so the window is
        // not freed twice.
        QTimer::singleShot(0, qApp, [&] { delete program.window(); });
        QCOMPARE(program.exec(), 0);
        QCOMPARE(program.window(), nullptr);
        program.shutdown();
        QCOMPARE(world->db.calls("prListClose"), 1);
        QCOMPARE(program.language().library(), kAppInstance);
    }

    void automaticModeStartsThePollWithoutLookingAtOnce() {
        configure("ZAL_TEST.DLL", 2);
        world->product.write("NewData.ZAL", "& comment\r\n");
        ZalProgram program(world->db);
        logInWith(program, "secret");
        QCOMPARE(program.start(), ZalProgram::Stage::Running);
        QVERIFY(program.window()->pollTimer() != 0);
        // The poll's timer needs a running message loop and exec() is not called here, so the file
        // would be gone only if start() itself had taken it.
        QVERIFY(QFile::exists(QString::fromStdString(world->transferPath())));  // not yet taken
        program.shutdown();
        QCOMPARE(program.window()->pollTimer(), 0);
    }

    void automaticModeWithoutATimerMinimises() {
        configure("ZAL_TEST.DLL", 2);
        // Makes startPollTimer() return 0, on which start() minimises the window and still reports
        // Running, without a message box.
        MainWindow::setTimerFailsForTesting(true);
        ZalProgram program(world->db);
        logInWith(program, "secret");
        QCOMPARE(program.start(), ZalProgram::Stage::Running);
        QCOMPARE(program.window()->pollTimer(), 0);
        QVERIFY(program.window()->isMinimized());
        QVERIFY(MessageBox::history().empty());
    }
};

QTEST_MAIN(ZalProgramTest)
#include "zal_program_test.moc"
