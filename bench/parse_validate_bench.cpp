// Record_Parse and Record_Validate over a mix of "C", "P" and "I" lines, without the reader.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "transfer/record_parser.h"
#include "transfer/record_validation.h"

namespace {

const std::vector<std::string>& Lines() {
    // Built once, on the first call, which the benchmark makes before its timed loop. The literal
    // with \xe7 is split because the "a" after it is a hex digit and would be read into the
    // escape.
    static const std::vector<std::string> lines = {
        "C,A,\"Smith, John\",,PC0001,A,D,Sales,Level 1,Staff,English,secret,first hire,1,"
        "12345678,1234,1,20240101,0800,20241231,1700",
        "P,U,Jones,Jones-Miller,&,&,I,Service,&,Staff,Deutsch,,moved to service",
        "I,A,Smith,6,00004711,FFFF,0,20240301,0000,20380118,2359",
        "c,u,Brown,,PC0003,a,a,Stores,Level 2,Night shift,English,&,&,2,7654321,&,&,&,&,&,&",
        "I,D,Brown,2,7654321,,,,,,",
        "P,A,\"  Keller \",,PC0004,A,A,Office,Level 3,Day shift,Fran\xe7"
        "ais,pw,\"note, with comma\"",
    };
    return lines;
}

void BM_ParseAndValidate(benchmark::State& state) {
    const std::vector<std::string>& lines = Lines();
    TransferRecord record{};
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& line = lines[next];
        // Wraps by comparison, since six lines are no power of two: after index 5 comes 0.
        next = next + 1 == lines.size() ? 0 : next + 1;
        MessageId result = Record_Parse(line.c_str(), record);
        if (result == msg::Success) {
            result = Record_Validate(record);
        }
        // Keeps the compiler from dropping work whose results nothing else reads.
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(record);
    }
    // One iteration is one line, so the rate is lines per second, averaged over the mix.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAndValidate);

void BM_DateIsValid(benchmark::State& state) {
    const char* dates[] = {"20240101", "19991231", "20380118", "20240230"};
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Date_IsValid(dates[next]));
        // The mask needs exactly four dates: 3 + 1 = 4, and 4 & 3 = 0.
        next = (next + 1) & 3;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DateIsValid);

}  // namespace

BENCHMARK_MAIN();
