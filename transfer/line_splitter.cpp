/*
 * Cuts a stream of bytes, arriving in blocks of whatever size, into lines and gives them to the
 * handler as Windows-1252 text together with the bytes as they came. bytes() settles the
 * byte-order mark, take() finds the line ends, append() gathers the pieces and endLine() delivers
 * the line and resets its state. Because that state outlives a call, a line, a CR LF pair or the
 * mark may be split between blocks. finish() has to follow the last block.
 */
#include "transfer/line_splitter.h"

#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kLineChars = kLineRoom - 1;

bool IsAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

LineSplitter::LineSplitter(TextEncoding encoding, InputLineHandler* handler)
    : handler_(handler), encoding_(encoding) {}

void LineSplitter::bytes(const char* data, std::size_t count) {
    if (!headDecided_) {
        // The mark counts only at the very start of the file, however the blocks fall.
        const std::size_t wanted = kUtf8ByteOrderMark.size() - head_.size();
        const std::size_t taken = count < wanted ? count : wanted;
        head_.append(data, taken);
        data += taken;
        count -= taken;
        // Held bytes that cannot become the mark are ordinary text: blocks EF and then BB 41 make
        // the head EF BB 41, and all three go to take().
        if (!kUtf8ByteOrderMark.starts_with(head_)) {
            headDecided_ = true;
            take(head_.data(), head_.size());
        } else if (head_.size() == kUtf8ByteOrderMark.size()) {
            headDecided_ = true;
            byteOrderMark_ = true;
            encoding_ = TextEncoding::Utf8;
        } else {
            return;  // all of `data` went into the head
        }
    }
    take(data, count);
}

void LineSplitter::finish() {
    if (!headDecided_) {
        headDecided_ = true;
        take(head_.data(), head_.size());
    }
    // "a\nb" leaves "b" to deliver here; "a\n" leaves nothing, so no empty line is added.
    if (lineStarted_) {
        endLine();
    }
}

// The reader's line-end rule: a line ends at CR LF, at a bare CR or at a bare LF; the LF of a CR
// LF pair may come in the next block.
void LineSplitter::take(const char* data, std::size_t count) {
    const char* const end = data + count;
    // The line of that CR is already delivered, so an LF left in place would count as an extra
    // empty line. An empty block keeps the flag.
    if (lineFeedPending_ && data < end) {
        lineFeedPending_ = false;
        if (*data == '\n') {
            ++data;
        }
    }
    // The next CR and LF, each searched again only once passed.
    const char* cr = nullptr;
    const char* lf = nullptr;
    while (data < end) {
        const auto remaining = static_cast<std::size_t>(end - data);
        if (cr == nullptr || cr < data) {
            cr = static_cast<const char*>(std::memchr(data, '\r', remaining));
            if (cr == nullptr) {
                cr = end;
            }
        }
        if (lf == nullptr || lf < data) {
            lf = static_cast<const char*>(std::memchr(data, '\n', remaining));
            if (lf == nullptr) {
                lf = end;
            }
        }
        const char* lineEnd = cr < lf ? cr : lf;
        append(data, static_cast<std::size_t>(lineEnd - data));
        if (lineEnd == end) {
            return;
        }
        lineStarted_ = true;
        endLine();
        data = lineEnd + 1;
        if (lineEnd == cr) {
            if (data == end) {
                lineFeedPending_ = true;
            } else if (*data == '\n') {
                ++data;
            }
        }
    }
}

// A piece of the current line: as InputReader::appendToLine keeps it.
void LineSplitter::append(const char* piece, std::size_t count) {
    if (count == 0) {
        return;
    }
    lineStarted_ = true;
    if (std::memchr(piece, '\0', count) != nullptr) {
        hasNul_ = true;
    }
    if (encoding_ == TextEncoding::Utf8) {
        rawLine_.append(piece, count);
        return;
    }
    if (!overflow_) {
        // With 1000 characters held and 50 arriving, room is 23: longLine_ gets the 1000 and then
        // all 50, while lineBuffer_ stops at 1023.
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

void LineSplitter::endLine() {
    // Conversion waits for the whole line because a block may end inside a multi-byte character.
    if (encoding_ == TextEncoding::Utf8) {
        const std::string* text = &rawLine_;
        if (!IsAscii(rawLine_)) {
            converted_ = Cp1252_FromUtf8(rawLine_, lineIn1252_);
            text = &lineIn1252_;
        }
        // The limit applies after conversion: 1000 two-byte characters are 2000 bytes in rawLine_
        // but fit as 1000.
        const std::size_t fitting = text->size() <= kLineChars ? text->size() : kLineChars;
        std::memcpy(lineBuffer_, text->data(), fitting);
        lineLength_ = fitting;
        overflow_ = text->size() > kLineChars;
    }
    lineBuffer_[lineLength_] = '\0';
    ++lines_;
    if (handler_ != nullptr) {
        InputLine line{};
        line.present = true;
        line.fitsBuffer = !overflow_ && !hasNul_;
        line.converted = converted_;
        if (encoding_ == TextEncoding::Utf8) {
            line.text = rawLine_;
        } else if (overflow_) {
            line.text = longLine_;
        } else {
            line.text = std::string_view(lineBuffer_, lineLength_);
        }
        // Both arguments point into storage that is reused for the next line, so a handler has to
        // copy what it keeps.
        handler_->line(lineBuffer_, line);
    }
    lineStarted_ = false;
    lineLength_ = 0;
    overflow_ = false;
    hasNul_ = false;
    converted_ = true;
    longLine_.clear();
    rawLine_.clear();
}
