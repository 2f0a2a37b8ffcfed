#include "transfer/input_reader.h"

#include "platform/sha256.h"

#include <cstring>

#include "platform/shared_file.h"

namespace {

constexpr std::size_t kLineChars = kLineRoom - 1;

// A huge line's storage is given back when the file is closed, so that one such line does not
// keep its memory for as long as the reader lives.
constexpr std::size_t kKeptLineCapacity = 64 * 1024;

// A position not yet looked for in the block.
constexpr std::size_t kNotSearched = std::string_view::npos;
// The piece read at a time when the whole file is hashed.
constexpr std::size_t kDigestBlock = 64 * 1024;

void Release(std::string& text) {
    text.clear();
    if (text.capacity() > kKeptLineCapacity) {
        std::string().swap(text);
    }
}

bool IsAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

InputAvailability Input_Availability(const char* path) {
    InputAvailability found;
    found.check = SharedFile_CheckHolders(path);
    if (!found.check.regularFile) {
        found.state = InputState::Missing;
    } else if (found.check.holders == FileHolders::None) {
        found.state = InputState::Free;
    } else if (found.check.holders == FileHolders::Other) {
        found.state = InputState::Busy;
    } else {
        found.state = InputState::Unverified;
    }
    return found;
}

MessageId Input_CheckAvailable(const char* path) {
    return Input_Availability(path).state == InputState::Free ? msg::Success
                                                              : msg::InputNotAvailable;
}

bool Input_IsDataLine(const char* line) {
    return line[0] != '\0' && line[0] != '&';
}

void Input_ClearLine(char* lineBuffer) {
    lineBuffer[0] = '\0';
}

InputReader::~InputReader() {
    if (inputHandle_ >= 0) {
        (void)SharedFile_Close(inputHandle_);  // nothing is left to tell of a failure
    }
}

void InputReader::resetBlock() {
    blockBuffer_[0] = '\0';
    blockBuffer_[kBlockSize] = '\0';
    blockLength_ = 0;
    readPosition_ = 0;
    endOfFileRead_ = false;
    lineFeedPending_ = false;
    nextCr_ = kNotSearched;
    nextLf_ = kNotSearched;
    encoding_ = TextEncoding::Windows1252;
    byteOrderMark_ = false;
}

void InputReader::resetLine(char* lineBuffer) {
    lineBuffer_ = lineBuffer;
    lineLength_ = 0;
    overflow_ = false;
    hasNul_ = false;
    present_ = false;
    converted_ = true;
    longLine_.clear();
    rawLine_.clear();
}

// Puts `count` characters into lineBuffer_ as far as they fit; a text that does not fit marks the
// line as overflowing, and lineBuffer_ keeps its first kLineChars characters.
void InputReader::fillLineBuffer(const char* text, std::size_t count) {
    const std::size_t fitting = count <= kLineChars ? count : kLineChars;
    std::memcpy(lineBuffer_, text, fitting);
    lineLength_ = fitting;
    overflow_ = count > kLineChars;
}

// Appends a piece of the line. Windows-1252: to lineBuffer_ while it has room, then to longLine_,
// which from then on holds the whole line. UTF-8: to rawLine_, converted when the line is whole.
void InputReader::appendToLine(const char* piece, std::size_t count) {
    if (count == 0) {
        return;
    }
    if (std::memchr(piece, '\0', count) != nullptr) {
        hasNul_ = true;
    }
    if (encoding_ == TextEncoding::Utf8) {
        rawLine_.append(piece, count);
        return;
    }
    if (!overflow_) {
        const std::size_t room = kLineChars - lineLength_;
        if (count <= room) {
            std::memcpy(lineBuffer_ + lineLength_, piece, count);
            lineLength_ += count;
            return;
        }
        overflow_ = true;
        longLine_.assign(lineBuffer_, lineLength_);
        std::memcpy(lineBuffer_ + lineLength_, piece, room);
        lineLength_ = kLineChars;
    }
    longLine_.append(piece, count);
}

// A whole UTF-8 line into lineBuffer_ as Windows-1252, so that the parser counts characters.
void InputReader::convertLine() {
    if (encoding_ != TextEncoding::Utf8) {
        return;
    }
    if (IsAscii(rawLine_)) {
        fillLineBuffer(rawLine_.data(), rawLine_.size());
        return;
    }
    converted_ = Cp1252_FromUtf8(rawLine_, lineIn1252_);
    fillLineBuffer(lineIn1252_.data(), lineIn1252_.size());
}

// Step 2 of a read: the next block when nothing remains of this one. False on a read failure.
bool InputReader::refillIfEmpty() {
    if (endOfFileRead_ || readPosition_ < blockLength_) {
        return true;
    }
    const long got = SharedFile_Read(inputHandle_, blockBuffer_, kBlockSize);
    nextCr_ = kNotSearched;
    nextLf_ = kNotSearched;
    if (got < 0) {
        blockLength_ = 0;
        readPosition_ = 0;
        blockBuffer_[0] = '\0';
        return false;
    }
    const auto delivered = static_cast<std::size_t>(got);
    if (delivered < kBlockSize) {
        endOfFileRead_ = true;
    }
    blockBuffer_[delivered] = '\0';
    blockLength_ = delivered;
    readPosition_ = 0;
    return true;
}

// The first byte `c` at or after readPosition_, through the cached position `cached`.
std::size_t InputReader::nextOf(char c, std::size_t& cached) {
    if (cached == kNotSearched || cached < readPosition_) {
        const char* start = blockBuffer_ + readPosition_;
        const auto* found =
            static_cast<const char*>(std::memchr(start, c, blockLength_ - readPosition_));
        cached = found != nullptr ? static_cast<std::size_t>(found - blockBuffer_) : blockLength_;
    }
    return cached;
}

MessageId InputReader::open(const char* path, TextEncoding encoding) {
    return adopt(SharedFile_Open(path, ShareOpen::Read), encoding);
}

MessageId InputReader::adopt(int handle, TextEncoding encoding) {
    if (handle < 0) {
        return msg::InputOpenFailed;
    }
    if (inputHandle_ >= 0) {
        SharedFile_Close(inputHandle_);
    }
    inputHandle_ = handle;
    resetBlock();
    resetLine(nullptr);
    encoding_ = encoding;
    // The first block is read here so that the byte-order mark is known before the first line:
    // the log is created with it. A failed read is left to the first readLine to report.
    if (refillIfEmpty() &&
        std::string_view(blockBuffer_, blockLength_).starts_with(kUtf8ByteOrderMark)) {
        byteOrderMark_ = true;
        encoding_ = TextEncoding::Utf8;
        readPosition_ = kUtf8ByteOrderMark.size();
    }
    return msg::Success;
}

MessageId InputReader::readLine(char* lineBuffer) {
    resetLine(lineBuffer);
    lineBuffer[0] = '\0';
    if (inputHandle_ < 0) {
        return msg::InputEnd;
    }

    bool consumed = false;  // a character or the line end of this line was taken from the file
    while (true) {
        if (!refillIfEmpty()) {
            convertLine();
            lineBuffer[lineLength_] = '\0';
            return msg::InputReadFailed;
        }
        // The LF of a CR LF pair, also when the CR was the last byte of the previous block.
        if (lineFeedPending_ && (readPosition_ < blockLength_ || endOfFileRead_)) {
            lineFeedPending_ = false;
            if (readPosition_ < blockLength_ && blockBuffer_[readPosition_] == '\n') {
                ++readPosition_;
            }
        }
        const std::size_t cr = nextOf('\r', nextCr_);
        const std::size_t lf = nextOf('\n', nextLf_);
        const std::size_t end = cr < lf ? cr : lf;
        const std::size_t taken = end - readPosition_;
        appendToLine(blockBuffer_ + readPosition_, taken);
        if (taken > 0) {
            consumed = true;
        }
        if (end < blockLength_) {
            lineFeedPending_ = end == cr;
            readPosition_ = end + 1;
            consumed = true;
            break;
        }
        readPosition_ = blockLength_;
        if (endOfFileRead_) {
            break;
        }
    }
    convertLine();
    lineBuffer[lineLength_] = '\0';
    present_ = consumed;
    if (endOfFileRead_ && readPosition_ >= blockLength_) {
        return msg::InputEnd;
    }
    return msg::Success;
}

MessageId InputReader::close() {
    resetLine(nullptr);
    Release(longLine_);
    Release(rawLine_);
    Release(lineIn1252_);
    if (inputHandle_ < 0) {
        return msg::InputCloseFailed;
    }
    const int result = SharedFile_Close(inputHandle_);
    inputHandle_ = -1;
    resetBlock();
    return result == 0 ? msg::Success : msg::InputCloseFailed;
}

InputLine InputReader::lastLine() const {
    InputLine line{};
    line.present = present_;
    line.fitsBuffer = !overflow_ && !hasNul_;
    line.converted = converted_;
    if (encoding_ == TextEncoding::Utf8) {
        line.text = rawLine_;
    } else if (overflow_) {
        line.text = longLine_;
    } else if (lineBuffer_ != nullptr) {
        line.text = std::string_view(lineBuffer_, lineLength_);
    }
    return line;
}

unsigned InputReader::fileMode(unsigned fallback) const {
    return inputHandle_ >= 0 ? SharedFile_ModeOf(inputHandle_, fallback) : fallback;
}

MessageId InputReader::digest(char* sha256Hex, std::uint64_t& size) const {
    if (inputHandle_ < 0) {
        return msg::InputReadFailed;
    }
    Sha256 hash;
    char block[kDigestBlock];
    std::uint64_t offset = 0;
    while (true) {
        const long got = SharedFile_ReadAt(inputHandle_, block, sizeof block, offset);
        if (got < 0) {
            return msg::InputReadFailed;
        }
        if (got == 0) {
            break;
        }
        hash.update(block, static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
    if (!hash.finish(sha256Hex)) {
        return msg::InputReadFailed;
    }
    size = offset;
    return msg::Success;
}

bool InputReader::isFileAt(const char* path) const {
    return inputHandle_ >= 0 && SharedFile_IsFileAt(inputHandle_, path);
}

bool InputReader::identify(FileIdentity& identity) const {
    return inputHandle_ >= 0 && File_IdentifyOpen(inputHandle_, identity);
}
