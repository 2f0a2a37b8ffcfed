// Screenshots of the main window and of every dialog with the English library, on a real X
// server (the test is started by xvfb-run), written as PNG files to $ZAL_SCREENSHOT_DIR so that
// the layouts can be compared with their templates.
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
std::string BuiltLanguages() {
    return std::string(std::getenv("ZAL_BUILD_DIR")) + "/languages/";
}
}  // namespace

class ScreenshotsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestWorld> world;
    QDir out;

    void save(QWidget* widget, const QString& name) {
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        QCoreApplication::processEvents();
        const QPixmap shot = widget->grab();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(out.filePath(name + QStringLiteral(".png"))));
    }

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
        QVERIFY(QGuiApplication::platformName() == QStringLiteral("xcb"));
        const char* dir = std::getenv("ZAL_SCREENSHOT_DIR");
        QVERIFY(dir);
        QDir().mkpath(QString::fromLocal8Bit(dir));
        out = QDir(QString::fromLocal8Bit(dir));
    }

    void init() {
        world = std::make_unique<UiTestWorld>();
        MessageBox::setTestMode(true);
        for (const char* file : {"ZAL_ENG.DLL", "ZAL_DEU.DLL", "ZAL_ENG.HTM"}) {
            std::filesystem::copy_file(BuiltLanguages() + file, world->languages.file(file));
        }
        world->windir.write("ZAL.INI", "[ZAL]\nMode=1\nLanguage=ZAL_ENG.DLL\nLanguageDir=" +
                                           world->languages.path() + "\nInput=NewData.ZAL\n");
        const ModuleHandle english = LoadLibrary(world->languages.file("ZAL_ENG.DLL").c_str());
        QVERIFY(english >= 32);
        world->language.setLibrary(english);
        world->state.texts = nullptr;  // the library's own texts
        std::snprintf(world->state.languageDirectory, kSettingRoom, "%s/",
                      world->languages.path().c_str());
        char title[256] = {};
        LoadString(english, msg::MainTitle, title, sizeof title);
        world->window->setTitle(title);
        Menu menu;
        QVERIFY(LoadMenu(english, "menuMain", menu));
        QVERIFY(world->window->setLanguageMenu(menu));
    }
    void cleanup() { world.reset(); }

    void mainWindow() { save(world->window.get(), QStringLiteral("main_window")); }

    void dialogs() {
        shoot<LoginDialog>(QStringLiteral("dlgLogin"), [](LoginDialog* d) {
            TypeText(d->item(LoginDialog::kUserName), QStringLiteral("Supervisor"));
            TypeText(d->item(LoginDialog::kPassword), QStringLiteral("secret"));
        });
        shoot<ModeDialog>(QStringLiteral("dlgMode"));
        shoot<LanguageDialog>(QStringLiteral("dlgLanguage"));
        world->product.write("NewData.ZAL", "& comment\r\nX,A,Smith\r\nP,A\r\n");
        world->product.write("Other.ZAL", "");
        shoot<InputDialog>(QStringLiteral("dlgInput"));
        shoot<TransferDialog>(QStringLiteral("dlgTransfer"));
        shoot<TransferDialog>(QStringLiteral("dlgTransfer_after_run"),
                              [](TransferDialog* d) { ClickButton(d, ctlid::Transfer); });
        for (const char* name : {"Anna Andersson", "Bert Bauer"}) {
            FakeCvsdbLibrary::Person person;
            person.name = name;
            world->db.putPerson(person);
        }
        QCOMPARE(OpenAllTables(world->database), msg::Success);
        shoot<DeleteDialog>(QStringLiteral("dlgDelete"));
        (void)CloseAllTables(world->database);
        shoot<AboutDialog>(QStringLiteral("dlgAbout"));
        shoot<ExitDialog>(QStringLiteral("dlgExit"));
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
