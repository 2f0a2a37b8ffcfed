/*
 * Condenses the state of a database file into one line of text and later compares that line byte
 * for byte to tell whether the file has changed. Writing and matching both get the line from
 * SqliteCheckRecord_Stamp, so they cannot differ in format. Failures are not reported: they end as
 * no stamp, no match or no new record, which costs the caller a full check. SqliteConnection asks
 * for a match when it opens a file for writing, and writes the record after its destructor has
 * closed the database.
 */
#include "product/cvsdb/sqlite_check_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace {

constexpr std::size_t kCounterOffset = 24;  // the header's file change counter, big-endian
// A stamp takes at most 148 bytes, so it fits. A longer file is read only up to this room and then
// differs from the stamp.
constexpr std::size_t kRecordRoom = 256;
// Starts each stamp, so changing it makes the existing records mismatch and their files be checked
// again.
constexpr char kRecordTag[] = "cvsdb-checked 1";

// Reads until the buffer is full or the file ends. An early end is a success too, so callers must
// look at `got`.
bool ReadAll(int fd, char* buffer, std::size_t room, std::size_t& got) {
    got = 0;
    while (got < room) {
        const ssize_t n = ::read(fd, buffer + got, room - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string SqliteCheckRecord_Path(const std::string& databasePath) {
    return databasePath + ".checked";
}

std::optional<std::string> SqliteCheckRecord_Stamp(const std::string& databasePath) {
    struct stat log {};
    if (::stat((databasePath + "-wal").c_str(), &log) == 0 && log.st_size != 0) {
        return std::nullopt;
    }
    // O_NONBLOCK keeps a FIFO at this path from blocking the open; the S_ISREG test then turns it
    // down. Using fstat on the descriptor ties the metadata and the header bytes to the same file,
    // even if the path is replaced meanwhile.
    const int fd = ::open(databasePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::array<unsigned char, kCounterOffset + 4> header{};
    std::size_t got = 0;
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ReadAll(fd, reinterpret_cast<char*>(header.data()), header.size(), got);
    ::close(fd);
    if (!read || got < header.size()) {
        return std::nullopt;
    }
    // Bytes 00 00 01 02 give 1 * 256 + 2 = 258. Each byte is widened to unsigned before the shift,
    // as a high byte of 0x80 or more would not fit a signed int.
    const std::uint32_t counter = (std::uint32_t{header[kCounterOffset]} << 24) |
                                  (std::uint32_t{header[kCounterOffset + 1]} << 16) |
                                  (std::uint32_t{header[kCounterOffset + 2]} << 8) |
                                  std::uint32_t{header[kCounterOffset + 3]};
    return fmt::format(
        "{} dev={} ino={} size={} mtime={}.{:09} counter={}\n", kRecordTag,
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
        static_cast<std::int64_t>(info.st_mtim.tv_nsec), counter);
}

bool SqliteCheckRecord_Matches(const std::string& databasePath) {
    const std::optional<std::string> stamp = SqliteCheckRecord_Stamp(databasePath);
    if (!stamp) {
        return false;
    }
    // Never a link, never a FIFO that would block the open.
    const int fd = ::open(SqliteCheckRecord_Path(databasePath).c_str(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    std::array<char, kRecordRoom> buffer{};
    std::size_t got = 0;
    // Only a record that this account wrote, and that nobody else may change, counts: in a folder
    // that a group shares, another member could otherwise vouch for a file that they damaged.
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
                      ReadAll(fd, buffer.data(), buffer.size(), got);
    ::close(fd);
    return read && std::string_view(buffer.data(), got) == *stamp;
}

void SqliteCheckRecord_Write(const std::string& databasePath) {
    const std::optional<std::string> stamp = SqliteCheckRecord_Stamp(databasePath);
    const std::string recordPath = SqliteCheckRecord_Path(databasePath);
    if (!stamp) {
        ::unlink(recordPath.c_str());  // an old record could only mislead
        return;
    }
    // The temporary file lies in the record's own folder, since a rename is atomic only within one
    // file system. mkstemp fills in the X's with a unique name, so two writers do not share a
    // file.
    std::string temporary = recordPath + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return;
    }
    std::size_t written = 0;
    while (written < stamp->size()) {
        const ssize_t n = ::write(fd, stamp->data() + written, stamp->size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Written by root for a database of another account, the record belongs to the database's
    // owner, who trusts only a record of its own.
    struct stat database {};
    if (::geteuid() == 0 && ::stat(databasePath.c_str(), &database) == 0) {
        if (::fchown(fd, database.st_uid, database.st_gid) != 0) {
            // Makes the length test below fail, so that a record with the wrong owner is dropped
            // and not renamed into place.
            written = 0;
        }
    }
    // close can report a write error that came late, so its result counts as well. After any
    // failure the temporary file goes and an earlier record stays, which matches only if the
    // database still has that stamp.
    const bool closed = ::close(fd) == 0;
    if (written != stamp->size() || !closed ||
        std::rename(temporary.c_str(), recordPath.c_str()) != 0) {
        ::unlink(temporary.c_str());
    }
}
