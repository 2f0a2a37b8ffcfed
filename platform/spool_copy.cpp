/*
 * Writes an open file's bytes into a fresh file, hashes them in the same pass and names the result
 * after the hash; later it reopens such a file by its hash or deletes it. In Spool_Copy a
 * PendingSpool owns the new file while the source is checked again, the data synced, the name
 * given and the folder synced, in that order; then the descriptor passes to the SpoolFile in the
 * result. An earlier return leaves the cleanup to destructors, except that a failed folder sync
 * also removes the final name. Spool_Open runs the same block loop over a spool and compares the
 * digest with its name.
 */
#include "platform/spool_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/file_identity_stat.h"
#include "platform/folder_owner.h"

namespace {

constexpr const char* kSpoolPrefix = ".zal-spool-";
// The room counts the terminating zero, which is no digit.
constexpr std::size_t kHexDigits = kSha256HexRoom - 1;

std::atomic<unsigned> tempCounter{0};

// A content name from the journal is used in a path only when it is a digest's hex digits.
bool IsDigestHex(const char* hex) {
    if (hex == nullptr) {
        return false;
    }
    // The terminator is no hex digit, so a short string fails here before anything past its end is
    // read. Neither '/' nor '.' passes, so an accepted name stays inside the folder.
    for (std::size_t i = 0; i < kHexDigits; ++i) {
        const char c = hex[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return hex[kHexDigits] == '\0';
}

std::string SpoolName(const char* sha256Hex) {
    return std::string(kSpoolPrefix) + sha256Hex;
}

std::string TempName() {
    // The process id separates running processes and the counter separates calls within one, also
    // across threads: process 1234 makes ".zal-spool-1234-0.tmp", then ".zal-spool-1234-1.tmp".
    return std::string(kSpoolPrefix) + std::to_string(getpid()) + "-" +
           std::to_string(tempCounter.fetch_add(1)) + ".tmp";
}

// Owns one descriptor, with -1 for none, and closes it on every return path. It cannot be copied,
// since two owners would close the same number twice.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Hands the descriptor to the caller, who must close it from then on; the destructor then
    // finds -1 and does nothing.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t count) {
    // write may take fewer bytes than asked: if it takes 400000 of 1048576, the next round offers
    // the remaining 648576. An interrupted call is repeated with nothing advanced.
    while (count > 0) {
        const ssize_t wrote = ::write(fd, data, count);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
    return true;
}

ssize_t ReadAt(int fd, char* buffer, std::size_t room, std::uint64_t offset) {
    while (true) {
        // pread takes its own offset and leaves the descriptor's position alone. It may return
        // less than `room`, so callers advance by the count returned; 0 means the end.
        const ssize_t got = ::pread(fd, buffer, room, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Leaves the other fields at their defaults, so a failed result carries no open spool and no
// digest.
SpoolResult Failure(SpoolOutcome outcome, int error, std::string path = std::string()) {
    SpoolResult result;
    result.outcome = outcome;
    result.error = error;
    result.failedPath = std::move(path);
    return result;
}

// The spool under construction: an unnamed file (O_TMPFILE) where the file system has them,
// else a uniquely named temporary one that is removed unless it becomes the spool.
class PendingSpool {
  public:
    explicit PendingSpool(int folderFd) : folderFd_(folderFd) {}
    ~PendingSpool() {
        // Only a temporary file that still has its name needs removing; an unnamed file vanishes
        // when its last descriptor is closed.
        if (!tempName_.empty()) {
            unlinkat(folderFd_, tempName_.c_str(), 0);
        }
    }
    PendingSpool(const PendingSpool&) = delete;
    PendingSpool& operator=(const PendingSpool&) = delete;

    bool create() {
        fd_.reset(openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (fd_.get() >= 0) {
            return adopt();
        }
        // These errors mean that the file system or kernel does not offer O_TMPFILE, so a named
        // file is tried. Others, such as ENOSPC, would stop that one too. errno is still openat's
        // here, because reset had no old descriptor to close.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return false;
        }
        std::string name = TempName();
        // O_EXCL refuses a name that already exists, such as one left by an earlier process with
        // the same id, so no existing file is opened or overwritten.
        fd_.reset(openat(folderFd_, name.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd_.get() < 0) {
            return false;
        }
        // Recorded before adopt, so that the destructor removes the file when adopt fails.
        tempName_ = std::move(name);
        return adopt();
    }

    int fd() const { return fd_.get(); }

    // A spool left behind by a run as root stays readable and removable by the folder's accounts.
    bool adopt() {
        bool ok = true;
        FolderOwner_Adopt(fd_.get(), folderFd_, false, ok);
        return ok;
    }

    // Gives the synced file its name, replacing a spool of the same content.
    bool name(const std::string& spoolName) {
        if (tempName_.empty()) {
            // linkat never replaces an existing name. When the spool name is taken (EEXIST), the
            // file gets a temporary name first and renameat then replaces the old spool in one
            // step, so the name is never absent in between.
            if (linkUnnamed(spoolName)) {
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
            std::string name = TempName();
            if (!linkUnnamed(name)) {
                return false;
            }
            tempName_ = std::move(name);
        }
        if (renameat(folderFd_, tempName_.c_str(), folderFd_, spoolName.c_str()) != 0) {
            return false;
        }
        // The temporary name is gone after the rename; clearing it keeps the destructor from
        // unlinking it. If the rename fails, it stays set and the file is removed.
        tempName_.clear();
        return true;
    }

    int release() { return fd_.release(); }

  private:
    // A name for the unnamed file: through /proc, or where that is not mounted, by the
    // descriptor itself (which needs CAP_DAC_READ_SEARCH).
    bool linkUnnamed(const std::string& name) const {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        // The /proc entry is a symbolic link, so without AT_SYMLINK_FOLLOW linkat would try to
        // link that entry and not the open file.
        if (linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno != ENOENT) {
            return false;
        }
        return linkat(fd_.get(), "", folderFd_, name.c_str(), AT_EMPTY_PATH) == 0;
    }

    int folderFd_;
    Descriptor fd_;
    std::string tempName_;
};

}  // namespace

SpoolFile::~SpoolFile() {
    close();
}

SpoolFile::SpoolFile(SpoolFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

SpoolFile& SpoolFile::operator=(SpoolFile&& other) noexcept {
    // Without this test a self-move would close the object's own descriptor and lose the file.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

void SpoolFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close, or the destructor after a close, do nothing. The path stays
        // readable.
        fd_ = -1;
    }
}

std::string Spool_PathFor(const std::string& folder, const char* sha256Hex) {
    // Does not check the digest; Spool_Open and Spool_Remove do so with IsDigestHex before they
    // call it.
    return folder + "/" + SpoolName(sha256Hex);
}

SpoolResult Spool_Copy(int sourceFd, const std::string& folder, SpoolSink* sink) {
    struct stat before {};
    if (fstat(sourceFd, &before) != 0) {
        return Failure(SpoolOutcome::ReadFailed, errno);
    }
    if (!S_ISREG(before.st_mode)) {
        return Failure(SpoolOutcome::NotRegular, 0);
    }
    SpoolResult result;
    // Taken before the first read, so that a change at any time during the copy shows against it.
    File_IdentityFromStat(before, result.source);

    const Descriptor folderFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0) {
        return Failure(SpoolOutcome::WriteFailed, errno, folder);
    }
    // Declared after folderFd and therefore destroyed before it: its destructor still needs the
    // folder's descriptor for unlinkat.
    PendingSpool pending(folderFd.get());
    if (!pending.create()) {
        return Failure(SpoolOutcome::WriteFailed, errno, folder);
    }

    const std::unique_ptr<char[]> block(new char[kSpoolBlock]);
    Sha256 hash;
    std::uint64_t copied = 0;
    // With full reads, a source of 2.5 MiB gives 1, 1 and 0.5 MiB, and the fourth read returns 0
    // with `copied` equal to the size. If the file has grown by then, the fourth read returns
    // more, `copied` passes the size and the loop stops, so a file that is steadily appended to
    // cannot keep it running.
    while (true) {
        const ssize_t got = ReadAt(sourceFd, block.get(), kSpoolBlock, copied);
        if (got < 0) {
            return Failure(SpoolOutcome::ReadFailed, errno);
        }
        if (got == 0) {
            break;
        }
        const auto count = static_cast<std::size_t>(got);
        if (!WriteAll(pending.fd(), block.get(), count)) {
            return Failure(SpoolOutcome::WriteFailed, errno, folder);
        }
        hash.update(block.get(), count);
        if (sink != nullptr) {
            // The sink gets each block before the outcome is known, so what it collected counts
            // only if the result is Copied.
            sink->bytes(block.get(), count);
        }
        copied += count;
        if (copied > result.source.size) {
            break;  // it grows while it is copied
        }
    }

    struct stat after {};
    if (fstat(sourceFd, &after) != 0) {
        return Failure(SpoolOutcome::ReadFailed, errno);
    }
    File_IdentityFromStat(after, result.sourceAfter);
    result.size = copied;
    // The count catches a source that ended early or ran past its size; the identities catch a
    // rewrite that kept the size. Failure resets everything, so both identities and the count are
    // put back for the caller to compare.
    if (copied != result.source.size || !result.sourceAfter.unchangedSince(result.source)) {
        SpoolResult changed = Failure(SpoolOutcome::ChangedDuringCopy, 0);
        changed.source = result.source;
        changed.sourceAfter = result.sourceAfter;
        changed.size = copied;
        return changed;
    }
    if (!hash.finish(result.sha256)) {
        return Failure(SpoolOutcome::HashFailed, 0);
    }

    const std::string name = SpoolName(result.sha256);
    const std::string path = folder + "/" + name;
    // The data must reach the disk before the name exists; otherwise a crash could leave a digest
    // name on incomplete content.
    if (fsync(pending.fd()) != 0) {
        return Failure(SpoolOutcome::WriteFailed, errno, folder);
    }
    if (!pending.name(name)) {
        return Failure(SpoolOutcome::WriteFailed, errno, path);
    }
    if (fsync(folderFd.get()) != 0) {
        // Saved first, because unlinkat may overwrite errno.
        const int error = errno;
        unlinkat(folderFd.get(), name.c_str(), 0);  // a name that may not last is not kept
        return Failure(SpoolOutcome::WriteFailed, error, folder);
    }
    result.outcome = SpoolOutcome::Copied;
    // The descriptor's position is behind the last byte written, whereas one from Spool_Open is at
    // 0, as it was read with pread only. A reader must seek or give offsets.
    result.spool = SpoolFile(pending.release(), path);
    return result;
}

SpoolResult Spool_Open(const std::string& folder, const char* sha256Hex, SpoolSink* sink) {
    if (!IsDigestHex(sha256Hex)) {
        // EINVAL tells a malformed digest from a spool that is simply absent, which gives error 0.
        return Failure(SpoolOutcome::Missing, EINVAL);
    }
    const std::string path = Spool_PathFor(folder, sha256Hex);
    // O_NOFOLLOW turns a link at the name into ELOOP, and O_NONBLOCK keeps the open from waiting
    // for a writer if a FIFO is there; the fstat below then rejects it.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return Failure(SpoolOutcome::Missing, 0);
        }
        if (error == ELOOP) {  // a symbolic link is no spool of this program's
            unlink(path.c_str());
            return Failure(SpoolOutcome::Damaged, 0, path);
        }
        return Failure(SpoolOutcome::ReadFailed, error, path);
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) {
        return Failure(SpoolOutcome::ReadFailed, errno, path);
    }
    if (!S_ISREG(info.st_mode)) {
        return Failure(SpoolOutcome::Damaged, 0, path);
    }

    const std::unique_ptr<char[]> block(new char[kSpoolBlock]);
    Sha256 hash;
    std::uint64_t read = 0;
    while (true) {
        const ssize_t got = ReadAt(fd.get(), block.get(), kSpoolBlock, read);
        if (got < 0) {
            return Failure(SpoolOutcome::ReadFailed, errno, path);
        }
        if (got == 0) {
            break;
        }
        const auto count = static_cast<std::size_t>(got);
        hash.update(block.get(), count);
        if (sink != nullptr) {
            // These blocks are not verified yet: the digest is compared only after the last one,
            // so the sink's data holds only when the outcome is Opened.
            sink->bytes(block.get(), count);
        }
        read += count;
    }
    SpoolResult result;
    if (!hash.finish(result.sha256)) {
        return Failure(SpoolOutcome::HashFailed, 0, path);
    }
    if (std::strcmp(result.sha256, sha256Hex) != 0) {
        // Removed so that a later Spool_Open reports Missing instead of reading the same wrong
        // bytes again.
        unlink(path.c_str());
        return Failure(SpoolOutcome::Damaged, 0, path);
    }
    result.outcome = SpoolOutcome::Opened;
    result.size = read;
    result.spool = SpoolFile(fd.release(), path);
    return result;
}

bool Spool_Remove(const std::string& folder, const char* sha256Hex, int& error) {
    error = 0;
    if (!IsDigestHex(sha256Hex)) {
        error = EINVAL;
        return false;
    }
    const std::string path = Spool_PathFor(folder, sha256Hex);
    // A name that is already gone counts as success, and the folder is still synced. A repeated
    // call thus completes a removal whose sync failed the first time.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = errno;
        return false;
    }
    const Descriptor folderFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The second call runs only if the open succeeded, so errno belongs to whichever step failed.
    if (folderFd.get() < 0 || fsync(folderFd.get()) != 0) {
        error = errno;
        return false;
    }
    return true;
}

const char* SpoolOutcome_Name(SpoolOutcome outcome) {
    // With no default case, a compiler can warn when a new outcome has no name here; "?" covers a
    // value outside the enumeration.
    switch (outcome) {
        case SpoolOutcome::Copied:
            return "copied";
        case SpoolOutcome::Opened:
            return "opened";
        case SpoolOutcome::Missing:
            return "missing";
        case SpoolOutcome::Damaged:
            return "damaged";
        case SpoolOutcome::ChangedDuringCopy:
            return "changed during copy";
        case SpoolOutcome::NotRegular:
            return "not a regular file";
        case SpoolOutcome::ReadFailed:
            return "read failed";
        case SpoolOutcome::WriteFailed:
            return "write failed";
        case SpoolOutcome::HashFailed:
            return "hash failed";
    }
    return "?";
}
