// zal-cli: the headless command of ZAL.
#include <exception>

#include <fmt/format.h>

#include "apps/cli/cli_app.h"
#include "apps/cli/exit_status.h"

// An exception derived from std::exception becomes one line on stderr and kExitFatal; otherwise
// Cli_Run decides the status.
int main(int argc, char** argv) {
    try {
        return Cli_Run(argc, argv);
    } catch (const std::exception& error) {
        fmt::print(stderr, "zal-cli: {}\n", error.what());
        return kExitFatal;
    }
}
