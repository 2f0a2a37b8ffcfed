// The command line of zal-cli: parses it, starts the session (checks, language, login, tables),
// runs one command and shuts down. Returns the exit status (exit_status.h).
#pragma once

int Cli_Run(int argc, char** argv);
