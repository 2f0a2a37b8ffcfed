// zal: the operator's program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include <QApplication>

#include "apps/gui/zal_program.h"
#include "engine/version.h"
#include "product/cvsdb/cvsdb.h"
#include "settings/settings.h"

namespace {

// Runs the windowed transfer program from its command line to its exit status. Requests for help
// or the version are answered on stdout before a QApplication exists. Otherwise main starts Qt,
// reads the history setting, creates the database library with write access and lends it to
// Zal_Run, whose result becomes the exit status. An exception from any step after Qt's start goes
// to stderr and gives status 1.
constexpr const char* kUsage =
    R"(Usage: zal [Qt options]

The operator's program of ZAL: transfers personnel and ID records from the transfer file into
the Corvane database, in a window. It checks the settings, asks for the supervisor's login and
opens the database; zal-cli(1) is the same without a display.

Options:
  -h,--help    Show this help and exit (no window, no login)
  --version    Show the version and exit

Every other argument goes to Qt (-platform, -display, -style and the like).
Settings: CORVN.INI and ZAL.INI in $ZAL_WINDIR, else in the first of
$XDG_CONFIG_HOME/corvane (~/.config/corvane), $XDG_CONFIG_DIRS/corvane and /etc/corvane
that holds a ZAL.INI. See zal(1).
)";

// --help and --version are answered before Qt starts, so that they need no display.
bool AnsweredBeforeQt(int argc, char** argv, int& status) {
    // Index 0 is the program's own name. The first match decides, so "--version --help" prints
    // only the version, and status is written only when true is returned.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            status = 0;
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zal %s\n", kZalVersion);
            status = 0;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (int status = 0; AnsweredBeforeQt(argc, argv, status)) {
        return status;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZAL"));
    try {
        // A History value that names nothing keeps recording; a run refuses it (RunConfig_Read).
        bool history = true;
        (void)Settings_GetHistory(history);
        // Created after app and inside the try block, so it is destroyed while the QApplication
        // still exists, and a failure to create it reaches the handlers below.
        const std::unique_ptr<CvsdbLibrary> library =
            Cvsdb_CreateDefault(CvsdbAccess::Write, history);
        return Zal_Run(*library);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zal: %s\n", error.what());
        return 1;
    } catch (...) {
        std::fputs("zal: an unexpected failure ended the program\n", stderr);
        return 1;
    }
}
