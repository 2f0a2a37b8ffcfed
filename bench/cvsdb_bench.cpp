// A whole transfer into the SQLite database library, against the sqlite3 command.
//
//   cvsdb_bench [lines] [lines with passwords]      (defaults 100,000 and 2,000)
//
// 1. Transfer_Run of `lines` "P" add lines (department, access level, user group and language
//    given, no password) into an empty database, with a sink that does nothing, and the flush
//    that precedes the backup of the transfer file;
// 2. the sqlite3 command doing the same inserts into the same schema, one autocommit statement
//    per line, in the same journal mode (WAL, synchronous=NORMAL);
// 3. Transfer_Run of `lines with passwords` such lines that also give a password.
// Prints the rates and the ratio of 1 to 2; the exit code is 1 when the run misses 20,000 lines
// per second or a line is rejected.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "database/database_tables.h"
#include "engine/transfer_run.h"
#include "product/cvsdb/cvsdb.h"
#include "product/cvsdb/cvsdb_admin.h"
#include "testing/quiet_sink.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"

namespace {

constexpr double kRunTarget = 20'000.0;
constexpr double kRatioGoal = 1.5;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool MakeDatabase(const std::string& path) {
    std::string error;
    const bool ok = CvsdbAdmin_Init(path, "Bench-1", error) &&
                    CvsdbAdmin_AddNames(path, LookupTable::Department, {"Sales"}, error) &&
                    CvsdbAdmin_AddNames(path, LookupTable::AccessLevel, {"Staff"}, error) &&
                    CvsdbAdmin_AddNames(path, LookupTable::UserGroup, {"Day shift"}, error) &&
                    CvsdbAdmin_AddNames(path, LookupTable::Language, {"English"}, error);
    if (!ok) {
        std::fprintf(stderr, "cvsdb_bench: %s\n", error.c_str());
    }
    return ok;
}

bool WriteTransferFile(const std::string& path, long lines, bool passwords) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    for (long i = 0; i < lines; ++i) {
        const std::string password = passwords ? fmt::format("pw{}", i) : "";
        std::fprintf(
            out, "P,A,Person %07ld,,P%07ld,A,D,Sales,Staff,Day shift,English,%s,Comment %ld\r\n", i,
            i, password.c_str(), i);
    }
    return std::fclose(out) == 0;
}

// The same rows as the transfer stores, as the sqlite3 command would insert them.
bool WriteSqlScript(const std::string& path, long lines) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    std::fprintf(out,
                 ".bail on\nPRAGMA journal_mode = WAL;\nPRAGMA synchronous = NORMAL;\n"
                 "PRAGMA foreign_keys = ON;\n");
    for (long i = 0; i < lines; ++i) {
        std::fprintf(out,
                     "INSERT INTO person (name, pcode, department_id, access_level_id, "
                     "user_group_id, language_id, area_access1, area_access2, password_hash, "
                     "comment, version) VALUES ('Person %07ld', 'P%07ld', "
                     "(SELECT id FROM department WHERE name = 'Sales'), "
                     "(SELECT id FROM access_level WHERE name = 'Staff'), "
                     "(SELECT id FROM user_group WHERE name = 'Day shift'), "
                     "(SELECT id FROM language WHERE name = 'English'), 1, 0, NULL, "
                     "'Comment %ld', 1);\n",
                     i, i, i);
    }
    return std::fclose(out) == 0;
}

struct RunResult {
    double seconds = 0;
    unsigned errors = 0;
};

RunResult TransferInto(const std::string& databasePath, const std::string& input) {
    auto library = Cvsdb_Create(databasePath);
    Database database(*library);
    static TransferRun run{};
    QuietSink sink;
    const TableTextProvider texts = TableTextProvider::Visible();
    const auto start = std::chrono::steady_clock::now();
    RunResult result;
    if (OpenAllTables(database) != 0) {
        result.errors = 1;
        return result;
    }
    std::snprintf(run.inputPath, sizeof run.inputPath, "%s", input.c_str());
    Transfer_Run(run, database, sink, texts);
    if (Database_Flush(database) != 0) {
        ++result.errors;
    }
    result.seconds = Seconds(start);
    result.errors += run.errorCount;
    (void)CloseAllTables(database);  // the figures are taken
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 100'000;
    const long passwordLines = argc > 2 ? std::atol(argv[2]) : 2'000;
    if (lines <= 0 || lines > 65'535 * 100 || passwordLines < 0) {
        std::fprintf(stderr, "usage: cvsdb_bench [lines] [lines with passwords]\n");
        return 2;
    }
    TempDir dir;
    const std::string input = dir.file("NewData.ZAL");
    const std::string script = dir.file("inserts.sql");
    const std::string ours = dir.file("ours.db");
    const std::string theirs = dir.file("sqlite3.db");
    if (!MakeDatabase(ours) || !MakeDatabase(theirs) || !WriteTransferFile(input, lines, false) ||
        !WriteSqlScript(script, lines)) {
        std::fprintf(stderr, "cvsdb_bench: cannot prepare the files in %s\n", dir.path().c_str());
        return 1;
    }

    const RunResult run = TransferInto(ours, input);
    const double runRate = static_cast<double>(lines) / run.seconds;

    const auto start = std::chrono::steady_clock::now();
    const std::string command = "sqlite3 '" + theirs + "' < '" + script + "' > /dev/null";
    const int status = std::system(command.c_str());
    const double cliSeconds = Seconds(start);
    const double cliRate = static_cast<double>(lines) / cliSeconds;

    std::printf(
        "Transfer_Run into SQLite: %ld lines, %u rejected, in %.3f s = %.0f lines/s "
        "(target %.0f)\n",
        lines, run.errors, run.seconds, runRate, kRunTarget);
    std::printf("sqlite3 command, same inserts: %ld lines in %.3f s = %.0f lines/s%s\n", lines,
                cliSeconds, cliRate, status == 0 ? "" : " (FAILED)");
    std::printf("time of Transfer_Run / time of sqlite3: %.2fx (goal at most %.1fx)\n",
                cliSeconds > 0 ? run.seconds / cliSeconds : 0.0, kRatioGoal);

    bool ok = run.errors == 0 && runRate >= kRunTarget;
    if (passwordLines > 0) {
        const std::string withPasswords = dir.file("Passwords.ZAL");
        const std::string passwordDb = dir.file("passwords.db");
        if (!MakeDatabase(passwordDb) || !WriteTransferFile(withPasswords, passwordLines, true)) {
            return 1;
        }
        const RunResult hashed = TransferInto(passwordDb, withPasswords);
        std::printf(
            "Transfer_Run with passwords: %ld lines, %u rejected, in %.3f s = %.0f "
            "lines/s\n",
            passwordLines, hashed.errors, hashed.seconds,
            static_cast<double>(passwordLines) / hashed.seconds);
        ok = ok && hashed.errors == 0;
    }
    return ok ? 0 : 1;
}
