// cvsdb: creates, inspects and moves the product's database.
//
//   cvsdb [--database DB] init [--password-file FILE] [--owner ACCOUNT]
//   cvsdb [--database DB] passwd [--password-file FILE]
//   cvsdb [--database DB] add department|access-level|user-group|language NAME...
//   cvsdb [--database DB] list persons|ids|departments|access-levels|user-groups|languages|runs
//   cvsdb [--database DB] upgrade
//   cvsdb copy [--from DB] --to DB
//
// DB is a file path or a PostgreSQL connection string (a postgresql:// URI or libpq keywords);
// the default is key Database of CORVN.INI. Blanks around it are ignored, and a connection
// string is never shown with its password. list (and copy's source) opens the database
// read-only and refuses one of an older schema version; upgrade migrates it.
// The supervisor password comes from a prompt without echo (typed twice) or from the first line
// of a password file that only its owner can read. Exit status 0 on success (--help and
// --version included), 1 on a failure, 64 (EX_USAGE) for a command line that cannot be parsed.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/common/usage_error.h"

#include "platform/password_file.h"
#include "platform/profile.h"
#include "platform/windows_dir.h"
#include "product/cvsdb/cvsdb.h"
#include "product/cvsdb/cvsdb_admin.h"
#include "product/cvsdb/database_owner.h"
#include "product/cvsdb/password_hash.h"

namespace {

constexpr int kExitUsage = 64;

constexpr const char* kFooter =
    R"(DB is a database file or a PostgreSQL connection string; without --database, key
Database of CORVN.INI ($ZAL_WINDIR, else the user's and then the system's corvane
settings folder).

Exit status:
  0  done (also --help and --version)
  1  a failure: the database could not be opened or changed, a password file was
     refused, a name could not be added, the file could not be given to --owner
 64  the command line is wrong (the error names it): nothing was done)";

// `text` without the password of any of the databases that the command names.
std::string Masked(std::string text, const std::vector<std::string>& databases) {
    for (const std::string& location : databases) {
        text = Cvsdb_MaskedText(text, location);
    }
    return text;
}

// Reports the message under the program's name and returns 1, so a failing branch of main can
// leave with a single return statement.
int Fail(const std::string& error) {
    std::cerr << "cvsdb: " << error << '\n';
    return 1;
}

// The same reader, with the same rules, as zal-cli's --password-file.
bool ReadPasswordFile(const std::string& file, std::string& password, std::string& error) {
    PasswordResult result = PasswordFile_Read(file);
    if (!result.ok) {
        error = result.problem;
        return false;
    }
    password = std::move(result.password);
    return true;
}

// Returns false without asking when the terminal settings of stdin cannot be read, and false after
// asking when the input ends before a line arrives.
bool Prompt(const char* question, std::string& answer) {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
        return false;
    }
    termios quiet = saved;
    // Only the echo bit is cleared; the terminal's line editing stays as it was, so a typing
    // mistake can still be corrected.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::cerr << question << std::flush;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    // The outcome is kept instead of returned at once, because the saved settings must come back
    // after a failed read too; otherwise the shell would be left without echo.
    const bool ok = static_cast<bool>(std::getline(std::cin, answer));
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The operator's Enter was not echoed, so the line is ended here.
    std::cerr << '\n';
    return ok;
}

