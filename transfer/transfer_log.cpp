#include "transfer/transfer_log.h"

#include <cstring>
#include <string>

#include "platform/shared_file.h"
#include "platform/win_path.h"

namespace {

constexpr std::size_t kCopyRoom = 1024;
// "& ", the text, CR LF and NUL; in a UTF-8 note a character takes up to three bytes.
constexpr std::size_t kNoteRoom = 4 + 3 * kLogNoteChars + 1;

// What a log's bits never hold: execute bits, and write permission for group and others.
constexpr unsigned kLogModeNever = 0111 | 0022;

// The size that tests of a full disk give the log; 0: none.
std::uint64_t g_sizeLimit = 0;

// Writes `count` bytes at `offset`, the log's end; with a size limit for tests, only the part
// below the limit, and then fails as a full file system does.
bool WriteAt(int fd, std::uint64_t offset, const char* data, std::size_t count) {
    if (g_sizeLimit == 0 || offset + count <= g_sizeLimit) {
        return SharedFile_Write(fd, data, count) == static_cast<long>(count);
    }
    const std::size_t fits =
        offset < g_sizeLimit ? static_cast<std::size_t>(g_sizeLimit - offset) : 0;
    if (fits > 0) {
        (void)SharedFile_Write(fd, data, fits);
    }
    return false;
}

bool MakeSiblingPath(const char* inputPath, const char* extension, char* out) {
    out[0] = '\0';
    if (inputPath == nullptr) {
        return false;
    }
    const std::size_t length = strnlen(inputPath, kPathRoom);
    if (length == 0 || length >= static_cast<std::size_t>(kPathRoom)) {
        return false;
    }
    PathParts parts = Path_Split(std::string_view(inputPath, length));
    parts.extension = extension;
    const std::string path = Path_Make(parts);
    if (path.size() >= static_cast<std::size_t>(kPathRoom)) {
        return false;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// "& " + text + CR LF into `note` (kNoteRoom bytes), the text cut to kLogNoteChars
// characters and written in `encoding`. Returns the number of bytes to write.
std::size_t BuildNoteLine(const char* text, TextEncoding encoding, char* note) {
    const std::size_t length = strnlen(text, kLogNoteChars);
    std::string utf8;
    std::string_view bytes(text, length);
    if (encoding == TextEncoding::Utf8) {
        utf8 = Cp1252_ToUtf8(bytes);
        bytes = utf8;
    }
    note[0] = '&';
    note[1] = ' ';
    std::memcpy(note + 2, bytes.data(), bytes.size());
    note[2 + bytes.size()] = '\r';
    note[3 + bytes.size()] = '\n';
    note[4 + bytes.size()] = '\0';
    return bytes.size() + 4;
}

// Writes the line and its CR LF in one piece; a line longer than the usual buffer takes a
// buffer of its own size.
bool WriteCopiedLine(int fd, std::uint64_t offset, std::string_view line) {
    char buffer[kCopyRoom];
    std::string large;
    char* out = buffer;
    if (line.size() + 2 > sizeof buffer) {
        large.resize(line.size() + 2);
        out = large.data();
    }
    std::memcpy(out, line.data(), line.size());
    out[line.size()] = '\r';
    out[line.size() + 1] = '\n';
    return WriteAt(fd, offset, out, line.size() + 2);
}

MessageId Append(const char* logPath, const char* text, std::string_view line, TextEncoding notes,
                 std::uint64_t* logEnd) {
    char note[kNoteRoom];
    const std::size_t noteLength =
        text != nullptr && *text != '\0' ? BuildNoteLine(text, notes, note) : 0;

    if (logPath == nullptr || *logPath == '\0') {
        return msg::LogOpenFailed;
    }
    const int fd = SharedFile_Open(logPath, ShareOpen::Write);
    if (fd < 0) {
        return msg::LogOpenFailed;
    }
    const long start = SharedFile_SeekEnd(fd);
    bool written = start >= 0;
    if (written && noteLength > 0) {
        written = WriteAt(fd, static_cast<std::uint64_t>(start), note, noteLength);
    }
    if (written && !line.empty()) {
        written = WriteCopiedLine(fd, static_cast<std::uint64_t>(start) + noteLength, line);
    }
    if (!written) {
        SharedFile_Close(fd);
        return msg::LogWriteFailed;
    }
    if (SharedFile_Close(fd) != 0) {
        return msg::LogCloseFailed;
    }
    if (logEnd != nullptr) {
        *logEnd =
            static_cast<std::uint64_t>(start) + noteLength + (line.empty() ? 0 : line.size() + 2);
    }
    return msg::Success;
}

}  // namespace

bool Log_MakePath(const char* inputPath, char* logPath) {
    return MakeSiblingPath(inputPath, ".LOG", logPath);
}

bool Backup_MakePath(const char* inputPath, char* backupPath) {
    return MakeSiblingPath(inputPath, "BAK", backupPath);
}

unsigned Log_ModeFor(unsigned inputMode) {
    return inputMode & 0666 & ~kLogModeNever & ~SharedFile_Umask();
}

MessageId Log_Create(const char* logPath, unsigned inputMode, bool byteOrderMark) {
    const unsigned bits = Log_ModeFor(inputMode);
    const int fd = SharedFile_Open(logPath, ShareOpen::CreateWrite, bits);
    if (fd < 0) {
        return msg::LogCreateFailed;
    }
    // An emptied old log keeps its own bits unless they are set here. A log owned by someone
    // else cannot be changed, and is still written.
    SharedFile_SetMode(fd, bits);
    if (byteOrderMark &&
        SharedFile_Write(fd, kUtf8ByteOrderMark.data(), kUtf8ByteOrderMark.size()) !=
            static_cast<long>(kUtf8ByteOrderMark.size())) {
        SharedFile_Close(fd);
        return msg::LogWriteFailed;
    }
    return SharedFile_Close(fd) == 0 ? msg::Success : msg::LogCloseFailed;
}

MessageId Log_AppendEntry(const char* logPath, const char* entry, std::string_view line,
                          TextEncoding notes, std::uint64_t* logEnd) {
    return Append(logPath, entry, line, notes, logEnd);
}

MessageId Log_AppendNote(const char* logPath, const char* text, TextEncoding notes,
                         std::uint64_t* logEnd) {
    return Append(logPath, text, std::string_view(), notes, logEnd);
}

MessageId Log_Truncate(const char* logPath, std::uint64_t size) {
    if (logPath == nullptr || *logPath == '\0') {
        return msg::LogOpenFailed;
    }
    const int fd = SharedFile_Open(logPath, ShareOpen::Write);
    if (fd < 0) {
        return msg::LogOpenFailed;
    }
    std::uint64_t current = 0;
    if (!SharedFile_SizeOf(fd, current) || current < size || !SharedFile_Truncate(fd, size)) {
        SharedFile_Close(fd);
        return msg::LogWriteFailed;
    }
    return SharedFile_Close(fd) == 0 ? msg::Success : msg::LogCloseFailed;
}

void Log_SetSizeLimitForTesting(std::uint64_t size) {
    g_sizeLimit = size;
}

MessageId Input_Backup(const char* inputPath) {
    char backupPath[kPathRoom];
    if (!Backup_MakePath(inputPath, backupPath)) {
        return msg::BackupRenameFailed;
    }
    // A transfer file that already has the backup's name would be deleted as its own old backup
    // and then be missing for the rename; it stays where it is instead.
    if (std::strcmp(backupPath, inputPath) == 0) {
        return msg::BackupRenameFailed;
    }
    if (SharedFile_Exists(backupPath) && !SharedFile_Delete(backupPath)) {
        return msg::InputOpenFailed;
    }
    return SharedFile_Rename(inputPath, backupPath) ? msg::Success : msg::BackupRenameFailed;
}
