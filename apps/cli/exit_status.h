// The exit statuses of zal-cli. Scripts and service managers rely on these numbers.
#pragma once

enum ExitStatus : int {
    kExitOk = 0,        // every line was applied, or the command did what it was asked
    kExitFatal = 1,     // could not start, back up, or hit a settings or database failure
    kExitRejected = 2,  // the run completed and some lines (or persons) were rejected
    kExitLogin = 3,     // the login was refused (a database failure during it is fatal)
    kExitAborted = 4,   // the run was aborted (a signal, or the confirmation was declined)
    kExitUsage = 64,    // the command line is wrong (EX_USAGE of sysexits.h); nothing ran
};
