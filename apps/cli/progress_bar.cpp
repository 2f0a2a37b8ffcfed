#include "apps/cli/progress_bar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "platform/cp1252.h"

namespace {

constexpr int kBarCells = 20;

// Characters of a UTF-8 text (continuation bytes do not count).
int CharacterCount(const std::string& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The first `characters` characters of a UTF-8 text.
std::string CutCharacters(const std::string& text, int characters) {
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == characters) {
                return text.substr(0, i);
            }
            ++seen;
        }
    }
    return text;
}

}  // namespace

std::string ProgressBar_Render(const ProgressFigures& figures, int width) {
    std::string line;
    if (figures.expectedLines > 0) {
        const std::uint64_t done = std::min(figures.linesRead, figures.expectedLines);
        const int cells = static_cast<int>(done * kBarCells / figures.expectedLines);
        const int percent = static_cast<int>(done * 100 / figures.expectedLines);
        line = fmt::format("[{}{}] {:3}%  {} {}/{}", std::string(cells, '#'),
                           std::string(kBarCells - cells, '.'), percent, figures.linesLabel,
                           figures.linesRead, figures.expectedLines);
    } else {
        line = fmt::format("{} {}", figures.linesLabel, figures.linesRead);
    }
    line += fmt::format("  {} {}  {:.0f}/s", figures.errorsLabel, figures.errors,
                        figures.linesPerSecond);
    const int room = width - CharacterCount(line) - 2;
    if (!figures.status.empty() && room > 0) {
        line += "  " + CutCharacters(figures.status, room);
    }
    return line;
}

std::uint64_t ProgressBar_CountLines(const char* path) {
    // A FIFO or device at the path is no transfer file: it is neither waited on nor read.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return 0;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return 0;
    }
    // As the reader cuts them: a line ends at CR, at LF, or at CR LF, which is one end.
    std::uint64_t lines = 0;
    bool textAfterLastEnd = false;
    bool afterCr = false;
    bool first = true;
    char block[65536];
    for (;;) {
        const ssize_t count = read(fd, block, sizeof block);
        if (count <= 0) {
            break;
        }
        ssize_t i = 0;
        // The byte-order mark belongs to no line.
        if (first && std::string_view(block, static_cast<std::size_t>(count))
                         .starts_with(kUtf8ByteOrderMark)) {
            i = static_cast<ssize_t>(kUtf8ByteOrderMark.size());
        }
        first = false;
        for (; i < count; ++i) {
            const char c = block[i];
            if (c == '\r' || (c == '\n' && !afterCr)) {
                ++lines;
                textAfterLastEnd = false;
            } else if (c != '\n') {
                textAfterLastEnd = true;
            }
            afterCr = c == '\r';
        }
    }
    close(fd);
    return lines + (textAfterLastEnd ? 1 : 0);
}
