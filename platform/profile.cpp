#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_dir.h"

namespace {

// One line of a profile file: its text and its line end ("\n", "\r\n" or none for the last
// line), both views into the file's content, so that a write can give back every byte unchanged.
struct Line {
    std::string_view text;
    std::string_view ending;
};

enum class LineKind { Other, Section, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name, blanks dropped
    std::string_view value;  // entry value, blanks and one pair of quotes dropped
};

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// A C string stops at its first NUL; a name or value read from the file does the same.
std::string_view UpToNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::vector<Line> SplitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t newline = content.find('\n', start);
        if (newline == std::string_view::npos) {
            lines.push_back({content.substr(start), {}});
            break;
        }
        std::size_t textEnd = newline;
        if (textEnd > start && content[textEnd - 1] == '\r') {
            --textEnd;
        }
        lines.push_back({content.substr(start, textEnd - start),
                         content.substr(textEnd, newline + 1 - textEnd)});
        start = newline + 1;
    }
    return lines;
}

ParsedLine ParseLine(std::string_view text, bool firstLine) {
    if (firstLine && text.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        text.remove_prefix(kUtf8Mark.size());
    }
    const std::string_view trimmed = Trim(text);
    ParsedLine parsed;
    if (trimmed.empty() || trimmed.front() == ';') {
        return parsed;
    }
    if (trimmed.front() == '[') {
        std::string_view name = trimmed.substr(1);
        const std::size_t close = name.find(']');
        if (close != std::string_view::npos) {
            name = name.substr(0, close);
        }
        parsed.kind = LineKind::Section;
        parsed.name = Trim(UpToNul(name));
        return parsed;
    }
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) {
        return parsed;
    }
    const std::string_view key = Trim(UpToNul(trimmed.substr(0, equals)));
    if (key.empty() || key.size() < Trim(trimmed.substr(0, equals)).size()) {
        return parsed;  // no key, or a NUL inside it: no name can match
    }
    std::string_view value = UpToNul(trimmed.substr(equals + 1));
    value = Trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    parsed.kind = LineKind::Entry;
    parsed.name = key;
    parsed.value = value;
    return parsed;
}

// Where a section and an entry stand in the file.
struct Location {
    std::optional<std::size_t> entry;          // line of the first matching entry
    std::optional<std::size_t> sectionHeader;  // header of the first matching section
    std::size_t sectionLastLine = 0;           // last header or entry line of that section
    std::optional<std::string_view> value;
};

Location Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Location where;
    bool inSection = false;
    bool inFirstSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = ParseLine(lines[i].text, i == 0);
        if (parsed.kind == LineKind::Section) {
            inSection = EqualNoCase(parsed.name, section);
            inFirstSection = inSection && !where.sectionHeader;
            if (inFirstSection) {
                where.sectionHeader = i;
                where.sectionLastLine = i;
            }
            continue;
        }
        if (parsed.kind != LineKind::Entry || !inSection) {
            continue;
        }
        if (inFirstSection) {
            where.sectionLastLine = i;
        }
        if (!where.entry && EqualNoCase(parsed.name, key)) {
            where.entry = i;
            where.value = parsed.value;
        }
    }
    return where;
}

enum class ReadStatus { Ok, Missing, Failed };

// A settings file is a few kilobytes; anything larger is not one.
constexpr std::size_t kProfileMost = std::size_t{1} << 20;

// What a file that is not a regular one is, for the operator.
const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "a file of another kind";
}

std::string NotRegular(mode_t mode) {
    return std::string(KindOf(mode)) +
           ", not a regular file; a settings file must be a regular file of at most 1 MiB";
}

std::string TooLarge() {
    return "larger than 1 MiB; a settings file must be a regular file of at most 1 MiB";
}

