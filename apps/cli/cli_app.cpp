/*
 * Turns the command line of zal-cli into one command run and its exit status. The parser writes
 * options straight into one set of values, and the handles of the registered commands later tell
 * which command was chosen. After the parse come the steps that depend on it: console mode, stop
 * signal, kind of database access, then the session with its login. The chosen command works on
 * the texts and the database that the session holds. A step that fails returns its status at once,
 * so nothing after it runs.
 */
#include "apps/cli/cli_app.h"

#include <string>

#include <CLI/CLI.hpp>

#include "apps/common/usage_error.h"

#include "apps/cli/commands.h"
#include "apps/cli/console.h"
#include "apps/cli/exit_status.h"
#include "apps/cli/session.h"
#include "apps/cli/status_command.h"
#include "apps/cli/stop_signal.h"
#include "engine/version.h"
#include "product/cvsdb/cvsdb.h"

namespace {

// A raw string: line breaks and indentation reach the help text as they stand here. The statuses
// are written out by hand, so a change to a status has to be made here too.
constexpr const char* kFooter =
    R"(Every command but status, --help and --version needs the supervisor's login: the user
name from --user, the password from a prompt without echo, or from --password-file
(a file that only its owner may read).

Exit status:
  0  every line was applied (or the command did what it was asked)
  1  fatal: a start-up check failed, the run could not start or back up, a settings
     or database failure (also during the login), or the file deletes more persons
     than MaxDeletes allows (transfer, check: see --max-deletes)
  2  the run completed and some lines were rejected (delete: some persons could not
     be deleted)
  3  the login was refused: another user name, a wrong password, no password
  4  the run was aborted by SIGINT or SIGTERM (delete: cancelled, also at the question)
 64  the command line is wrong: an unknown command or option, a missing or bad value;
     nothing ran
check exits as transfer would with the same file.

Settings: CORVN.INI and ZAL.INI in $ZAL_WINDIR, else in the first of
$XDG_CONFIG_HOME/corvane (~/.config/corvane), $XDG_CONFIG_DIRS/corvane and /etc/corvane
that holds a ZAL.INI.)";

// Handles to the subcommands, owned by the CLI::App that made them and valid only as long as it
// lives. The status command is kept apart, in its own StatusCommand.
struct Commands {
    CLI::App* transfer = nullptr;
    CLI::App* check = nullptr;
    CLI::App* watch = nullptr;
    CLI::App* remove = nullptr;
    CLI::App* mode = nullptr;
    CLI::App* input = nullptr;
    CLI::App* language = nullptr;
};

// The parser holds references to these fields, so the object must stay in place from Describe
// until the parse is over. A field whose option is not given keeps its initial value.
struct Values {
    SessionOptions session;
    TransferOptions transfer;
    CheckOptions check;
    WatchOptions watch;
    DeleteOptions remove;
    std::string mode;
    std::string input;
    std::string language;
    bool quiet = false;
    bool verbose = false;
    bool json = false;
};

// --json of the commands that run transfers.
void AddJson(CLI::App* command, bool& json) {
    // All three commands bind the same bool. That is unambiguous because one command line may hold
    // at most one command.
    command->add_flag("--json", json,
                      "Print a JSON summary of each run on stdout, one object per line (the texts "
                      "that went to stdout go to stderr instead)");
}

Commands Describe(CLI::App& app, Values& values) {
    app.set_version_flag("--version", std::string("zal-cli ") + kZalVersion,
                         "Show the version and exit");
    app.add_option("--user", values.session.userName, "The supervisor's user name");
    // The handle is kept so that --verbose can exclude it: -q together with -v is a parse error,
    // not a question of which one wins.
    CLI::Option* quiet = app.add_flag(
        "-q,--quiet", values.quiet,
        "transfer, check, watch: print only fatal errors (and, with --json, the summary)");
    app.add_flag(
           "-v,--verbose", values.verbose,
           "transfer, check, watch: also print each line's status text as it is applied; every "
           "command: a database failure with the library's own context and call names")
        ->excludes(quiet);
    app.add_option("--password-file", values.session.passwordFile,
                   "Read the password from the first line of this file (its group and others may "
                   "not read it: mode 0600)");
    // At most one command; that there is one is checked after the parse, so that an unknown
    // option is named before a missing command is.
    app.require_subcommand(0, 1);
    // Lets the app's own options also stand after the command, as in "transfer --user NAME".
    // Subcommands copy this setting when they are added, so it must be set before the first
    // add_subcommand.
    app.fallthrough();
    app.footer(kFooter);

    Commands commands;
    commands.transfer = app.add_subcommand(
        "transfer",
        "Run one transfer on the configured transfer file (product directory + Input), "
        "or on FILE");
    commands.transfer->add_flag("--backup", values.transfer.backup,
                                "Move the file to its backup name (.BAK) after the run");
    // The number alone cannot show whether the option was given, since 0 is a valid value; Cli_Run
    // asks the parser for that after the parse.
    commands.transfer->add_option(
        "--max-deletes", values.transfer.maxDeletes,
        "Apply a file that deletes more persons than MaxDeletes of ZAL.INI allows, up to N "
        "persons in this run (0: no limit)");
    commands.transfer->add_flag("--restart", values.transfer.restart,
                                "Ignore the run journal: apply the file from its first line, "
                                "also when an unfinished run of it could be resumed");
    commands.transfer->add_option("FILE", values.transfer.file, "The transfer file");
    AddJson(commands.transfer, values.json);

    commands.check = app.add_subcommand(
        "check",
        "Check FILE (or the configured transfer file) as transfer would apply it, then undo "
        "everything: no database change, no log beside the file, no backup, no run journal");
    commands.check->add_option("--log", values.check.log,
                               "Write the log here instead of to stdout");
    commands.check->add_option("--max-deletes", values.check.maxDeletes,
                               "Check with up to N deletes allowed instead of MaxDeletes, as "
                               "transfer --max-deletes N would apply the file (0: no limit)");
    commands.check->add_option("FILE", values.check.file, "The transfer file");
    AddJson(commands.check, values.json);

    commands.watch = app.add_subcommand(
        "watch",
        "Automatic mode without a display: transfer and back up each new transfer file "
        "(needs Mode=2); SIGTERM stops it");
    // A value outside 1 to 86400 (one day), such as 0, fails in the parse, before any login.
    // capture_default_str puts the field's present value into the help, so the default is stated
    // only where the field is initialised.
    commands.watch
        ->add_option("--interval", values.watch.intervalSeconds,
                     "Seconds between two looks for the transfer file (a file closed or moved "
                     "in is looked at at once); also how long a file of which it cannot be told "
                     "whether it is still written must stay unchanged")
        ->check(CLI::Range(1, 86400))
        ->capture_default_str();
    AddJson(commands.watch, values.json);

    commands.remove = app.add_subcommand(
        "delete", "Delete Rest: delete every person of the personnel list, from the first one");
    // Required although it is a flag: a bare "delete" ends as a usage error and cannot start
    // deleting.
    commands.remove->add_flag("--rest", values.remove.rest, "Delete from the first person on")
        ->required();
    commands.remove->add_flag("--yes,-y", values.remove.yes, "Do not ask for confirmation");

    commands.mode = app.add_subcommand("mode", "Show the mode, or set it");
    // Optional: without MODE the string stays empty, and the empty string is what Command_Mode
    // receives. NAME of input and language works the same way.
    commands.mode->add_option("MODE", values.mode, "manual or automatic")
        ->check(usage::OneOf({"manual", "automatic"}, true));

    commands.input = app.add_subcommand(
        "input", "Show the transfer file's name and the *.ZAL files to choose from, or choose one");
    commands.input->add_option("NAME", values.input, "A file name among the choices");

    commands.language = app.add_subcommand(
        "language", "Show the language and the libraries to choose from, or choose one");
    commands.language->add_option("NAME", values.language,
                                  "A library's display name (any letter case)");
    return commands;
}

}  // namespace

