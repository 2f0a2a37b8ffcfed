// Whole transfers into the SQLite database library, each beside its reference in the same run.
//
//   cvsdb_bench [lines] [password lines] [rss lines] [list persons] [check persons]
//                   (defaults 200,000, 200, 1,000,000, 1,000,000 and 1,000,000; 0 skips)
//
// Workloads and references (bench/README.md says what each reference means):
// 1. adds: Transfer_Run of `lines` "P" and "C" add lines (half each) into an empty database, with
//    the group commit that zal-cli uses by default, and the flush that precedes the backup;
//    beside it the same rows inserted through the sqlite3 library one autocommit INSERT per row,
//    and in one transaction, into the same schema in the same journal mode;
// 2. updates: `lines` lines of which half update persons stored by 1 and half add new ones;
// 3. passwords: `password lines` "P" adds that set a password, beside Argon2id at the OWASP
//    minimum on one core;
// 4. memory: peak RSS of a transfer of 1,000 lines and of `rss lines` lines into SQLite, each in
//    a fresh process;
// 5. listing: peak RSS of `cvsdb list persons` on `list persons` persons, beside the sqlite3
//    shell's for the same query;
// 6. full check: the open of a database of `check persons` persons by a writer without a check
//    record (PRAGMA integrity_check) and with a fresh one, beside a transfer of 200,000 "P" adds
//    into that database.
// 8. history: the adds of 1 and the updates of 2 with History=0 into a database of their own,
//    beside the same runs with the history recorded; and the bytes the history adds to the
//    file, against the file's bytes without it.
// 7. (info) rejected lines: a transfer of `lines` lines that are all rejected, beside the journal
//    entries of that many rejected lines written as a run writes them (in groups, with the
//    group's progress entry), which a run that keeps its rejected lines in the journal adds.
// Every goal prints one verdict line, "PASS" or "BELOW TARGET", with the ratio and both figures.
// The exit code is 1 when a goal is missed or a line is rejected.
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/journal_rejects.h"
#include "bench/peak_rss.h"
#include "bench/sqlite_adds.h"
#include "bench/verdict.h"
#include "database/database_tables.h"
#include "engine/transfer_run.h"
#include "product/cvsdb/cvsdb.h"
#include "settings/settings.h"
#include "testing/quiet_sink.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"

namespace {

constexpr double kAddTarget = 100'000.0;
constexpr double kAutocommitGoal = 5.0;
constexpr double kOneTransactionGoal = 0.5;
constexpr double kUpdateTarget = 60'000.0;
constexpr double kPasswordGoal = 0.7;  // times cores times the single-core hash rate
constexpr long kRssLimitKb = 4 * 1024;
constexpr double kListRssGoal = 1.3;
constexpr double kHistoryGoal = 0.85;     // history costs at most 15% of the throughput
constexpr double kHistorySizeGoal = 3.0;  // its bytes at most 3 times the data's

// Argon2id at the OWASP minimum: m = 19 MiB, t = 2, p = 1 (libsodium always uses p = 1).
constexpr unsigned long long kOwaspOps = 2;
constexpr std::size_t kOwaspMemory = 19u << 20;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Half updates of the persons that Bench_WriteAdds gave, half adds of new persons (all "P").
bool WriteUpdates(const std::string& path, long lines) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    for (long i = 0; i < lines; ++i) {
        if (i % 2 == 0) {
            std::fprintf(out, "P,U,Person %07ld,&,&,&,&,&,&,&,&,&,Updated %ld\r\n", i, i);
        } else {
            std::fprintf(out, "P,A,Newer %07ld,,N%07ld,A,D,Sales,Staff,Day shift,English,,\r\n", i,
                         i);
        }
    }
    return std::fclose(out) == 0;
}

bool WritePasswordAdds(const std::string& path, long lines) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    for (long i = 0; i < lines; ++i) {
        std::fprintf(out,
                     "P,A,Person %07ld,,P%07ld,A,D,Sales,Staff,Day shift,English,pw%ld,Comment\r\n",
                     i, i, i);
    }
    return std::fclose(out) == 0;
}

struct RunResult {
    double seconds = 0;
    unsigned lines = 0;
    unsigned errors = 0;
};

