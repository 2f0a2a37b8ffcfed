// The input line reader: the transfer file one line at a time, read in blocks of 1024 bytes. A
// line ends at CR LF, at a bare CR or at a bare LF; a CR directly followed by an LF is one line
// end, also when the two stand in different blocks. An InputReader reads one transfer file at a
// time and owns everything it keeps about it; readers are independent of each other.
//
// A file that begins with the UTF-8 byte-order mark is read as UTF-8 whatever the caller asks;
// the mark belongs to no line. The lines of a UTF-8 file reach lineBuffer converted to
// Windows-1252, the engine's character set, while lastLine() keeps the bytes as the file has
// them, so that the log can copy a line exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/message_ids.h"
#include "platform/cp1252.h"
#include "platform/file_identity.h"
#include "platform/shared_file.h"

// The caller's line buffer: a line of at most 1023 characters and its NUL.
constexpr int kLineRoom = 1024;

// What the test of the transfer file found.
enum class InputState {
    Missing,     // no regular file at the path (also a directory, FIFO, device or socket), or it
                 // cannot be opened for reading
    Free,        // no other program, nor another open of this process, has it open: a write
                 // lease was granted, or the open files of every process were seen
    Busy,        // another program, or another open of this process, has it open
    Unverified,  // this process cannot tell: it got no write lease (typically the file belongs
                 // to another account and the process lacks CAP_LEASE) and may not see the open
                 // files of some processes, one of which might still be writing the file
};

struct InputAvailability {
    InputState state = InputState::Missing;
    FileHolderCheck check;  // what the answer rests on, and the file's stamp
};

// The test of the transfer file, with all it found. Leaves nothing open and needs no reader.
InputAvailability Input_Availability(const char* path);

// 0 when Input_Availability finds the file Free; msg::InputNotAvailable otherwise, also when it
// cannot tell.
[[nodiscard]] MessageId Input_CheckAvailable(const char* path);

// True when the line is not empty and does not begin with "&" (the comment mark).
bool Input_IsDataLine(const char* line);

// Makes `lineBuffer` an empty text.
void Input_ClearLine(char* lineBuffer);

// The line that the latest readLine delivered, as a whole. lineBuffer holds at most 1023
// characters and ends at the first NUL byte; a line that does not fit that way, or that cannot
// be converted, is kept here in full, so that it can be rejected and copied to the log whole.
struct InputLine {
    std::string_view text;  // every byte of the line as the file has it, without its line end;
                            // owned by the reader, valid until its next readLine, open or close
    bool present;     // false for the empty text that comes with msg::InputEnd after the last line
                      // end, and after a read failure
    bool fitsBuffer;  // at most 1023 characters (after conversion) and no NUL byte:
                      // lineBuffer holds it all
    bool converted;   // every character reached lineBuffer: always so for Windows-1252; for
                      // UTF-8, false when the bytes are not valid UTF-8 or hold a character
                      // that Windows-1252 lacks (lineBuffer then shows it as '?')
};

// The reader of one transfer file. Its owner (the transfer run) opens it, reads the lines and
// closes it; a reader destroyed with a file open closes it.
class InputReader {
  public:
    InputReader() = default;
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // Opens the regular file for reading with exclusive sharing and resets the reader; 0, or
    // msg::InputOpenFailed. `encoding` is that of a file without a byte-order mark. A file this
    // reader had open is closed.
    [[nodiscard]] MessageId open(const char* path,
                                 TextEncoding encoding = TextEncoding::Windows1252);

    // Reads the lines of the file open as `fd` from its start, as open() does for a path; the
    // reader owns `fd` from now on (also on a failure). 0, or msg::InputOpenFailed for fd < 0.
    [[nodiscard]] MessageId adopt(int fd, TextEncoding encoding = TextEncoding::Windows1252);

    // 0 with a line in `lineBuffer` (kLineRoom bytes); msg::InputEnd at the end of the file (the
    // buffer may still hold a final line without a line end) and when nothing is open;
    // msg::InputReadFailed when reading fails.
    [[nodiscard]] MessageId readLine(char* lineBuffer);

    // 0, or msg::InputCloseFailed when closing fails or nothing is open.
    [[nodiscard]] MessageId close();

    InputLine lastLine() const;

    // What the open file turned out to be: read as UTF-8 or as Windows-1252, and whether it began
    // with the byte-order mark. Windows-1252 without a mark when nothing is open.
    TextEncoding encoding() const { return encoding_; }
    bool hasByteOrderMark() const { return byteOrderMark_; }

    // The permission bits of the open file, or `fallback` when nothing is open.
    unsigned fileMode(unsigned fallback) const;

    // The SHA-256 of the open file's whole content (hex, kSha256HexRoom bytes) and its size,
    // read beside the lines without moving their place. 0, or msg::InputReadFailed (also when
    // nothing is open).
    [[nodiscard]] MessageId digest(char* sha256Hex, std::uint64_t& size) const;

    // True when `path` names the file that this reader has open.
    bool isFileAt(const char* path) const;

    // The identity of the open file as fstat gives it now; false when nothing is open.
    bool identify(FileIdentity& identity) const;

    // The open file's descriptor (owned by the reader), or -1.
    int descriptor() const { return inputHandle_; }

  private:
    static constexpr std::size_t kBlockSize = 1024;

    void resetBlock();
    void resetLine(char* lineBuffer);
    void fillLineBuffer(const char* text, std::size_t count);
    void appendToLine(const char* piece, std::size_t count);
    void convertLine();
    bool refillIfEmpty();
    std::size_t nextOf(char c, std::size_t& cached);

    int inputHandle_ = -1;
    char blockBuffer_[kBlockSize + 1] = {};  // the block read last, and a zero behind its data
    std::size_t blockLength_ = 0;            // bytes the last read delivered
    std::size_t readPosition_ = 0;           // first byte not yet handed out
    bool endOfFileRead_ = false;             // the last read delivered less than a block
    bool lineFeedPending_ = false;  // the last line ended with a CR: an LF right after it belongs
                                    // to that line end
    // The first CR and the first LF at or after readPosition_ (blockLength_: none in the block).
    // Each is searched once per block and again only when readPosition_ has passed it, so a
    // block is scanned once whichever line end the file uses. npos: not yet searched.
    std::size_t nextCr_ = std::string_view::npos;
    std::size_t nextLf_ = std::string_view::npos;
    TextEncoding encoding_ = TextEncoding::Windows1252;
    bool byteOrderMark_ = false;

    // The latest line.
    char* lineBuffer_ = nullptr;  // the caller's buffer it went into
    std::size_t lineLength_ = 0;  // characters in lineBuffer_
    bool overflow_ = false;       // more than kLineRoom - 1: the whole text is in longLine_
    bool hasNul_ = false;         // a NUL byte is part of the line
    bool present_ = false;
    bool converted_ = true;
    std::string longLine_;    // Windows-1252: the whole line once it outgrows lineBuffer_
    std::string rawLine_;     // UTF-8: the line's bytes as the file has them
    std::string lineIn1252_;  // UTF-8: the line converted to Windows-1252
};
