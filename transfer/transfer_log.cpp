#include "transfer/transfer_log.h"

#include <cerrno>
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

// Writes all `count` bytes at the log's end through the run's file steps.
bool WriteAll(FileSystem& files, int fd, const char* data, std::size_t count) {
    return files.write(fd, data, count) == static_cast<long>(count);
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
bool WriteCopiedLine(FileSystem& files, int fd, std::string_view line) {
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
    return WriteAll(files, fd, out, line.size() + 2);
}

// Opens the run's log for writing; fixes which file it is on the first open. False, with the
// failure kept in `log`, when it cannot be opened.
bool OpenLog(LogFile& log, bool create, unsigned createMode, WriterOpen& open) {
    if (log.path == nullptr || *log.path == '\0') {
        log.failure = FolderOpenFailure::System;
        log.error = ENOENT;
        return false;
    }
    open = log.files().openForWriting(log.path, create, createMode, log.key);
    log.failure = open.failure;
    log.error = open.error;
    log.holder = open.holder;
    if (!open.ok()) {
        return false;
    }
    if (!log.key.known()) {
        log.key = open.key;
    }
    return true;
}

bool Failed(LogFile& log, int error) {
    log.failure = FolderOpenFailure::System;
    log.error = error;
    return false;
}

MessageId Append(LogFile& log, const char* text, std::string_view line, TextEncoding notes,
                 std::uint64_t* logEnd) {
    char note[kNoteRoom];
    const std::size_t noteLength =
        text != nullptr && *text != '\0' ? BuildNoteLine(text, notes, note) : 0;

    WriterOpen open;
    if (!OpenLog(log, false, 0, open)) {
        return msg::LogOpenFailed;
    }
    FileSystem& files = log.files();
    const long start = SharedFile_SeekEnd(open.fd);
    bool written = start >= 0 || Failed(log, errno);
    if (written && noteLength > 0) {
        written = WriteAll(files, open.fd, note, noteLength) || Failed(log, errno);
    }
    if (written && !line.empty()) {
        written = WriteCopiedLine(files, open.fd, line) || Failed(log, errno);
    }
    if (!written) {
        files.close(open);
        return msg::LogWriteFailed;
    }
    if (files.close(open) != 0) {
        Failed(log, errno);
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

MessageId Log_Create(LogFile& log, unsigned inputMode, bool byteOrderMark) {
    const unsigned bits = Log_ModeFor(inputMode);
    WriterOpen open;
    if (!OpenLog(log, true, bits, open)) {
        return msg::LogCreateFailed;
    }
    FileSystem& files = log.files();
    if (!files.truncate(open.fd, 0)) {
        Failed(log, errno);
        files.close(open);
        return msg::LogCreateFailed;
    }
    // An emptied old log keeps its own bits unless they are set here. A log owned by someone
    // else cannot be changed, and is still written. A new log keeps what its folder gave it.
    files.setMode(open.fd, bits | open.sharedBits);
    if (byteOrderMark &&
        !WriteAll(files, open.fd, kUtf8ByteOrderMark.data(), kUtf8ByteOrderMark.size())) {
        Failed(log, errno);
        files.close(open);
        return msg::LogWriteFailed;
    }
    if (files.close(open) != 0) {
        Failed(log, errno);
        return msg::LogCloseFailed;
    }
    return msg::Success;
}

MessageId Log_Create(const char* logPath, unsigned inputMode, bool byteOrderMark) {
    LogFile log(logPath);
    return Log_Create(log, inputMode, byteOrderMark);
}

MessageId Log_AppendEntry(LogFile& log, const char* entry, std::string_view line,
                          TextEncoding notes, std::uint64_t* logEnd) {
    return Append(log, entry, line, notes, logEnd);
}

MessageId Log_AppendEntry(const char* logPath, const char* entry, std::string_view line,
                          TextEncoding notes, std::uint64_t* logEnd) {
    LogFile log(logPath);
    return Append(log, entry, line, notes, logEnd);
}

MessageId Log_AppendNote(LogFile& log, const char* text, TextEncoding notes,
                         std::uint64_t* logEnd) {
    return Append(log, text, std::string_view(), notes, logEnd);
}

MessageId Log_AppendNote(const char* logPath, const char* text, TextEncoding notes,
                         std::uint64_t* logEnd) {
    LogFile log(logPath);
    return Append(log, text, std::string_view(), notes, logEnd);
}

MessageId Log_Truncate(LogFile& log, std::uint64_t size) {
    WriterOpen open;
    if (!OpenLog(log, false, 0, open)) {
        return msg::LogOpenFailed;
    }
    FileSystem& files = log.files();
    std::uint64_t current = 0;
    if (!SharedFile_SizeOf(open.fd, current) || current < size || !files.truncate(open.fd, size)) {
        Failed(log, current < size ? EINVAL : errno);
        files.close(open);
        return msg::LogWriteFailed;
    }
    if (files.close(open) != 0) {
        Failed(log, errno);
        return msg::LogCloseFailed;
    }
    return msg::Success;
}

MessageId Log_Truncate(const char* logPath, std::uint64_t size) {
    LogFile log(logPath);
    return Log_Truncate(log, size);
}

MessageId Log_Sync(LogFile& log) {
    WriterOpen open;
    if (!OpenLog(log, false, 0, open)) {
        return msg::LogOpenFailed;
    }
    FileSystem& files = log.files();
    if (!files.sync(open.fd)) {
        Failed(log, errno);
        files.close(open);
        return msg::LogWriteFailed;
    }
    if (files.close(open) != 0) {
        Failed(log, errno);
        return msg::LogCloseFailed;
    }
    return msg::Success;
}

MessageId Input_Backup(const char* inputPath, FileSystem& files, int* error) {
    int ignored = 0;
    int& failure = error != nullptr ? *error : ignored;
    failure = 0;
    char backupPath[kPathRoom];
    if (!Backup_MakePath(inputPath, backupPath)) {
        return msg::BackupRenameFailed;
    }
    // A transfer file that already has the backup's name would be deleted as its own old backup
    // and then be missing for the rename; it stays where it is instead.
    if (std::strcmp(backupPath, inputPath) == 0) {
        return msg::BackupRenameFailed;
    }
    errno = 0;
    if (SharedFile_Exists(backupPath) && !SharedFile_Delete(backupPath)) {
        failure = errno;
        return msg::InputOpenFailed;
    }
    if (!files.rename(inputPath, backupPath)) {
        failure = errno;
        return msg::BackupRenameFailed;
    }
    return msg::Success;
}
