/*
 * Builds the progress line as text and prints nothing itself. With an expected count the line
 * starts with a bar and a percentage, otherwise with the bare count; errors and rate follow, and
 * the status takes whatever width is left. Widths are counted in UTF-8 characters, not bytes.
 */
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
            // Cutting at the next character's first byte keeps all bytes of the one before.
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
        // Capped so that kBarCells - cells cannot go negative: 250 of 200 counts as 200. Division
        // rounds down, so 199 of 200 shows 19 cells and 99%.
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
    // The 2 is the gap before the status: width 60 and 45 characters of figures leave 13.
    const int room = width - CharacterCount(line) - 2;
    if (!figures.status.empty() && room > 0) {
        line += "  " + CutCharacters(figures.status, room);
    }
    return line;
}
