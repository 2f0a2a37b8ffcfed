/*
 * Works out the numbers shown beside the progress bar. A first pass over the file counts its lines
 * with a LineSplitter, and that count later serves as the total from which the rate and the time
 * left are derived. A total of 0 means unknown and selects a text without a time left. All
 * arithmetic is on whole numbers, so the direction of each rounding matters.
 */
#include "apps/gui/run_progress.h"

#include <algorithm>

#include "base/message_ids.h"
#include "platform/folder_file.h"
#include "platform/shared_file.h"
#include "text/message_text.h"
#include "transfer/line_splitter.h"

std::uint64_t RunProgress_CountLines(const char* path, TextEncoding encoding) {
    // Opened as the product folder's files are: no FIFO or device is waited on.
    const FolderOpen opened = FolderFile_Open(path, FolderOpenRequest{});
    if (!opened.ok()) {
        return 0;
    }
    LineSplitter lines(encoding, nullptr);
    std::string block(256 * 1024, '\0');
    bool readFailed = false;
    for (;;) {
        // Zero is the end of the file and a negative count a failed read; both leave the loop, so
        // the descriptor is closed on either path.
        const long count = SharedFile_Read(opened.fd, block.data(), block.size());
        if (count <= 0) {
            readFailed = count < 0;
            break;
        }
        lines.bytes(block.data(), static_cast<std::size_t>(count));
    }
    (void)SharedFile_Close(opened.fd);  // only read
    // A partial count would pass for a real total, so a failed read gives 0 instead.
    if (readFailed) {
        return 0;
    }
    // Must come before lines(): it ends a last line that has no line end, so "a\rb\nc" counts 3.
    lines.finish();
    return lines.lines();
}

std::string RunProgress_Duration(std::uint64_t seconds) {
    const std::uint64_t hours = seconds / 3600;
    // For 3723 seconds: 62 whole minutes, less the full hour, leaves 2, which gives "1:02:03".
    const std::uint64_t minutes = seconds / 60 % 60;
    const std::uint64_t rest = seconds % 60;
    if (hours > 0) {
        return Text_FormatString("%llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                                 static_cast<unsigned long long>(minutes),
                                 static_cast<unsigned long long>(rest));
    }
    return Text_FormatString("%llu:%02llu", static_cast<unsigned long long>(minutes),
                             static_cast<unsigned long long>(rest));
}

std::string RunProgress_Figures(const TextProvider& texts, std::uint64_t lines, std::uint64_t total,
                                std::uint64_t elapsedMs, bool ended) {
    // Also keeps the division by `lines` further down from dividing by zero.
    if (lines == 0) {
        return {};
    }
    // A run faster than the clock's tick still has a rate.
    const std::uint64_t millis = std::max<std::uint64_t>(elapsedMs, 1);
    // Rounds down, so 1 line in 4000 ms gives a rate of 0, which the time left has to handle
    // separately.
    const std::uint64_t perSecond = lines * 1000 / millis;
    const std::string read = std::to_string(lines);
    const std::string rate = std::to_string(perSecond);
    if (ended) {
        // Rounded to the nearest second: 61500 ms becomes 62 and shows as "1:02", 2285 ms becomes
        // 2.
        const std::string took = RunProgress_Duration((millis + 500) / 1000);
        return Text_FormatString(Text_Get(texts, msg::ProgressDone), read.c_str(), took.c_str(),
                                 rate.c_str());
    }
    if (total == 0) {
        return Text_FormatString(Text_Get(texts, msg::ProgressNoTotal), read.c_str(), rate.c_str());
    }
    // A file that grew after it was counted has nothing left by this count.
    const std::uint64_t remaining = total > lines ? total - lines : 0;
    // Rounded up: "0:00 left" only once nothing is.
    const std::uint64_t leftSeconds = perSecond == 0 ? remaining * millis / lines / 1000
                                                     : (remaining + perSecond - 1) / perSecond;
    // With 1 of 3 lines read in 4000 ms the rate is 0, so the time per line is used: 2 * 4000 / 1
    // / 1000 = 8 seconds. With 50 of 100 read in a second it is (50 + 49) / 50 = 1.
    const std::string left = RunProgress_Duration(leftSeconds);
    return Text_FormatString(Text_Get(texts, msg::ProgressLeft), read.c_str(),
                             std::to_string(total).c_str(), rate.c_str(), left.c_str());
}
