// The spool copy of a big transfer file: copied in 1 MiB blocks, hashed and split into lines in
// the same pass, synced. The reference, in the same run, is a plain copy of the same file in the
// same blocks, synced, with nothing else done: what the disk and the page cache give.
//
//   spool_bench [megabytes] [folder]   (defaults 100 and a new folder under the temp folder)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "bench/verdict.h"
#include "testing/temp_dir.h"
#include "transfer/input_spool.h"

namespace {

// Each round times a plain copy and then a spool copy of the same generated file. The fastest
// successful time of each kind is kept, so one slow round does not decide the ratio.
constexpr int kRounds = 3;
constexpr double kGoal = 0.5;  // of the plain copy's rate
constexpr double kMegabyte = 1024.0 * 1024.0;

// Builds one block of whole lines, at least kSpoolBlock long, and writes it repeatedly until the
// file holds exactly `bytes`. Memory use therefore does not grow with the file.
bool WriteBigFile(const std::string& path, std::size_t bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    std::string block;
    for (std::size_t i = 0; block.size() < kSpoolBlock; ++i) {
        block += fmt::format("P;A;{:08};Surname{};Firstname;;;;;;;;\r\n", i, i % 977);
    }
    std::size_t written = 0;
    while (written < bytes) {
        // The last piece is cut to the size still needed, so the file may end in the middle of a
        // line.
        const std::size_t count = std::min(block.size(), bytes - written);
        if (std::fwrite(block.data(), 1, count, out) != count) {
            std::fclose(out);
            return false;
        }
        written += count;
    }
    // Closing flushes what stdio still buffers, so a late write error, such as a full disk, shows
    // only here.
    return std::fclose(out) == 0;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The reference: read and write in the same blocks, sync, remove.
double PlainCopy(const std::string& source, const std::string& folder) {
    const std::string target = folder + "/plain-copy.tmp";
    const auto start = std::chrono::steady_clock::now();
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) {
        return -1;
    }
    const std::unique_ptr<char[]> block(new char[kSpoolBlock]);
    bool ok = true;
    while (true) {
        const ssize_t got = read(in, block.get(), kSpoolBlock);
        // Zero is the end of the file and a normal finish; a negative count is a read error and
        // fails the copy.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // A short write counts as a failure, so a returned time always stands for a complete copy.
        if (write(out, block.get(), static_cast<std::size_t>(got)) != got) {
            ok = false;
            break;
        }
    }
    // The sync comes first in the condition so that it runs even after a failed copy; its cost
    // belongs to the measured time.
    ok = fsync(out) == 0 && ok;
    close(in);
    close(out);
    const double seconds = Seconds(start);
    // Removed after the clock has stopped, and also when the copy failed.
    unlink(target.c_str());
    return ok ? seconds : -1;
}

// Returns the seconds from opening the source until it is closed again, or -1 on failure. `lines`
// stays unchanged when the source cannot be opened.
double SpoolCopy(const std::string& source, const std::string& folder, std::uint64_t& lines) {
    const auto start = std::chrono::steady_clock::now();
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return -1;
    }
    InputSpool spool = InputSpool_Copy(in, folder, TextEncoding::Windows1252, nullptr);
    close(in);
    const double seconds = Seconds(start);
    lines = spool.lines;
    if (spool.spool.outcome != SpoolOutcome::Copied) {
        return -1;
    }
    // Closing and removing the spool fall outside the measured time, and the result of the removal
    // is ignored.
    spool.spool.spool.close();
    int error = 0;
    (void)Spool_Remove(folder, spool.spool.sha256, error);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 and gets the usage message, as a negative size does.
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 100;
    if (megabytes <= 0) {
        std::fprintf(stderr, "usage: spool_bench [megabytes] [folder]\n");
        return 2;
    }
    TempDir temp;
    // The folder argument places only the copies; the source stays in the temp folder, so the two
    // may be on different disks.
    const std::string folder = argc > 2 ? argv[2] : temp.path();
    const std::string source = temp.file("Big.ZAL");
    const auto bytes = static_cast<std::size_t>(megabytes) * 1024 * 1024;
    if (!WriteBigFile(source, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", source.c_str());
        return 2;
    }

    double plainBest = -1;
    double spoolBest = -1;
    std::uint64_t lines = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double plain = PlainCopy(source, folder);
        const double spool = SpoolCopy(source, folder, lines);
        // A failed copy returns -1 and is skipped; a negative best means that no round has
        // succeeded yet.
        if (plain > 0 && (plainBest < 0 || plain < plainBest)) {
            plainBest = plain;
        }
        if (spool > 0 && (spoolBest < 0 || spool < spoolBest)) {
            spoolBest = spool;
        }
    }
    const double megabytesCopied = static_cast<double>(bytes) / kMegabyte;
    // For example, 100 MB in 0.25 s is 400 MB/s; against a plain copy at 800 MB/s the ratio is
    // 0.50, which just meets the goal.
    const double spoolRate = spoolBest > 0 ? megabytesCopied / spoolBest : -1;
    const double plainRate = plainBest > 0 ? megabytesCopied / plainBest : -1;
    fmt::print("{:<12} spool copy of {} MB, {} lines: {:.0f} MB/s; plain copy {:.0f} MB/s\n",
               "(info)", megabytes, lines, spoolRate, plainRate);
    // If either copy failed in every round, the ratio is -1, which misses the goal and makes the
    // exit code 1.
    Verdict("spool copy (hash and lines) against a plain synced copy",
            spoolRate > 0 && plainRate > 0 ? spoolRate / plainRate : -1, kGoal,
            fmt::format("{:.0f} vs {:.0f} MB/s", spoolRate, plainRate));
    return Verdict_AllMet() ? 0 : 1;
}
