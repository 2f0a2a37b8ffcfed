// Throughput and memory of the transfer engine on a generated transfer file.
//
//   transfer_bench [lines]            (default 1,000,000)
//
// 1. reader, parser and validation together, in lines per second;
// 2. Transfer_Run with the do-nothing database library and a sink that does nothing;
// 3. peak resident memory of a whole run on 1,000 lines and on `lines` lines, each in a fresh
//    process, so that the two can be compared.
// Each figure is printed with its target; the exit code is 1 when a target is missed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "bench/peak_rss.h"
#include "database/database_tables.h"
#include "engine/transfer_run.h"
#include "testing/null_cvsdb_library.h"
#include "testing/quiet_sink.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"
#include "transfer/input_reader.h"
#include "transfer/record_parser.h"
#include "transfer/record_validation.h"

namespace {

constexpr double kReaderTarget = 1'000'000.0;
constexpr double kRunTarget = 500'000.0;
constexpr long kRssSlackKb = 2 * 1024;

// Mixed valid "C", "P" and "I" lines, written piece by piece so the generator's memory does
// not grow with the file.
bool WriteTransferFile(const std::string& path, long lines) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    for (long i = 0; i < lines; ++i) {
        switch (i % 3) {
            case 0:
                std::fprintf(out,
                             "C,A,Person %07ld,,P%07ld,A,D,Sales,Staff,Day shift,English,"
                             "pw%ld,\"Comment, with a comma\",1,%ld,1234,1,20240101,0800,"
                             "20251231,1800\r\n",
                             i, i, i, i % 99999999);
                break;
            case 1:
                std::fprintf(out, "P,U,Person %07ld,&,&,I,&,&,&,&,&,&,Updated %ld\r\n", i - 1, i);
                break;
            default:
                std::fprintf(out, "I,A,Person %07ld,2,%ld,FFFF,1,20240301,0000,20240331,2359\r\n",
                             i - 2, i % 99999999);
                break;
        }
    }
    return std::fclose(out) == 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reader, parser and validation, as the run drives them, without the database and the log.
double ReaderParserValidation(const std::string& path, long& lines, long& rejected) {
    static char lineBuffer[kLineRoom];
    static TransferRecord record;
    lines = 0;
    rejected = 0;
    InputReader reader;
    const auto start = std::chrono::steady_clock::now();
    if (reader.open(path.c_str()) != msg::Success) {
        return -1;
    }
    while (true) {
        const MessageId result = reader.readLine(lineBuffer);
        if (result != msg::Success && !reader.lastLine().present) {
            break;
        }
        ++lines;
        if (Input_IsDataLine(lineBuffer)) {
            MessageId outcome = Record_Parse(lineBuffer, record);
            if (outcome == msg::Success) {
                outcome = Record_Validate(record);
            }
            if (outcome != msg::Success) {
                ++rejected;
            }
        }
        if (result != msg::Success) {
            break;
        }
    }
    (void)reader.close();
    return Seconds(start);
}

double WholeRun(const std::string& path, TransferRun& run) {
    NullCvsdbLibrary library;
    Database database(library);
    (void)OpenAllTables(database);  // the null library opens every table
    QuietSink sink;
    const TableTextProvider texts = TableTextProvider::Visible();
    std::snprintf(run.inputPath, sizeof run.inputPath, "%s", path.c_str());
    const auto start = std::chrono::steady_clock::now();
    Transfer_Run(run, database, sink, texts);
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--rss") == 0) {
        static TransferRun run{};
        WholeRun(argv[2], run);
        return 0;
    }
    const long lines = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    if (lines <= 0) {
        std::fprintf(stderr, "usage: transfer_bench [lines]\n");
        return 2;
    }

    TempDir dir;
    const std::string big = dir.file("Big.ZAL");
    const std::string small = dir.file("Small.ZAL");
    if (!WriteTransferFile(big, lines) || !WriteTransferFile(small, 1000)) {
        std::fprintf(stderr, "cannot write the transfer files in %s\n", dir.path().c_str());
        return 2;
    }
    bool met = true;

    long read = 0;
    long rejected = 0;
    const double readSeconds = ReaderParserValidation(big, read, rejected);
    const double readRate = read / readSeconds;
    met = met && readRate >= kReaderTarget && rejected == 0;
    fmt::print(
        "reader+parser+validation: {} lines ({} rejected) in {:.3f} s = {:.0f} lines/s "
        "(target {:.0f}) {}\n",
        read, rejected, readSeconds, readRate, kReaderTarget,
        readRate >= kReaderTarget ? "ok" : "BELOW TARGET");

    static TransferRun run{};
    const double runSeconds = WholeRun(big, run);
    const double runRate =
        run.lineCount == static_cast<std::uint32_t>(lines) ? lines / runSeconds : 0.0;
    met = met && runRate >= kRunTarget && run.errorCount == 0;
    fmt::print(
        "Transfer_Run (null library): {} lines, {} errors in {:.3f} s = "
        "{:.0f} lines/s (target {:.0f}) {}\n",
        lines, run.errorCount, runSeconds, runRate, kRunTarget,
        runRate >= kRunTarget ? "ok" : "BELOW TARGET");

    const long smallRss = Bench_PeakRss({"/proc/self/exe", "--rss", small});
    const long bigRss = Bench_PeakRss({"/proc/self/exe", "--rss", big});
    const bool flat = smallRss > 0 && bigRss > 0 && bigRss - smallRss <= kRssSlackKb;
    met = met && flat;
    fmt::print(
        "peak RSS: {} kB for 1000 lines, {} kB for {} lines, difference {} kB (limit {} "
        "kB) {}\n",
        smallRss, bigRss, lines, bigRss - smallRss, kRssSlackKb, flat ? "ok" : "ABOVE LIMIT");
    return met ? 0 : 1;
}
