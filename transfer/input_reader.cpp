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

struct ReaderState {
    int inputHandle = -1;
    char blockBuffer[kBlockSize + 1] = {};  // the block read last, and a zero behind its data
    std::size_t blockLength = 0;            // bytes the last read delivered
    std::size_t readPosition = 0;           // first byte not yet handed out
    bool endOfFileRead = false;             // the last read delivered less than a block

    // The latest line.
    char* lineBuffer = nullptr;  // the caller's buffer it went into
    std::size_t lineLength = 0;  // characters in lineBuffer
    bool overflow = false;       // more than kLineChars: the whole text is in longLine
    bool hasNul = false;         // a NUL byte is part of the line
    bool present = false;
    std::string longLine;
};

ReaderState reader;

void ResetBlock() {
    reader.blockBuffer[0] = '\0';
    reader.blockBuffer[kBlockSize] = '\0';
    reader.blockLength = 0;
    reader.readPosition = 0;
    reader.endOfFileRead = false;
}

void ResetLine(char* lineBuffer) {
    reader.lineBuffer = lineBuffer;
    reader.lineLength = 0;
    reader.overflow = false;
    reader.hasNul = false;
    reader.present = false;
    reader.longLine.clear();
}

void ReleaseLongLine() {
    reader.longLine.clear();
    if (reader.longLine.capacity() > kKeptLineCapacity) {
        std::string().swap(reader.longLine);
    }
}

// Appends a piece of the line: to lineBuffer while it has room, then to longLine, which from
// then on holds the whole line.
void AppendToLine(const char* piece, std::size_t count) {
    if (count == 0) {
        return;
    }
    if (std::memchr(piece, '\0', count) != nullptr) {
        reader.hasNul = true;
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

// Step 2 of a read: the next block when nothing remains of this one. False on a read failure.
bool RefillIfEmpty() {
    if (reader.endOfFileRead || reader.readPosition < reader.blockLength) {
        return true;
    }
    const long got = SharedFile_Read(reader.inputHandle, reader.blockBuffer, kBlockSize);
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

}  // namespace

MessageId Input_CheckAvailable(const char* path) {
    return SharedFile_IsAvailable(path) ? msg::Success : msg::InputNotAvailable;
}

MessageId Input_Open(const char* path) {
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
    return msg::Success;
}

MessageId Input_ReadLine(char* lineBuffer) {
    ResetLine(lineBuffer);
    lineBuffer[0] = '\0';
    if (reader.inputHandle < 0) {
        return msg::InputEnd;
    }

    bool lineFeedChecked = false;
    bool consumed = false;  // a character or the CR of this line was taken from the file
    while (true) {
        if (!RefillIfEmpty()) {
            lineBuffer[reader.lineLength] = '\0';
            return msg::InputReadFailed;
        }
        const char* block = reader.blockBuffer;
        // The LF of a CR LF pair, also when the CR was the last byte of the previous block.
        if (!lineFeedChecked) {
            lineFeedChecked = true;
            if (reader.readPosition < reader.blockLength && block[reader.readPosition] == '\n') {
                ++reader.readPosition;
            }
        }
        const char* start = block + reader.readPosition;
        const std::size_t remaining = reader.blockLength - reader.readPosition;
        const auto* cr = static_cast<const char*>(std::memchr(start, '\r', remaining));
        const std::size_t taken = cr != nullptr ? static_cast<std::size_t>(cr - start) : remaining;
        AppendToLine(start, taken);
        if (taken > 0) {
            consumed = true;
        }
        if (cr != nullptr) {
            reader.readPosition += taken + 1;
            consumed = true;
            break;
        }
        reader.readPosition = reader.blockLength;
        if (reader.endOfFileRead) {
            break;
        }
    }
    lineBuffer[reader.lineLength] = '\0';
    reader.present = consumed;
    if (reader.endOfFileRead && reader.readPosition >= reader.blockLength) {
        return msg::InputEnd;
    }
    return msg::Success;
}

MessageId Input_Close() {
    ReleaseLongLine();
    ResetLine(nullptr);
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
    if (reader.overflow) {
        line.text = reader.longLine;
    } else if (reader.lineBuffer != nullptr) {
        line.text = std::string_view(reader.lineBuffer, reader.lineLength);
    }
    return line;
}
