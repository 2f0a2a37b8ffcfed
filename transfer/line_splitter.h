// The transfer file's lines from its bytes as they stream past, in blocks of any size: the same
// lines, with the same line-end rule, byte-order mark and conversion, as InputReader reads from
// the file. The spool copy feeds it, so that counting the lines (and the deletes among them)
// needs no second pass over a big file. Lines that fit stay in the caller-sized line buffer; only
// a line that spans blocks or outgrows the buffer is gathered, in storage kept from line to line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/cp1252.h"
#include "platform/spool_copy.h"
#include "transfer/input_reader.h"

// Receives each line as InputReader would deliver it: `lineBuffer` as readLine fills it and
// `line` as lastLine() then tells (`line.present` is always true here). Both are valid only
// during the call.
class InputLineHandler {
  public:
    virtual ~InputLineHandler() = default;
    virtual void line(const char* lineBuffer, const InputLine& line) = 0;
};

class LineSplitter : public SpoolSink {
  public:
    // `encoding`: that of a file without a byte-order mark. `handler` may be null: then the lines
    // are only counted.
    LineSplitter(TextEncoding encoding, InputLineHandler* handler);

    void bytes(const char* data, std::size_t count) override;
    // The end of the file: delivers a last line that has no line end.
    void finish();

    std::uint64_t lines() const { return lines_; }
    TextEncoding encoding() const { return encoding_; }
    bool hasByteOrderMark() const { return byteOrderMark_; }

  private:
    void take(const char* data, std::size_t count);
    void append(const char* piece, std::size_t count);
    void endLine();

    InputLineHandler* handler_;
    TextEncoding encoding_;
    bool byteOrderMark_ = false;
    bool headDecided_ = false;
    std::string head_;              // the first bytes, until it is known whether they are the mark
    bool lineFeedPending_ = false;  // the last line ended with a CR; an LF next belongs to it
    bool lineStarted_ = false;      // a byte of the current line was taken
    std::uint64_t lines_ = 0;

    char lineBuffer_[kLineRoom] = {};
    std::size_t lineLength_ = 0;
    bool overflow_ = false;
    bool hasNul_ = false;
    bool converted_ = true;
    std::string longLine_;    // Windows-1252: the whole line once it outgrows lineBuffer_
    std::string rawLine_;     // UTF-8: the line's bytes as the file has them
    std::string lineIn1252_;  // UTF-8: the line converted
};