// A password file takes precedence and is never combined with the prompt. On the prompt path a
// true result means that both entries were equal.
bool ReadNewPassword(const std::string& file, std::string& password, std::string& error) {
    if (!file.empty()) {
        return ReadPasswordFile(file, password, error);
    }
    if (!::isatty(STDIN_FILENO)) {
        error = "there is no terminal to ask for the password; give --password-file";
        return false;
    }
    std::string again;
    // When the first question fails, the second is not asked.
    if (!Prompt("New supervisor password: ", password) ||
        !Prompt("Repeat the supervisor password: ", again)) {
        error = "no password was entered";
        return false;
    }
    // The comparison has to come before the wipe of `again`; after a mismatch the first entry is
    // wiped as well.
    const bool same = password == again;
    Password_Wipe(again);
    if (!same) {
        Password_Wipe(password);
        error = "the two passwords differ";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Cvsdb_SetReportsToStderr(true);

    CLI::App app{"Creates and inspects the database of the access-control product."};
    app.name("cvsdb");
    app.set_version_flag("--version", std::string("cvsdb ") + ZAL_VERSION,
                         "Show the version and exit");
    app.footer(kFooter);
    app.fallthrough();
    // That there is a command is checked after the parse, so that an unknown option is named
    // before a missing command is.
    app.require_subcommand(0, 1);
    bool verbose = false;
    app.add_flag("-v,--verbose", verbose,
                 "a database failure with the library's own context and call names");
    std::string database;
    app.add_option("--database", database,
                   "the database file or PostgreSQL connection string (default: from CORVN.INI)");

    std::string passwordFile;
    CLI::App* init =
        app.add_subcommand("init", "create the database and set the supervisor password");
    init->add_option("--password-file", passwordFile,
                     "read the password from the first line of this file (mode 600)");
    std::string owner;
    init->add_option("--owner", owner,
                     "give the new database file to this account (and its folder's group): the "
                     "account of the service that uses it, such as zal");
    CLI::App* passwd = app.add_subcommand("passwd", "change the supervisor password");
    passwd->add_option("--password-file", passwordFile,
                       "read the password from the first line of this file (mode 600)");

    const std::map<std::string, LookupTable> lookupKinds = {
        {"department", LookupTable::Department},
        {"access-level", LookupTable::AccessLevel},
        {"user-group", LookupTable::UserGroup},
        {"language", LookupTable::Language},
    };
    std::string addKind;
    std::vector<std::string> names;
    CLI::App* add = app.add_subcommand("add", "add names to a lookup table");
    add->add_option("KIND", addKind, "department, access-level, user-group or language")
        ->required()
        ->check(usage::OneOf({"department", "access-level", "user-group", "language"}));
    add->add_option("NAME", names, "the names to add, one or more")->required();

    const std::map<std::string, ListKind> listKinds = {
        {"persons", ListKind::Persons},
        {"ids", ListKind::Ids},
        {"departments", ListKind::Departments},
        {"access-levels", ListKind::AccessLevels},
        {"user-groups", ListKind::UserGroups},
        {"languages", ListKind::Languages},
        {"runs", ListKind::Runs},
    };
    std::string listKind;
    CLI::App* list = app.add_subcommand("list", "print a table as tab-separated UTF-8");
    list->add_option("WHAT", listKind,
                     "persons, ids, departments, access-levels, user-groups, languages, or runs "
                     "(the run journal of the transfers)")
        ->required()
        ->check(usage::OneOf({"persons", "ids", "departments", "access-levels", "user-groups",
                              "languages", "runs"}));

    std::string historyPerson;
    std::string historyId;
    std::int64_t historyRun = 0;
    bool historyJson = false;
    CLI::App* history = app.add_subcommand(
        "history", "print the change history, newest first, one line per changed field");
    CLI::Option* byPerson =
        history->add_option("--person", historyPerson, "only the entries of this person");
    CLI::Option* byId =
        history->add_option("--id", historyId, "only the entries of this ID (TYPE:NUMBER)");
    CLI::Option* byRun =
        history->add_option("--run", historyRun, "only the entries of this run of the journal")
            ->check(CLI::PositiveNumber);
    byPerson->excludes(byId)->excludes(byRun);
    byId->excludes(byRun);
    history->add_flag("--json", historyJson, "one JSON object per entry and line");

    CLI::App* upgrade = app.add_subcommand(
        "upgrade", "bring the database to the current schema version (after a full check)");

    std::string copyFrom;
    std::string copyTo;
    CLI::App* copy = app.add_subcommand(
        "copy", "copy everything to another, empty database (a file or a PostgreSQL database)");
    copy->add_option("--from", copyFrom, "the database to copy (default: --database)");
    copy->add_option("--to", copyTo, "the database to copy into: new, or without rows")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return usage::Report(app, e, kExitUsage);
    }
    if (app.get_subcommands().empty()) {
        return usage::ReportNoCommand(app, kExitUsage);
    }
    Cvsdb_SetReportDetails(verbose);

    try {
        database = Cvsdb_TrimmedLocation(database);
        if (database.empty()) {
            // A CORVN.INI that is there but cannot be read would name the default file instead.
            if (const std::string problem = Profile_Problem("CORVN.INI"); !problem.empty()) {
                return Fail(Windows_ProfilePath("CORVN.INI") + ": " + problem);
            }
            database = Cvsdb_DefaultDatabasePath();
        }
        copyFrom = Cvsdb_TrimmedLocation(copyFrom);
        copyTo = Cvsdb_TrimmedLocation(copyTo);
        const std::vector<std::string> named = {database, copyFrom, copyTo};
        const auto fail = [&named](const std::string& text) { return Fail(Masked(text, named)); };
        std::string error;
        if (init->parsed() || passwd->parsed()) {
            // An unknown account is refused before anything is made.
            if (!owner.empty() && !DatabaseOwner_CanGive(database, owner, error)) {
                return fail(error);
            }
            std::string password;
            if (!ReadNewPassword(passwordFile, password, error)) {
                return fail(error);
            }
            const bool ok = init->parsed() ? CvsdbAdmin_Init(database, password, error)
                                           : CvsdbAdmin_SetPassword(database, password, error);
            Password_Wipe(password);
            if (!ok) {
                return fail(error);
            }
            if (!owner.empty() && !DatabaseOwner_GiveTo(database, owner, error)) {
                return fail(error);
            }
            std::cerr << (init->parsed() ? "cvsdb: created " : "cvsdb: changed the password of ")
                      << Cvsdb_MaskedLocation(database) << '\n';
            return 0;
        }
        if (upgrade->parsed()) {
            if (!CvsdbAdmin_Upgrade(database, error)) {
                return fail(error);
            }
            std::cerr << "cvsdb: " << Cvsdb_MaskedLocation(database)
                      << " has the current schema version\n";
            return 0;
        }
        if (copy->parsed()) {
            CvsdbCopyCounts counts;
            if (!CvsdbAdmin_Copy(copyFrom.empty() ? database : copyFrom, copyTo, counts, error)) {
                return fail(error);
            }
            for (const auto& [table, rows] : counts) {
                std::cerr << "cvsdb: copied " << rows << " rows of " << table << '\n';
            }
            return 0;
        }
        if (add->parsed()) {
            if (!CvsdbAdmin_AddNames(database, lookupKinds.at(addKind), names, error)) {
                return fail(error);
            }
            return 0;
        }
        // Each row goes out as it is read, so a listing of any size needs no more memory than
        // one row.
        const auto print = [](std::string_view line) {
            std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
            return static_cast<bool>(std::cout);
        };
        bool listed = false;
        if (history->parsed()) {
            HistoryFilter filter;
            if (byPerson->count() > 0) {
                filter.by = HistoryFilter::By::Person;
                filter.person = historyPerson;
            } else if (byId->count() > 0) {
                if (!CvsdbAdmin_ParseIdKey(historyId, filter, error)) {
                    return fail(error);
                }
            } else if (byRun->count() > 0) {
                filter.by = HistoryFilter::By::Run;
                filter.runId = historyRun;
            }
            listed = CvsdbAdmin_History(database, filter, historyJson, print, error);
        } else {
            listed = CvsdbAdmin_List(database, listKinds.at(listKind), print, error);
        }
        std::cout << std::flush;
        if (!listed && !error.empty()) {
            return fail(error);
        }
        return listed && std::cout ? 0 : 1;
    } catch (const std::exception& e) {
        return Fail(Masked(e.what(), {database, copyFrom, copyTo}));
    }
}