// Reads the whole file at `path`. Only a regular file of at most kProfileMost bytes is read: the
// name is looked at before it is opened, so that no device is opened at all, and the open does
// not wait (O_NONBLOCK), so that a FIFO put there in between is refused at once rather than
// waited on. At most kProfileMost + 1 bytes are read, which catches a file that grows.
// `problem`, when given, receives why a file that is there cannot be read.
ReadStatus ReadFile(const std::string& path, std::string& content, std::string* problem = nullptr) {
    content.clear();
    auto fail = [&](std::string why) {
        if (problem) {
            *problem = std::move(why);
        }
        content.clear();
        return ReadStatus::Failed;
    };
    struct stat named {};
    if (stat(path.c_str(), &named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return ReadStatus::Missing;
        }
        return fail(std::strerror(errno));
    }
    if (!S_ISREG(named.st_mode)) {
        return fail(NotRegular(named.st_mode));
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return ReadStatus::Missing;
        }
        return fail(std::strerror(errno));
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
        const int error = errno;
        close(fd);
        return fail(std::strerror(error));
    }
    if (!S_ISREG(opened.st_mode)) {
        close(fd);
        return fail(NotRegular(opened.st_mode));
    }
    if (static_cast<std::uint64_t>(opened.st_size) > kProfileMost) {
        close(fd);
        return fail(TooLarge());
    }
    content.reserve(static_cast<std::size_t>(opened.st_size));
    char chunk[65536];
    while (content.size() <= kProfileMost) {
        const std::size_t room = std::min(sizeof chunk, kProfileMost + 1 - content.size());
        const ssize_t got = read(fd, chunk, room);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            close(fd);
            return fail(std::strerror(error));
        }
        if (got == 0) {
            break;
        }
        content.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    if (content.size() > kProfileMost) {
        return fail(TooLarge());
    }
    return ReadStatus::Ok;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Replaces `path` with `content`: a temporary file in the same folder, flushed to disk, then
