#include "transfer/input_reader.h"

#include <cstring>
#include <string>

#include "platform/shared_file.h"

namespace {

constexpr std::size_t kBlockSize = 1024;
constexpr std::size_t kLineChars = kLineRoom - 1;

// A huge line's storage is given back when the file is closed, so that one such line does not
// keep its memory for the rest of the program run.
constexpr std::size_t kKeptLineCapacity = 64 * 1024;

// A position not yet looked for in the block.
constexpr std::size_t kNotSearched = static_cast<std::size_t>(-1);

struct ReaderState {
    int inputHandle = -1;
    char blockBuffer[kBlockSize + 1] = {};  // the block read last, and a zero behind its data
    std::size_t blockLength = 0;            // bytes the last read delivered
    std::size_t readPosition = 0;           // first byte not yet handed out
    bool endOfFileRead = false;             // the last read delivered less than a block
    bool lineFeedPending = false;           // the last line ended with a CR: an LF right after it
                                            // belongs to that line end
    // The first CR and the first LF at or after readPosition (blockLength: none in the block).
    // Each is searched once per block and again only when readPosition has passed it, so a block
    // is scanned once whichever line end the file uses.
    std::size_t nextCr = kNotSearched;
    std::size_t nextLf = kNotSearched;
    TextEncoding encoding = TextEncoding::Windows1252;
    bool byteOrderMark = false;

