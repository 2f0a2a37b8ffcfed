// Screenshots of the main window and of every dialog with the English library, the German one and
// the tests' library of long texts, on a real X server (the test is started by xvfb-run), written
// as PNG files to $ZAL_SCREENSHOT_DIR so that the layouts can be compared with their templates:
// dlgLogin.png in English, dlgLogin_DEU.png and dlgLogin_LONG.png in the others. Texts too long
// for the screen (a deep product folder, a long name, a long status) show how they are cut, and
// a dark palette shows that the whole program follows the theme.
#include <filesystem>

#include <QDir>
#include <QMenuBar>
#include <QPalette>
#include <QProgressBar>
#include <QStatusBar>

#include "apps/gui/about_dialog.h"
#include "apps/gui/delete_dialog.h"
#include "apps/gui/exit_dialog.h"
#include "apps/gui/help_viewer.h"
#include "apps/gui/input_dialog.h"
#include "apps/gui/language_dialog.h"
#include "apps/gui/login_dialog.h"
#include "apps/gui/mode_dialog.h"
#include "apps/gui/transfer_dialog.h"
#include "apps/gui/ui_test_support.h"

namespace {
std::string BuiltLanguages() {
    return std::string(std::getenv("ZAL_BUILD_DIR")) + "/languages/";
}

// A dark theme's palette, as a desktop would hand it to the program.
QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(50, 50, 50));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 60, 64));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(38, 79, 120));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    return dark;
}
}  // namespace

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
        // Taken once the display shows line 150 of 300 on the bar and beside it; after the end,
        // with the log's path and Open log.
        shoot<TransferDialog>(name("dlgTransfer_after_worker_run"), [&](TransferDialog* d) {
            shootDuringRun(d, name("dlgTransfer_during_run"));
        });
        for (const char* person : {"Anna Andersson", "Bert Bauer"}) {
            FakeCvsdbLibrary::Person entry;
            entry.name = person;
            world->db.putPerson(entry);
        }
        QCOMPARE(OpenAllTables(world->database), msg::Success);
        shoot<DeleteDialog>(name("dlgDelete"));
        shoot<DeleteDialog>(name("dlgDelete_after_delete"),
                            [](DeleteDialog* d) { ClickButton(d, ctlid::Delete); });
        (void)CloseAllTables(world->database);
        shoot<AboutDialog>(name("dlgAbout"));
        shoot<ExitDialog>(name("dlgExit"));
        shootTooLong(suffix);
    }

    // Saves the dialog while its run waits after line 150, the bar and its figures shown.
    void shootDuringRun(TransferDialog* d, const QString& shot) {
        d->setPumpHookForTesting([&, d](std::uint32_t line) {
            if (line == 150) {
                QTRY_COMPARE_WITH_TIMEOUT(d->progressBar(TransferDialog::kProgress)->value(),
                                          TransferDialog::kProgressSteps / 2, 60000);
                save(d, shot);
            }
        });
        ClickButton(d, ctlid::Transfer);
    }

    // The texts that are too long for the screen: each dialog stays on it and cuts the text.
    void shootTooLong(const QString& suffix) {
        const auto name = [&](const char* dialog) { return QLatin1String(dialog) + suffix; };
        FakeCvsdbLibrary::Person person;
        person.name =
            "Aaaaaaaaaaaaaaaaaaaa Bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb "
            "Ccccccccccccccccccccccccccccccc Dddddddddddddddddddddddddddddddddddddd "
            "Eeeeeeeeeeeeeeeeeeeeeeeeeeee Ffffffffffffffffffffffffff End";
        world->db.putPerson(person);
        QCOMPARE(OpenAllTables(world->database), msg::Success);
        shoot<DeleteDialog>(name("dlgDelete_long_name"));
        (void)CloseAllTables(world->database);
        shoot<TransferDialog>(name("dlgTransfer_long_status"), [](TransferDialog* d) {
            d->setItemText(TransferDialog::kStatus,
                           QStringLiteral("The previous log was moved to /srv/") +
                               QString(230, QLatin1Char('p')) +
                               QStringLiteral("/archive/NewData.LOG."));
        });
        // A product folder 232 characters deep.
        const std::string deep = world->product.path() + "/" + std::string(100, 'd') + "/" +
                                 std::string(100, 'e') + "/corvane";
        std::filesystem::create_directories(deep);
        world->product.write(deep.substr(world->product.path().size() + 1) + "/NewData.ZAL", "");
        world->windir.write("CORVN.INI", "[Corvane-S v8]\nRouter.Exe=" + deep + "/Router.Exe\n");
        shoot<InputDialog>(name("dlgInput_deep_folder"));
    }

    void mainWindowWithALongStatusAndHelp() {
        useLanguage("ZAL_ENG");
        world->window->statusBar()->show();
        world->window->statusBar()->showMessage(
            QStringLiteral("The transfer file holds 25 delete lines, more than the 10 that ") +
            QStringLiteral("ZAL.INI [ZAL] MaxDeletes allows; it was not applied. ") +
            QString(60, QLatin1Char('x')) + QStringLiteral(" end of the message."));
        save(world->window.get(), QStringLiteral("main_window_long_status"));
        HelpViewer* viewer = ShowHelp(world->state, world->window.get(), 1000);
        QVERIFY(viewer);
        save(viewer, QStringLiteral("help_viewer"));
        viewer->close();
    }

    // The whole program under a dark palette: the main window's client area included.
    void darkPalette() {
        const QPalette before = QApplication::palette();
        QApplication::setPalette(DarkPalette());
        useLanguage("ZAL_ENG");
        save(world->window.get(), QStringLiteral("main_window_dark"));
        world->product.write("NewData.ZAL", "& comment\r\nX,A,Smith\r\nP,A\r\n");
        shoot<InputDialog>(QStringLiteral("dlgInput_dark"));
        shoot<TransferDialog>(QStringLiteral("dlgTransfer_after_run_dark"),
                              [](TransferDialog* d) { ClickButton(d, ctlid::Transfer); });
        std::string rejected;
        for (int i = 1; i <= 300; ++i) {
            rejected += "X,A,Person " + std::to_string(i) + "\r\n";
        }
        world->product.write("NewData.ZAL", rejected);
        shoot<TransferDialog>(QStringLiteral("dlgTransfer_after_worker_run_dark"),
                              [&](TransferDialog* d) {
                                  shootDuringRun(d, QStringLiteral("dlgTransfer_during_run_dark"));
                              });
        FakeCvsdbLibrary::Person person;
        person.name = "Anna Andersson";
        world->db.putPerson(person);
        QCOMPARE(OpenAllTables(world->database), msg::Success);
        shoot<DeleteDialog>(QStringLiteral("dlgDelete_dark"));
        (void)CloseAllTables(world->database);
        shoot<LanguageDialog>(QStringLiteral("dlgLanguage_dark"));
        shoot<AboutDialog>(QStringLiteral("dlgAbout_dark"));
        QApplication::setPalette(before);
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