// A transfer into `databasePath` as zal-cli runs it, with its default group commit.
RunResult TransferInto(const std::string& databasePath, const std::string& input,
                       std::uint32_t groupLines = kGroupLinesDefault, bool history = true) {
    auto library =
        Cvsdb_Create(databasePath, CvsdbAccess::Write, StorePlugin_InstalledFolder(), history);
    Database database(*library);
    static TransferRun run{};
    run.config.groupLines = groupLines;
    run.config.groupMillis = kGroupMillisDefault;
    QuietSink sink;
    const TableTextProvider texts = TableTextProvider::Visible();
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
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
    result.lines = run.lineCount;
    result.errors += run.errorCount;
    (void)CloseAllTables(database);  // the figures are taken
    return result;
}

// The rows that the add workload stores, inserted straight through the sqlite3 library with
// prepared statements: one autocommit statement per row, or all of them in one transaction.
double RawInserts(const std::string& path, long lines, bool oneTransaction) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                 "PRAGMA foreign_keys = ON",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* person = nullptr;
    sqlite3_stmt* id = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO person (name, pcode, department_id, access_level_id, "
                       "user_group_id, language_id, area_access1, area_access2, password_hash, "
                       "comment, version) VALUES (?1, ?2, (SELECT id FROM department), "
                       "(SELECT id FROM access_level), (SELECT id FROM user_group), "
                       "(SELECT id FROM language), 1, 0, NULL, ?3, 1)",
                       -1, &person, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO person_id (person_id, type, number, pin, validity, "
                       "valid_from, valid_to, version) VALUES (?1, 1, ?2, '1234', 1, 0, 1, 1)",
                       -1, &id, nullptr);
    bool ok = person != nullptr && id != nullptr;
    const auto start = std::chrono::steady_clock::now();
    if (oneTransaction) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    }
    char name[32];
    char pcode[32];
    char comment[32];
    for (long i = 0; ok && i < lines; ++i) {
        std::snprintf(name, sizeof name, "Person %07ld", i);
        std::snprintf(pcode, sizeof pcode, "Person%07ld", i);
        std::snprintf(comment, sizeof comment, "Comment %ld", i);
        sqlite3_bind_text(person, 1, name, -1, SQLITE_STATIC);
        sqlite3_bind_text(person, 2, pcode, -1, SQLITE_STATIC);
        sqlite3_bind_text(person, 3, comment, -1, SQLITE_STATIC);
        ok = sqlite3_step(person) == SQLITE_DONE;
        sqlite3_reset(person);
        if (ok && i % 2 != 0) {
            sqlite3_bind_int64(id, 1, sqlite3_last_insert_rowid(db));
            sqlite3_bind_int64(id, 2, i);
            ok = sqlite3_step(id) == SQLITE_DONE;
            sqlite3_reset(id);
        }
    }
    if (oneTransaction) {
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    const double seconds = Seconds(start);
    sqlite3_finalize(person);
    sqlite3_finalize(id);
    sqlite3_close(db);
    return ok ? seconds : -1;
}

// Argon2id hashes per second on one core, at the OWASP minimum.
double SingleCoreHashRate() {
    if (sodium_init() < 0) {
        return -1;
    }
    constexpr int kHashes = 10;
    char out[crypto_pwhash_STRBYTES];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kHashes; ++i) {
        const std::string password = fmt::format("pw{}", i);
        if (crypto_pwhash_str_alg(out, password.data(), password.size(), kOwaspOps, kOwaspMemory,
                                  crypto_pwhash_ALG_ARGON2ID13) != 0) {
            return -1;
        }
    }
    return kHashes / Seconds(start);
}

// Argon2id hashes per second with `threads` threads hashing at once: what the machine gives right
// now, for comparison (a shared machine rarely has every core free).
double AllCoresHashRate(unsigned threads) {
    constexpr int kHashesEach = 3;
    std::vector<std::thread> workers;
    bool failed = false;
    std::mutex failedMutex;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            char out[crypto_pwhash_STRBYTES];
            for (int i = 0; i < kHashesEach; ++i) {
                if (crypto_pwhash_str_alg(out, "pw", 2, kOwaspOps, kOwaspMemory,
                                          crypto_pwhash_ALG_ARGON2ID13) != 0) {
                    const std::lock_guard<std::mutex> lock(failedMutex);
                    failed = true;
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return failed ? -1 : threads * kHashesEach / Seconds(start);
}

// Lines that validation rejects (an unknown action): the cheapest rejected lines there are.
bool WriteRejectedLines(const std::string& path, long lines) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    for (long i = 0; i < lines; ++i) {
        std::fprintf(out, "P,X,Person %07ld,,X%07ld,A,D,Sales,Staff,Day shift,English,,\r\n", i, i);
    }
    return std::fclose(out) == 0;
}

// A database of `persons` persons, inserted in one transaction.
bool MakeListDatabase(const std::string& path, long persons) {
    return Bench_MakeDatabase(path) && RawInserts(path, persons, true) >= 0;
}

// `lines` "P" adds of persons that Bench_WriteAdds does not name.
bool WriteLaterAdds(const std::string& path, long lines) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    for (long i = 0; i < lines; ++i) {
        std::fprintf(out, "P,A,Later %07ld,,L%07ld,A,D,Sales,Staff,Day shift,English,,\r\n", i, i);
    }
    return std::fclose(out) == 0;
}