    // The latest line.
    char* lineBuffer = nullptr;  // the caller's buffer it went into
    std::size_t lineLength = 0;  // characters in lineBuffer
    bool overflow = false;       // more than kLineChars: the whole text is in longLine
    bool hasNul = false;         // a NUL byte is part of the line
    bool present = false;
    bool converted = true;
    std::string longLine;    // Windows-1252: the whole line once it outgrows lineBuffer
    std::string rawLine;     // UTF-8: the line's bytes as the file has them
    std::string lineIn1252;  // UTF-8: the line converted to Windows-1252
};

ReaderState reader;

void ResetBlock() {
    reader.blockBuffer[0] = '\0';
    reader.blockBuffer[kBlockSize] = '\0';
    reader.blockLength = 0;
    reader.readPosition = 0;
    reader.endOfFileRead = false;
    reader.lineFeedPending = false;
    reader.nextCr = kNotSearched;
    reader.nextLf = kNotSearched;
    reader.encoding = TextEncoding::Windows1252;
    reader.byteOrderMark = false;
}

void ResetLine(char* lineBuffer) {
    reader.lineBuffer = lineBuffer;
    reader.lineLength = 0;
    reader.overflow = false;
    reader.hasNul = false;
    reader.present = false;
    reader.converted = true;
    reader.longLine.clear();
    reader.rawLine.clear();
}

void Release(std::string& text) {
    text.clear();
    if (text.capacity() > kKeptLineCapacity) {
        std::string().swap(text);
    }
}

// Puts `count` characters into lineBuffer as far as they fit; a text that does not fit marks the
// line as overflowing, and lineBuffer keeps its first kLineChars characters.
void FillLineBuffer(const char* text, std::size_t count) {
    const std::size_t fitting = count <= kLineChars ? count : kLineChars;
    std::memcpy(reader.lineBuffer, text, fitting);
    reader.lineLength = fitting;
    reader.overflow = count > kLineChars;
}

// Appends a piece of the line. Windows-1252: to lineBuffer while it has room, then to longLine,
// which from then on holds the whole line. UTF-8: to rawLine, converted when the line is whole.
void AppendToLine(const char* piece, std::size_t count) {
    if (count == 0) {
        return;
    }
    if (std::memchr(piece, '\0', count) != nullptr) {
        reader.hasNul = true;
    }
    if (reader.encoding == TextEncoding::Utf8) {
        reader.rawLine.append(piece, count);
        return;
    }
    if (!reader.overflow) {
        const std::size_t room = kLineChars - reader.lineLength;
        if (count <= room) {
            std::memcpy(reader.lineBuffer + reader.lineLength, piece, count);
            reader.lineLength += count;
            return;
        }
        reader.overflow = true;
        reader.longLine.assign(reader.lineBuffer, reader.lineLength);
        std::memcpy(reader.lineBuffer + reader.lineLength, piece, room);
        reader.lineLength = kLineChars;
    }
    reader.longLine.append(piece, count);
}

bool IsAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// A whole UTF-8 line into lineBuffer as Windows-1252, so that the parser counts characters.
void ConvertLine() {
    if (reader.encoding != TextEncoding::Utf8) {
        return;
    }
    const std::string& raw = reader.rawLine;
    if (IsAscii(raw)) {
        FillLineBuffer(raw.data(), raw.size());
        return;
    }
    reader.converted = Cp1252_FromUtf8(raw, reader.lineIn1252);
    FillLineBuffer(reader.lineIn1252.data(), reader.lineIn1252.size());
}

// Step 2 of a read: the next block when nothing remains of this one. False on a read failure.
bool RefillIfEmpty() {
    if (reader.endOfFileRead || reader.readPosition < reader.blockLength) {
        return true;
    }
    const long got = SharedFile_Read(reader.inputHandle, reader.blockBuffer, kBlockSize);
    reader.nextCr = kNotSearched;
    reader.nextLf = kNotSearched;
    if (got < 0) {
        reader.blockLength = 0;
        reader.readPosition = 0;
        reader.blockBuffer[0] = '\0';
        return false;
    }
    const auto delivered = static_cast<std::size_t>(got);
    if (delivered < kBlockSize) {
        reader.endOfFileRead = true;
    }
    reader.blockBuffer[delivered] = '\0';
    reader.blockLength = delivered;
    reader.readPosition = 0;
    return true;
}

// The first byte `c` at or after readPosition, through the cached position `cached`.
std::size_t NextOf(char c, std::size_t& cached) {
    if (cached == kNotSearched || cached < reader.readPosition) {
        const char* start = reader.blockBuffer + reader.readPosition;
        const auto* found = static_cast<const char*>(
            std::memchr(start, c, reader.blockLength - reader.readPosition));
        cached = found != nullptr ? static_cast<std::size_t>(found - reader.blockBuffer)
                                  : reader.blockLength;
    }
    return cached;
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

MessageId Input_Open(const char* path, TextEncoding encoding) {
    const int handle = SharedFile_Open(path, ShareOpen::Read);
    if (handle < 0) {
        return msg::InputOpenFailed;
    }
    if (reader.inputHandle >= 0) {
        SharedFile_Close(reader.inputHandle);
    }
    reader.inputHandle = handle;
    ResetBlock();
    ResetLine(nullptr);
    reader.encoding = encoding;
    // The first block is read here so that the byte-order mark is known before the first line:
    // the log is created with it. A failed read is left to the first Input_ReadLine to report.
    if (RefillIfEmpty() &&
        std::string_view(reader.blockBuffer, reader.blockLength).starts_with(kUtf8ByteOrderMark)) {
        reader.byteOrderMark = true;
        reader.encoding = TextEncoding::Utf8;
        reader.readPosition = kUtf8ByteOrderMark.size();
    }
    return msg::Success;
}

MessageId Input_ReadLine(char* lineBuffer) {
    ResetLine(lineBuffer);
    lineBuffer[0] = '\0';
    if (reader.inputHandle < 0) {
        return msg::InputEnd;
    }

    bool consumed = false;  // a character or the line end of this line was taken from the file
    while (true) {
        if (!RefillIfEmpty()) {
            ConvertLine();
            lineBuffer[reader.lineLength] = '\0';
            return msg::InputReadFailed;
        }
        // The LF of a CR LF pair, also when the CR was the last byte of the previous block.
        if (reader.lineFeedPending &&
            (reader.readPosition < reader.blockLength || reader.endOfFileRead)) {
            reader.lineFeedPending = false;
            if (reader.readPosition < reader.blockLength &&
                reader.blockBuffer[reader.readPosition] == '\n') {
                ++reader.readPosition;
            }
        }
        const std::size_t cr = NextOf('\r', reader.nextCr);
        const std::size_t lf = NextOf('\n', reader.nextLf);
        const std::size_t end = cr < lf ? cr : lf;
        const std::size_t taken = end - reader.readPosition;
        AppendToLine(reader.blockBuffer + reader.readPosition, taken);
        if (taken > 0) {
            consumed = true;
        }
        if (end < reader.blockLength) {
            reader.lineFeedPending = end == cr;
            reader.readPosition = end + 1;
            consumed = true;
            break;
        }
        reader.readPosition = reader.blockLength;
        if (reader.endOfFileRead) {
            break;
        }
    }
    ConvertLine();
    lineBuffer[reader.lineLength] = '\0';
    reader.present = consumed;
    if (reader.endOfFileRead && reader.readPosition >= reader.blockLength) {
        return msg::InputEnd;
    }
    return msg::Success;
}

MessageId Input_Close() {
    ResetLine(nullptr);
    Release(reader.longLine);
    Release(reader.rawLine);
    Release(reader.lineIn1252);
    if (reader.inputHandle < 0) {
        return msg::InputCloseFailed;
    }
    const int result = SharedFile_Close(reader.inputHandle);
    reader.inputHandle = -1;
    ResetBlock();
    return result == 0 ? msg::Success : msg::InputCloseFailed;
}

bool Input_IsDataLine(const char* line) {
    return line[0] != '\0' && line[0] != '&';
}

void Input_ClearLine(char* lineBuffer) {
    lineBuffer[0] = '\0';
}

InputLine Input_LastLine() {
    InputLine line{};
    line.present = reader.present;
    line.fitsBuffer = !reader.overflow && !reader.hasNul;
    line.converted = reader.converted;
    if (reader.encoding == TextEncoding::Utf8) {
        line.text = reader.rawLine;
    } else if (reader.overflow) {
        line.text = reader.longLine;
    } else if (reader.lineBuffer != nullptr) {
        line.text = std::string_view(reader.lineBuffer, reader.lineLength);
    }
    return line;
}

TextEncoding Input_Encoding() {
    return reader.encoding;
}

bool Input_HasByteOrderMark() {
    return reader.byteOrderMark;
}

unsigned Input_FileMode(unsigned fallback) {
    return reader.inputHandle >= 0 ? SharedFile_ModeOf(reader.inputHandle, fallback) : fallback;
}
