// The private copy of a claimed transfer file that a run applies: the file's bytes, copied in one
// pass into the product folder, hashed on the way and written to the disk before the run uses
// them. A file that its writer changes while it is copied is told apart, by its size and its
// modification and change times (a rewrite that keeps the size within one tick of the file
// system's clock is the one change that fstat cannot show); what the run reads from then on can
// no longer change under it.
//
// A spool is named by its content: `.zal-spool-<sha256>` in the folder, mode 0600. The name
// appears only once every byte and the folder entry are synced, so a spool found after a crash
// holds the whole content that its name says.
//
// What a resume does: the run journal names the content (its SHA-256) of the unfinished run.
// Spool_Open finds that content's spool and checks its bytes against the name:
//  - Opened: the resume reads the spool; it is the very content that the first run read.
//  - Missing: the resume spools the transfer file again; when that copy's hash is the journal's,
//    it goes on from there. When it is not, the file at the name is another version, and the
//    content that the unfinished run applied is nowhere any more: that run cannot go on.
//  - Damaged: the spool's bytes are not its name's (a disk fault, or a hand wrote into it); it is
//    removed, and the resume goes on as for Missing.
// A finished run removes its spool (Spool_Remove). Two files of the same content share one
// spool name: each run holds its own spool open, so removing the name takes nothing from a run
// that still goes; only its resume after a crash then finds the spool Missing and spools again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/file_identity.h"
#include "platform/sha256.h"

// The block in which a spool is copied and read back.
constexpr std::size_t kSpoolBlock = 1024 * 1024;

// Receives the bytes of a spool as they are copied or read back, in order, block by block.
class SpoolSink {
  public:
    virtual ~SpoolSink() = default;
    virtual void bytes(const char* data, std::size_t count) = 0;
};

// A spool file open for reading (the descriptor is this object's and is closed with it).
class SpoolFile {
  public:
    SpoolFile() = default;
    SpoolFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~SpoolFile();
    SpoolFile(SpoolFile&& other) noexcept;
    SpoolFile& operator=(SpoolFile&& other) noexcept;
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void close();

  private:
    int fd_ = -1;
    std::string path_;
};

enum class SpoolOutcome {
    Copied,             // Spool_Copy: the spool holds the bytes, synced and named
    Opened,             // Spool_Open: the spool is there and its bytes are its name's
    Missing,            // Spool_Open: no spool of that content
    Damaged,            // Spool_Open: a spool of that name whose bytes are another content; removed
    ChangedDuringCopy,  // the source's size, modification or change time moved while it was
                        // copied, or it did not hold as many bytes as its size: no spool is left
    NotRegular,         // the source is not a regular file
    ReadFailed,         // reading the source (or the spool) failed: `error`
    WriteFailed,        // creating, writing, syncing or naming the spool failed (`error`, e.g.
                        // ENOSPC): no spool is left
    HashFailed,         // the digest could not be computed
};

struct SpoolResult {
    SpoolOutcome outcome = SpoolOutcome::ReadFailed;
    int error = 0;                     // the errno of the failed step
    std::string failedPath;            // the path that the failed step was about (source: empty)
    SpoolFile spool;                   // Copied, Opened: the spool, open for reading
    char sha256[kSha256HexRoom] = {};  // Copied, Opened: the content's SHA-256 (hex)
    std::uint64_t size = 0;            // bytes copied or read
    FileIdentity source;               // Spool_Copy: the source as it was before the copy
    FileIdentity sourceAfter;          // Spool_Copy: the source as it was after the copy
};

// `.zal-spool-<sha256>` in `folder`.
std::string Spool_PathFor(const std::string& folder, const char* sha256Hex);

// Copies everything that the open regular file `sourceFd` holds (from its start, whatever its
// offset; the offset is left alone) into a new spool in `folder`, giving each block to `sink`
// (may be null) in the same pass. A spool of the same content that is there already is replaced
// by the fresh copy.
SpoolResult Spool_Copy(int sourceFd, const std::string& folder, SpoolSink* sink);

// Opens the spool of content `sha256Hex` in `folder` and reads it through once, giving each block
// to `sink` (may be null) and checking its hash.
SpoolResult Spool_Open(const std::string& folder, const char* sha256Hex, SpoolSink* sink);

// Removes the spool of content `sha256Hex` and syncs the folder. True when it is gone (also when
// there was none); false with `error` otherwise.
bool Spool_Remove(const std::string& folder, const char* sha256Hex, int& error);

// The outcome's name, for logs and test messages.
const char* SpoolOutcome_Name(SpoolOutcome outcome);
