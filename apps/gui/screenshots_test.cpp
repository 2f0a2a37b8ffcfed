// Screenshots of the main window and of every dialog with the English library, the German one and
// the tests' library of long texts, on a real X server (the test is started by xvfb-run), written
// as PNG files to $ZAL_SCREENSHOT_DIR so that the layouts can be compared with their templates:
// dlgLogin.png in English, dlgLogin_DEU.png and dlgLogin_LONG.png in the others.
#include <filesystem>

#include <QDir>
#include <QMenuBar>

#include "apps/gui/about_dialog.h"
#include "apps/gui/delete_dialog.h"
#include "apps/gui/exit_dialog.h"
#include "apps/gui/input_dialog.h"
#include "apps/gui/language_dialog.h"
#include "apps/gui/login_dialog.h"
#include "apps/gui/mode_dialog.h"
#include "apps/gui/transfer_dialog.h"
#include "apps/gui/ui_test_support.h"

namespace {
// ZAL_BUILD_DIR must be set, since a std::string cannot be made from a null pointer.
std::string BuiltLanguages() {
    return std::string(std::getenv("ZAL_BUILD_DIR")) + "/languages/";
}
}  // namespace

// Takes a picture of each window in a state worth looking at. useLanguage() loads a language
// library into the test world, shoot() runs one dialog and save() writes the PNG file. The dialogs
// test goes through this once for each language, and the suffix keeps the files of the languages
// apart. The order within it matters, because the transfer runs leave files behind that later
// pictures would show.
class ScreenshotsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;
    // Follows the Windows convention that a handle below 32 is no library, so 0 stands for none.
    ModuleHandle library = 0;
    QDir out;

    // The widget must be exposed, and its pending events handled, before it is grabbed; otherwise
    // the picture could show an unfinished layout.
    void save(QWidget* widget, const QString& name) {
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        QCoreApplication::processEvents();
        const QPixmap shot = widget->grab();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(out.filePath(name + QStringLiteral(".png"))));
    }

    // Runs one dialog of the given type, lets `prepare` fill it in or click in it, saves its
    // picture and ends it. The handler can use the local variables by reference because run() does
    // not return before the dialog has ended.
    template <typename Dialog>
    void shoot(const QString& name, std::function<void(Dialog*)> prepare = {}) {
        Dialog dialog(world->state, world->window.get());
        WhenModal<Dialog>([&](Dialog* d) {
            if (prepare) {
                prepare(d);
            }
            save(d, name);
            d->done(0);
        });
        dialog.run();
    }

  private slots:
    void initTestCase() {
        // A failed check in initTestCase makes Qt Test skip the other tests, so no pictures are
        // taken on another platform or without a target directory.
        QVERIFY(QGuiApplication::platformName() == QStringLiteral("xcb"));
        const char* dir = std::getenv("ZAL_SCREENSHOT_DIR");
        QVERIFY(dir);
        QDir().mkpath(QString::fromLocal8Bit(dir));
        out = QDir(QString::fromLocal8Bit(dir));
    }

    void init() {
        world = std::make_unique<UiTestWorld>();
        // Nobody is there to answer a box, so one without a queued answer returns its default at
        // once.
        MessageBox::setTestMode(true);
        for (const char* file : {"ZAL_ENG.DLL", "ZAL_DEU.DLL", "ZAL_LONG.DLL", "ZAL_ENG.HTM"}) {
            std::filesystem::copy_file(BuiltLanguages() + file, world->languages.file(file));
        }
    }
    void cleanup() {
        // The world goes first because its window and language still refer to the library; only
        // then is the library freed.
        world.reset();
        if (library >= 32) {
            FreeLibrary(library);
            library = 0;
        }
    }

    // Stands among the slots, but Qt Test does not run a slot that has parameters, so this is a
    // helper. It writes the settings, loads the library and then gives the window its title and
    // menu from it, as a picture needs all three in the same language.
    void useLanguage(const std::string& name) {
        world->windir.write("ZAL.INI", "[ZAL]\nMode=1\nLanguage=" + name + ".DLL\nLanguageDir=" +
                                           world->languages.path() + "\nInput=NewData.ZAL\n");
        // Frees the library of an earlier call before its handle is overwritten.
        if (library >= 32) {
            FreeLibrary(library);
        }
        library = LoadLibrary(world->languages.file(name + ".DLL").c_str());
        QVERIFY(library >= 32);
        world->language.setLibrary(library);
        world->state.texts = nullptr;  // the library's own texts
        std::snprintf(world->state.languageDirectory, kSettingRoom, "%s/",
                      world->languages.path().c_str());
        char title[256] = {};
        LoadString(library, msg::MainTitle, title, sizeof title);
        world->window->setTitle(title);
        Menu menu;
        QVERIFY(LoadMenu(library, "menuMain", menu));
        QVERIFY(world->window->setLanguageMenu(menu));
    }

    void mainWindow() {
        useLanguage("ZAL_ENG");
        save(world->window.get(), QStringLiteral("main_window"));
    }

    // Each row makes dialogs() run once, with init() and cleanup() around it. The English row has
    // an empty suffix, so its files carry the plain template names.
    void dialogs_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("English") << QStringLiteral("ZAL_ENG") << QString();
        QTest::newRow("German") << QStringLiteral("ZAL_DEU") << QStringLiteral("_DEU");
        QTest::newRow("long texts") << QStringLiteral("ZAL_LONG") << QStringLiteral("_LONG");
    }

    void dialogs() {
        QFETCH(QString, language);
        QFETCH(QString, suffix);
        useLanguage(language.toStdString());
        const auto name = [&](const char* dialog) { return QLatin1String(dialog) + suffix; };
        shoot<LoginDialog>(name("dlgLogin"), [](LoginDialog* d) {
            TypeText(d->item(LoginDialog::kUserName), QStringLiteral("Supervisor"));
            TypeText(d->item(LoginDialog::kPassword), QStringLiteral("secret"));
        });
        shoot<ModeDialog>(name("dlgMode"));
        shoot<LanguageDialog>(name("dlgLanguage"));
        // The dialogs below find a transfer file with a comment and two further lines, and a
        // second file that is empty.
        world->product.write("NewData.ZAL", "& comment\r\nX,A,Smith\r\nP,A\r\n");
        world->product.write("Other.ZAL", "");
        shoot<InputDialog>(name("dlgInput"));
        shoot<TransferDialog>(name("dlgTransfer"));
        shoot<TransferDialog>(name("dlgTransfer_after_run"),
                              [](TransferDialog* d) { ClickButton(d, ctlid::Transfer); });
        // Abort confirmed after the first line: the dialog says that the run was aborted. (Without
        // the previous run's log, so that no archived log is shown before the end.)
        std::filesystem::remove(world->product.file("NewData.LOG"));
        shoot<TransferDialog>(name("dlgTransfer_after_abort"), [](TransferDialog* d) {
            // Queued before the transfer starts, because the question that Abort asks comes up
            // during the run, inside the click on Transfer below.
            MessageBox::setNextAnswer(MessageBox::Answer::Ok);
            d->setPumpHookForTesting([d](std::uint32_t line) {
                if (line == 1) {
                    ClickButton(d, ctlid::Abort);
                }
            });
            ClickButton(d, ctlid::Transfer);
        });
        // A longer run on the worker: taken while it waits after line 150, and after its end.
        std::string rejected;
        for (int i = 1; i <= 300; ++i) {
            rejected += "X,A,Person " + std::to_string(i) + "\r\n";
        }
        world->product.write("NewData.ZAL", rejected);
        shoot<TransferDialog>(name("dlgTransfer_after_worker_run"), [&](TransferDialog* d) {
            d->setPumpHookForTesting([&, d](std::uint32_t line) {
                if (line == 150) {
                    // Saves a second picture from inside the run; shoot() saves its own after the
                    // click on Transfer.
                    save(d, name("dlgTransfer_during_run"));
                }
            });
            ClickButton(d, ctlid::Transfer);
        });
        for (const char* person : {"Anna Andersson", "Bert Bauer"}) {
            FakeCvsdbLibrary::Person entry;
            entry.name = person;
            world->db.putPerson(entry);
        }
        // The Delete dialog is shown with the tables open and two persons in the database.
        QCOMPARE(OpenAllTables(world->database), msg::Success);
        shoot<DeleteDialog>(name("dlgDelete"));
        (void)CloseAllTables(world->database);
        shoot<AboutDialog>(name("dlgAbout"));
        shoot<ExitDialog>(name("dlgExit"));
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