int Cli_Run(int argc, char** argv, RunObserver* observer, FileSystem* fileSystem) {
    CLI::App app{"zal-cli: the headless ZAL transfer utility"};
    app.name("zal-cli");
    Values values;
    const Commands commands = Describe(app, values);
    StatusCommand status;
    StatusCommand_Add(app, status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end here too, with status 0, before any login.
        return usage::Report(app, error, kExitUsage);
    }
    // Called without a filter, get_subcommands gives the commands found on the command line, not
    // all registered ones, so empty means that none was named.
    if (app.get_subcommands().empty()) {
        return usage::ReportNoCommand(app, kExitUsage);
    }

    // Built only now because the parse fills the flags. For example, "check -q --json" gives Quiet
    // with json true.
    const ConsoleMode mode{values.quiet     ? Verbosity::Quiet
                           : values.verbose ? Verbosity::Verbose
                                            : Verbosity::Normal,
                           values.json};
    values.transfer.mode = mode;
    values.check.mode = mode;
    values.watch.mode = mode;
    // The database library's call names are for -v; the operator reads its sentence.
    Cvsdb_SetReportDetails(values.verbose);
    // Returns before the session is opened, which is why status needs no login.
    if (status.command->parsed()) {
        return Command_Status(status);
    }
    // Comes before the session, so the login already runs with it in place.
    StopSignal_Install();
    // check writes only inside its dry run, which keeps nothing; mode, input and language only
    // read the database for the login.
    if (commands.check->parsed()) {
        // Must be set before session.open, which takes it with the other session options.
        // Transfer, watch and delete keep the default access.
        values.session.access = CvsdbAccess::DryRun;
    } else if (commands.mode->parsed() || commands.input->parsed() || commands.language->parsed()) {
        values.session.access = CvsdbAccess::ReadOnly;
    }
    // Lives until Cli_Run returns. The commands use its texts and database by reference, so each
    // one has to finish within this scope.
    Session session;
    const int opened = session.open(values.session);
    if (opened != kExitOk) {
        return opened;
    }
    const TextProvider& texts = session.texts();
    if (commands.transfer->parsed()) {
        // Separates "--max-deletes 0", an explicit wish for no limit, from an option left out,
        // where MaxDeletes of ZAL.INI applies.
        values.transfer.maxDeletesGiven = commands.transfer->count("--max-deletes") > 0;
        values.transfer.observer = observer;
        values.transfer.fileSystem = fileSystem;
        return Command_Transfer(texts, session.database(), values.transfer);
    }
    if (commands.check->parsed()) {
        values.check.maxDeletesGiven = commands.check->count("--max-deletes") > 0;
        return Command_Check(texts, session.database(), values.check);
    }
    if (commands.watch->parsed()) {
        // Only transfer and watch are handed the observer and the file system; check runs without
        // them.
        values.watch.observer = observer;
        values.watch.fileSystem = fileSystem;
        return Command_Watch(texts, session.database(), values.watch);
    }
    if (commands.remove->parsed()) {
        return Command_Delete(texts, session.database(), values.remove);
    }
    if (commands.mode->parsed()) {
        // Gets no database, as input and language below: for these commands it is opened only for
        // the login.
        return Command_Mode(texts, values.mode);
    }
    if (commands.input->parsed()) {
        return Command_Input(texts, values.input);
    }
    // Reached only by language, since the other commands have returned. A new command needs its
    // own branch above, or it would end up here.
    return Command_Language(session.language(), session.languageDirectory(), values.language);
}