// renamed over the old one, so that a crash leaves either the old or the new file. The old file's
// permission bits are kept; a new file gets the umask's.
bool ReplaceFile(const std::string& path, std::string_view content) {
    const std::filesystem::path target(path);
    const std::string folder =
        target.has_parent_path() ? target.parent_path().string() : std::string(".");
    struct stat old {};
    const bool existed = stat(path.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        return false;  // a FIFO, a device or a directory is never replaced by a settings file
    }

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "/." + target.filename().string() + "." + std::to_string(getpid()) +
                    "." + std::to_string(attempt) + ".tmp";
        // O_EXCL already fails on any name that exists, a symbolic link included; O_NOFOLLOW
        // says so once more, so that a link planted under the name can never be written through.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, content);
    if (ok && existed) {
        ok = fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself is made durable through the folder.
    if (const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

// The file a write goes to: a symbolic link is followed, so the link itself stays.
std::string WriteTarget(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
        if (!error) {
            return resolved.string();
        }
    }
    return path;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string_view LineEndingOf(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        if (!line.ending.empty()) {
            return line.ending;
        }
    }
    return "\n";
}

// The entry's value, or the default; a view into `content` or into `defaultValue`.
std::string_view LookUp(const char* section, const char* key, const char* defaultValue,
                        const char* fileName, std::string& content) {
    std::string_view result = defaultValue ? defaultValue : "";
    if (section && key && fileName &&
        ReadFile(Windows_ProfilePath(fileName), content) == ReadStatus::Ok) {
        const Location where = Locate(SplitLines(content), Trim(section), Trim(key));
        if (where.value) {
            result = *where.value;
        }
    }
    return result;
}

int CopyValue(std::string_view value, char* buffer, std::size_t length) {
    if (length > 0) {
        std::memcpy(buffer, value.data(), length);
    }
    buffer[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, int room, const char* fileName) {
    if (buffer == nullptr || room <= 0) {
        return 0;
    }
    std::string content;
    const std::string_view result = LookUp(section, key, defaultValue, fileName, content);
    const std::size_t length = result.size() < static_cast<std::size_t>(room - 1)
                                   ? result.size()
                                   : static_cast<std::size_t>(room - 1);
    return CopyValue(result, buffer, length);
}

int GetPrivateProfileStringWhole(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, int room, const char* fileName) {
    if (buffer == nullptr || room <= 0) {
        return 0;
    }
    std::string content;
    const std::string_view result = LookUp(section, key, defaultValue, fileName, content);
    if (result.size() > static_cast<std::size_t>(room - 1)) {
        buffer[0] = '\0';
        return -1;
    }
    return CopyValue(result, buffer, result.size());
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                         const char* fileName) {
    if (section == nullptr || key == nullptr || fileName == nullptr) {
        return defaultValue;
    }
    std::string content;
    if (ReadFile(Windows_ProfilePath(fileName), content) != ReadStatus::Ok) {
        return defaultValue;
    }
    const Location where = Locate(SplitLines(content), Trim(section), Trim(key));
    if (!where.value) {
        return defaultValue;
    }
    // Leading digits with an optional sign; anything else gives 0. A number too large for an
    // int is held at the int's limit rather than wrapped into another value.
    std::string_view text = *where.value;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        number = number * 10 + (c - '0');
        if (number > static_cast<long long>(INT_MAX) + 1) {
            number = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        number = -number;
    }
    if (number > INT_MAX) {
        number = INT_MAX;
    }
    return static_cast<int>(number);
}

int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const char* fileName) {
    if (section == nullptr || fileName == nullptr || *fileName == '\0') {
        return 0;
    }
    // A line break, a "]" in a section name or an "=" in a key would write other lines than the
    // one asked for; such a write is refused.
    const std::string_view sectionName = Trim(section);
    if (sectionName.empty() || HasLineBreak(sectionName) ||
        sectionName.find(']') != std::string_view::npos) {
        return 0;
    }
    std::string_view keyName;
    if (key) {
        keyName = Trim(key);
        if (keyName.empty() || HasLineBreak(keyName) || keyName.front() == ';' ||
            keyName.front() == '[' || keyName.find('=') != std::string_view::npos) {
            return 0;
        }
    }
    if (value && HasLineBreak(value)) {
        return 0;
    }

    if (std::strchr(fileName, '/') == nullptr) {
        std::error_code ignored;
        std::filesystem::create_directories(Windows_Directory(), ignored);
    }
    const std::string path = WriteTarget(Windows_ProfilePath(fileName));
    std::string content;
    const ReadStatus status = ReadFile(path, content);
    if (status == ReadStatus::Failed) {
        return 0;  // never replace a file that could not be read: its lines would be lost
    }
    if (status == ReadStatus::Missing && (key == nullptr || value == nullptr)) {
        return 1;  // nothing to remove
    }

    const std::vector<Line> lines = SplitLines(content);
    const std::string_view ending = LineEndingOf(lines);
    const Location where = Locate(lines, sectionName, keyName);

    std::string output;
    output.reserve(content.size() + keyName.size() + (value ? std::strlen(value) : 0) + 64);
    const std::string entryText = key && value ? std::string(keyName) + "=" + value : std::string();

    auto appendLine = [&](std::size_t i) {
        output.append(lines[i].text);
        output.append(lines[i].ending);
    };
    auto endWithLineBreak = [&] {
        if (!output.empty() && output.back() != '\n') {
            output.append(ending);
        }
    };

    if (key == nullptr) {
        // Remove the section: its header and every line up to the next header.
        bool dropping = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const ParsedLine parsed = ParseLine(lines[i].text, i == 0);
            if (parsed.kind == LineKind::Section) {
                dropping = EqualNoCase(parsed.name, sectionName);
            }
            if (!dropping) {
                appendLine(i);
            }
        }
    } else if (where.entry) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i != *where.entry) {
                appendLine(i);
                continue;
            }
            if (value == nullptr) {
                continue;  // the entry is removed
            }
            // The entry keeps its indentation and the spelling of its key.
            const std::string_view text = lines[i].text;
            const ParsedLine parsed = ParseLine(text, i == 0);
            output.append(
                text.substr(0, static_cast<std::size_t>(parsed.name.data() - text.data())));
            output.append(parsed.name);
            output.append("=");
            output.append(value);
            output.append(lines[i].ending);
        }
    } else if (value == nullptr) {
        return 1;  // nothing to remove
    } else if (where.sectionHeader) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            appendLine(i);
            if (i == where.sectionLastLine) {
                endWithLineBreak();
                output.append(entryText);
                output.append(ending);
            }
        }
    } else {
        output.append(content);
        endWithLineBreak();
        if (!lines.empty() && !Trim(lines.back().text).empty()) {
            output.append(ending);  // a blank line before the new section
        }
        output.append("[");
        output.append(sectionName);
        output.append("]");
        output.append(ending);
        output.append(entryText);
        output.append(ending);
    }
    return ReplaceFile(path, output) ? 1 : 0;
}

std::string Profile_Problem(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        return std::string();
    }
    std::string content;
    std::string problem;
    ReadFile(Windows_ProfilePath(fileName), content, &problem);
    return problem;
}
