// A whole transfer into the PostgreSQL store of the database library, against COPY.
//
//   pg_bench [lines]      (default 100,000)
//
// On the throwaway cluster of the tests (testing/pg_test_server.h; started here and stopped at
// the end when none runs), or on the server whose socket directory ZAL_TEST_PG_HOST names:
// 1. Transfer_Run of `lines` "P" add lines (department, access level, user group and language
//    given, no password) into an empty database, with a sink that does nothing, and the flush,
//    with zal-cli's default group commit (GroupLines, GroupMillis);
// 2. COPY of the same rows into the same schema in a second database, in one statement;
// 3. for information, a tenth of the lines with every line committed on its own (GroupLines=1),
//    COPY into a table like person without its foreign keys, which shows what their checks
//    cost COPY, and the journal entries of `lines` rejected lines written as a run writes them.
// Prints both rates, the ratio of their times and one PASS or BELOW TARGET line for the goal;
// the exit code is 1 when the run misses 50,000 lines per second or a line is rejected.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "bench/journal_rejects.h"
#include "database/database_tables.h"
#include "engine/transfer_run.h"
#include "product/cvsdb/cvsdb.h"
#include "product/cvsdb/cvsdb_admin.h"
#include "settings/settings.h"
#include "testing/pg_test_server.h"
#include "testing/quiet_sink.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"

namespace {

constexpr double kRunTarget = 50'000.0;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A new database with the schema and the lookup names; its connection string, or empty.
std::string MakeDatabase() {
    std::string error;
    const std::string conninfo = PgTestServer_CreateDatabase(error);
    const bool ok = !conninfo.empty() && CvsdbAdmin_Init(conninfo, "Bench-1", error) &&
                    CvsdbAdmin_AddNames(conninfo, LookupTable::Department, {"Sales"}, error) &&
                    CvsdbAdmin_AddNames(conninfo, LookupTable::AccessLevel, {"Staff"}, error) &&
                    CvsdbAdmin_AddNames(conninfo, LookupTable::UserGroup, {"Day shift"}, error) &&
                    CvsdbAdmin_AddNames(conninfo, LookupTable::Language, {"English"}, error);
    if (!ok) {
        std::fprintf(stderr, "pg_bench: %s\n", error.c_str());
        return {};
    }
    return conninfo;
}

bool WriteTransferFile(const std::string& path, long lines) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    for (long i = 0; i < lines; ++i) {
        std::fprintf(out,
                     "P,A,Person %07ld,,P%07ld,A,D,Sales,Staff,Day shift,English,,Comment %ld\r\n",
                     i, i, i);
    }
    return std::fclose(out) == 0;
}

struct RunResult {
    double seconds = 0;
    unsigned errors = 0;
};