// The seconds that a writer's open of `path` takes, up to its first read (the login's).
double WriterOpenSeconds(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    auto library = Cvsdb_Create(path);
    if (library->dbCheckSupervisorPassword("Bench-1") != 0) {
        return -1;
    }
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--rss") == 0) {
        // The child of the memory workload: one transfer of argv[3] into argv[2].
        const RunResult run = TransferInto(argv[2], argv[3]);
        return run.errors == 0 ? 0 : 1;
    }
    const long lines = argc > 1 ? std::atol(argv[1]) : 200'000;
    const long passwordLines = argc > 2 ? std::atol(argv[2]) : 200;
    const long rssLines = argc > 3 ? std::atol(argv[3]) : 1'000'000;
    const long listPersons = argc > 4 ? std::atol(argv[4]) : 1'000'000;
    const long checkPersons = argc > 5 ? std::atol(argv[5]) : 1'000'000;
    if (lines <= 0 || lines > 50'000'000 || passwordLines < 0 || rssLines < 0 || listPersons < 0 ||
        checkPersons < 0) {
        std::fprintf(stderr,
                     "usage: cvsdb_bench [lines] [password lines] [rss lines] [list persons] "
                     "[check persons]\n");
        return 2;
    }
    TempDir dir;
    const auto prepared = [&dir](bool ok) {
        if (!ok) {
            std::fprintf(stderr, "cvsdb_bench: cannot prepare the files in %s\n",
                         dir.path().c_str());
        }
        return ok;
    };

    // 1. Adds, and their references.
    const std::string adds = dir.file("Adds.ZAL");
    const std::string ours = dir.file("ours.db");
    if (!prepared(Bench_WriteAdds(adds, lines) && Bench_MakeDatabase(ours) &&
                  Bench_MakeDatabase(dir.file("autocommit.db")) &&
                  Bench_MakeDatabase(dir.file("one-transaction.db")))) {
        return 1;
    }
    const RunResult added = TransferInto(ours, adds);
    const double addRate = added.lines / added.seconds;
    const double autocommitSeconds = RawInserts(dir.file("autocommit.db"), lines, false);
    const double oneSeconds = RawInserts(dir.file("one-transaction.db"), lines, true);
    if (added.errors != 0 || autocommitSeconds <= 0 || oneSeconds <= 0) {
        std::fprintf(stderr, "cvsdb_bench: the add workload failed (%u rejected)\n", added.errors);
        return 1;
    }
    const double autocommitRate = lines / autocommitSeconds;
    const double oneRate = lines / oneSeconds;
    Verdict("adds, lines/s against 100,000", addRate / kAddTarget, 1.0,
            fmt::format("{:.0f} vs 100000 lines/s", addRate));
    Verdict("adds against sqlite3 autocommit per row", addRate / autocommitRate, kAutocommitGoal,
            fmt::format("{:.0f} vs {:.0f} lines/s", addRate, autocommitRate));
    Verdict("adds against sqlite3 one transaction", addRate / oneRate, kOneTransactionGoal,
            fmt::format("{:.0f} vs {:.0f} lines/s", addRate, oneRate));

    // Each line on its own (GroupLines=1), for comparison: a tenth of the lines.
    {
        const std::string few = dir.file("Few.ZAL");
        const std::string perLine = dir.file("per-line.db");
        if (prepared(Bench_WriteAdds(few, std::max(1L, lines / 10)) &&
                     Bench_MakeDatabase(perLine))) {
            const RunResult alone = TransferInto(perLine, few, 1);
            fmt::print("{:<12} adds with GroupLines=1: {:.0f} lines/s\n", "(info)",
                       alone.lines / alone.seconds);
        }
    }

    // Rejected lines, and what their journal entries cost.
    {
        const std::string rejected = dir.file("Rejected.ZAL");
        const std::string rejectedDb = dir.file("rejected.db");
        const std::string entriesDb = dir.file("entries.db");
        if (prepared(WriteRejectedLines(rejected, lines) && Bench_MakeDatabase(rejectedDb) &&
                     Bench_MakeDatabase(entriesDb))) {
            const RunResult all = TransferInto(rejectedDb, rejected);
            const double entries = Bench_JournalRejects(*Cvsdb_Create(entriesDb), lines);
            if (all.errors != static_cast<unsigned>(lines) || entries <= 0) {
                std::fprintf(stderr, "cvsdb_bench: the rejected-lines workload failed\n");
            } else {
                fmt::print(
                    "{:<12} rejected lines: {:.0f} lines/s; their journal entries alone: "
                    "{:.0f} entries/s, {:.1f}% of that run's time\n",
                    "(info)", lines / all.seconds, lines / entries, 100.0 * entries / all.seconds);
            }
        }
    }

    // 2. Half updates of the persons just added.
    const std::string updates = dir.file("Updates.ZAL");
    if (!prepared(WriteUpdates(updates, lines))) {
        return 1;
    }
    const RunResult updated = TransferInto(ours, updates);
    const double updateRate = updated.lines / updated.seconds;
    if (updated.errors != 0) {
        std::fprintf(stderr, "cvsdb_bench: %u update lines rejected\n", updated.errors);
        Verdict_AllMet() = false;
    }
    Verdict("50% updates, lines/s against 60,000", updateRate / kUpdateTarget, 1.0,
            fmt::format("{:.0f} vs 60000 lines/s", updateRate));

    // 8. The change history: the same adds and updates with History=0, into a database of their
    // own; its throughput beside the runs above, and the bytes that the history added.
    {
        const std::string plain = dir.file("no-history.db");
        if (!prepared(Bench_MakeDatabase(plain))) {
            return 1;
        }
        const RunResult plainAdds = TransferInto(plain, adds, kGroupLinesDefault, false);
        const RunResult plainUpdates = TransferInto(plain, updates, kGroupLinesDefault, false);
        if (plainAdds.errors != 0 || plainUpdates.errors != 0) {
            std::fprintf(stderr, "cvsdb_bench: the History=0 workload failed\n");
            return 1;
        }
        const double plainAddRate = plainAdds.lines / plainAdds.seconds;
        const double plainUpdateRate = plainUpdates.lines / plainUpdates.seconds;
        Verdict("adds with history against History=0", addRate / plainAddRate, kHistoryGoal,
                fmt::format("{:.0f} vs {:.0f} lines/s", addRate, plainAddRate));
        Verdict("50% updates with history against History=0", updateRate / plainUpdateRate,
                kHistoryGoal, fmt::format("{:.0f} vs {:.0f} lines/s", updateRate, plainUpdateRate));
        const double dataBytes = static_cast<double>(std::filesystem::file_size(plain));
        const double historyBytes =
            static_cast<double>(std::filesystem::file_size(ours)) - dataBytes;
        Verdict(
            "history bytes against the data's", historyBytes / dataBytes, kHistorySizeGoal,
            fmt::format("{:.0f} vs {:.0f} bytes for {} lines", historyBytes, dataBytes, 2 * lines),
            true);
    }

    // 3. Passwords.
    if (passwordLines > 0) {
        const std::string withPasswords = dir.file("Passwords.ZAL");
        const std::string passwordDb = dir.file("passwords.db");
        if (!prepared(WritePasswordAdds(withPasswords, passwordLines) &&
                      Bench_MakeDatabase(passwordDb))) {
            return 1;
        }
        const double single = SingleCoreHashRate();
        const RunResult hashed = TransferInto(passwordDb, withPasswords);
        const double hashedRate = hashed.lines / hashed.seconds;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        if (hashed.errors != 0 || single <= 0) {
            std::fprintf(stderr, "cvsdb_bench: the password workload failed\n");
            Verdict_AllMet() = false;
        }
        Verdict("passwords against cores x single-core Argon2id", hashedRate / (cores * single),
                kPasswordGoal,
                fmt::format("{:.1f} lines/s vs {} cores x {:.1f} hashes/s (m=19 MiB, t=2)",
                            hashedRate, cores, single));
        fmt::print("{:<12} Argon2id on {} threads at once: {:.1f} hashes/s\n", "(info)", cores,
                   AllCoresHashRate(cores));
    }

    // 4. Peak RSS of a transfer: 1,000 lines against rssLines.
    if (rssLines > 0) {
        const std::string small = dir.file("Small.ZAL");
        const std::string big = dir.file("Big.ZAL");
        if (!prepared(Bench_WriteAdds(small, 1000) && Bench_WriteAdds(big, rssLines) &&
                      Bench_MakeDatabase(dir.file("rss-small.db")) &&
                      Bench_MakeDatabase(dir.file("rss-big.db")))) {
            return 1;
        }
        const long smallRss =
            Bench_PeakRss({"/proc/self/exe", "--rss", dir.file("rss-small.db"), small});
        const long bigRss = Bench_PeakRss({"/proc/self/exe", "--rss", dir.file("rss-big.db"), big});
        const long growth = bigRss - smallRss;
        const bool known = smallRss > 0 && bigRss > 0;
        // The growth as a share of the 4 MB allowed.
        Verdict("peak RSS growth against 4 MB",
                known ? static_cast<double>(growth) / kRssLimitKb : -1.0, 1.0,
                fmt::format("{} kB for {} lines vs {} kB for 1000 lines: {} kB more", bigRss,
                            rssLines, smallRss, growth),
                true);
    }

    // 5. cvsdb list persons against the sqlite3 shell.
    if (listPersons > 0) {
        const std::string listed = dir.file("list.db");
        if (!prepared(MakeListDatabase(listed, listPersons))) {
            return 1;
        }
        const long ourRss =
            Bench_PeakRss({ZAL_CVSDB_COMMAND, "--database", listed, "list", "persons"});
        const long shellRss = Bench_PeakRss(
            {"/usr/bin/sqlite3", listed,
             "SELECT p.name, p.pcode, d.name, a.name, g.name, l.name, p.area_access1, "
             "p.area_access2, p.password_hash IS NOT NULL, p.comment FROM person p "
             "LEFT JOIN department d ON d.id = p.department_id LEFT JOIN access_level a "
             "ON a.id = p.access_level_id LEFT JOIN user_group g ON g.id = "
             "p.user_group_id LEFT JOIN language l ON l.id = p.language_id ORDER BY "
             "p.name"});
        const bool known = ourRss > 0 && shellRss > 0;
        Verdict("cvsdb list persons RSS against the sqlite3 shell's",
                known ? static_cast<double>(ourRss) / shellRss : -1.0, kListRssGoal,
                fmt::format("{} kB vs {} kB for {} persons", ourRss, shellRss, listPersons), true);
    }

    // 6. The full check of a writer's open against a 200,000-line run into the same database.
    if (checkPersons > 0) {
        const std::string checked = dir.file("check.db");
        const std::string later = dir.file("Later.ZAL");
        constexpr long kRunLines = 200'000;
        if (!prepared(MakeListDatabase(checked, checkPersons) &&
                      WriteLaterAdds(later, kRunLines))) {
            return 1;
        }
        // Without a record the open verifies the file whole; its close records the stamp, so
        // the next open finds the record fresh. The best of three of each.
        double full = 1e9;
        double fresh = 1e9;
        for (int round = 0; round < 3; ++round) {
            std::remove((checked + ".checked").c_str());
            full = std::min(full, WriterOpenSeconds(checked));
            fresh = std::min(fresh, WriterOpenSeconds(checked));
        }
        const RunResult run = TransferInto(checked, later);
        if (run.errors != 0 || full < 0 || fresh < 0) {
            std::fprintf(stderr, "cvsdb_bench: the check workload failed\n");
            Verdict_AllMet() = false;
        }
        // The nightly case: the previous run's close left a fresh record, so the open verifies
        // nothing more than that the file is unchanged. The full check itself, which runs when
        // the file was changed by another program (or has no record yet), is a figure beside it.
        Verdict("writer's open with a fresh check record against a 200,000-line run",
                fresh / run.seconds, 0.10,
                fmt::format("{:.3f} s for {} persons vs {:.3f} s for {} lines", fresh, checkPersons,
                            run.seconds, run.lines),
                true);
        const double check = std::max(0.0, full - fresh);
        fmt::print(
            "{:<12} full check (PRAGMA integrity_check) at a writer's open: {:.3f} s "
            "({:.3f} s open without a record), {:.2f}x the run\n",
            "(info)", check, full, check / run.seconds);
    }
    return Verdict_AllMet() ? 0 : 1;
}
