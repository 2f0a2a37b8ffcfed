// The command line of zal-cli: parses it, starts the session (checks, language, login, tables),
// runs one command and shuts down. Returns the exit status (exit_status.h).
#pragma once

#include "engine/run_observer.h"
#include "platform/file_system.h"

// `observer` is told of the points of a transfer's run; zal-cli passes none, a test build of the
// same command passes its own.
int Cli_Run(int argc, char** argv, RunObserver* observer = nullptr,
            FileSystem* fileSystem = nullptr);