RunResult TransferInto(const std::string& conninfo, const std::string& input,
                       std::uint32_t groupLines, bool history = true) {
    auto library =
        Cvsdb_Create(conninfo, CvsdbAccess::Write, StorePlugin_InstalledFolder(), history);
    Database database(*library);
    static TransferRun run{};
    run.config.groupLines = groupLines;
    run.config.groupMillis = kGroupMillisDefault;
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

// The same rows as the transfer stores (the lookups have the ids 1), by COPY into `table`;
// seconds, or < 0.
double CopyInto(const std::string& conninfo, const char* table, long lines) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        PQfinish(conn);
        return -1;
    }
    const std::string copy = fmt::format(
        "COPY {} (name, pcode, department_id, access_level_id, user_group_id, language_id, "
        "area_access1, area_access2, password_hash, comment, version) FROM STDIN",
        table);
    const auto start = std::chrono::steady_clock::now();
    PGresult* begun = PQexec(conn, copy.c_str());
    bool ok = PQresultStatus(begun) == PGRES_COPY_IN;
    PQclear(begun);
    for (long i = 0; ok && i < lines; ++i) {
        const std::string row =
            fmt::format("Person {:07}\tP{:07}\t1\t1\t1\t1\t1\t0\t\\N\tComment {}\t1\n", i, i, i);
        ok = PQputCopyData(conn, row.data(), static_cast<int>(row.size())) == 1;
    }
    ok = PQputCopyEnd(conn, ok ? nullptr : "aborted") == 1 && ok;
    PGresult* done = PQgetResult(conn);
    ok = ok && PQresultStatus(done) == PGRES_COMMAND_OK;
    PQclear(done);
    const double seconds = Seconds(start);
    PQfinish(conn);
    return ok ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 100'000;
    if (lines <= 0 || lines > 65'535 * 100) {
        std::fprintf(stderr, "usage: pg_bench [lines]\n");
        return 2;
    }
    TempDir dir;
    const std::string input = dir.file("NewData.ZAL");
    const std::string ours = MakeDatabase();
    const std::string theirs = MakeDatabase();
    const long few = std::max(1L, lines / 10);
    const std::string fewInput = dir.file("Few.ZAL");
    const std::string perLine = MakeDatabase();
    const std::string plain = MakeDatabase();
    if (ours.empty() || theirs.empty() || perLine.empty() || plain.empty() ||
        !WriteTransferFile(input, lines) || !WriteTransferFile(fewInput, few)) {
        std::fprintf(stderr, "pg_bench: cannot prepare the databases and the file\n");
        return 1;
    }

    const RunResult run = TransferInto(ours, input, kGroupLinesDefault);
    const double runRate = static_cast<double>(lines) / run.seconds;
    const double copySeconds = CopyInto(theirs, "person", lines);
    // For information: the same COPY into a table of the same columns, defaults, checks and
    // unique indexes but without the four foreign keys, whose checks COPY runs row by row.
    PGconn* conn = PQconnectdb(theirs.c_str());
    PQclear(PQexec(conn, "CREATE TABLE person_without_keys (LIKE person INCLUDING ALL)"));
    PQfinish(conn);
    const double unkeyedSeconds = CopyInto(theirs, "person_without_keys", lines);
    const RunResult alone = TransferInto(perLine, fewInput, 1);
    // The same transfer with History=0, the reference of the change history's cost.
    const RunResult unrecorded = TransferInto(plain, input, kGroupLinesDefault, false);
    // For information: the journal entries of as many rejected lines, as a run writes them.
    const double entriesSeconds = Bench_JournalRejects(*Cvsdb_Create(ours), lines);
    PgTestServer_Drop(ours);
    PgTestServer_Drop(theirs);
    PgTestServer_Drop(perLine);
    PgTestServer_Drop(plain);

    std::printf(
        "Transfer_Run into PostgreSQL, GroupLines=%u: %ld lines, %u rejected, in %.3f s = %.0f "
        "lines/s (target %.0f)\n",
        kGroupLinesDefault, lines, run.errors, run.seconds, runRate, kRunTarget);
    std::printf(
        "%-12s Transfer_Run with group commit, lines/s against %.0f: %.2fx: %.0f vs %.0f "
        "lines/s\n",
        run.errors == 0 && runRate >= kRunTarget ? "PASS" : "BELOW TARGET", kRunTarget,
        runRate / kRunTarget, runRate, kRunTarget);
    {
        const double plainRate = static_cast<double>(lines) / unrecorded.seconds;
        const double ratio = runRate / plainRate;
        std::printf(
            "%-12s Transfer_Run with the change history against History=0: %.2fx (goal >= "
            "0.85x): %.0f vs %.0f lines/s\n",
            unrecorded.errors == 0 && ratio >= 0.85 ? "PASS" : "BELOW TARGET", ratio, runRate,
            plainRate);
    }
    std::printf("%-12s GroupLines=1: %ld lines, %u rejected, %.0f lines/s\n", "(info)", few,
                alone.errors, static_cast<double>(few) / alone.seconds);
    if (entriesSeconds > 0) {
        std::printf(
            "%-12s journal entries of %ld rejected lines: %.0f entries/s, %.1f%% of the "
            "transfer's time\n",
            "(info)", lines, static_cast<double>(lines) / entriesSeconds,
            100.0 * entriesSeconds / run.seconds);
    }
    if (copySeconds < 0) {
        std::printf("COPY of the same rows: FAILED\n");
        return 1;
    }
    std::printf("COPY of the same rows: %ld lines in %.3f s = %.0f lines/s\n", lines, copySeconds,
                static_cast<double>(lines) / copySeconds);
    if (unkeyedSeconds > 0) {
        std::printf("%-12s COPY of the same rows without the foreign keys: %.0f lines/s\n",
                    "(info)", static_cast<double>(lines) / unkeyedSeconds);
    }
    std::printf("time of Transfer_Run / time of COPY: %.1fx (rate %.2f of COPY's)\n",
                run.seconds / copySeconds, copySeconds / run.seconds);
    return run.errors == 0 && runRate >= kRunTarget ? 0 : 1;
}
