/*
 * Checks that LineSplitter agrees with InputReader, taking the reader's result as the expected
 * value instead of spelling out lines by hand. ByReader reads a file on disk and BySplitter feeds
 * the same bytes in pieces of a chosen size; both return a Read, so lines, encoding and mark
 * compare directly. Collect is the handler that stores what the splitter delivers, and it also
 * serves the spool test, which runs the comparison through a copy and a reopened spool.
 */
#include "transfer/line_splitter.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "transfer/input_spool.h"

namespace {

struct Line {
    // Built from a char pointer, so it ends at the first NUL, while `text` keeps the length its
    // view gives.
    std::string buffer;  // lineBuffer as a C string
    std::string text;
    bool fits;
    bool converted;
    bool operator==(const Line&) const = default;
};

// Used by gtest when a comparison fails. It prints the size of `text`, not its content, because
// some cases have lines longer than a spool block.
std::ostream& operator<<(std::ostream& out, const Line& line) {
    return out << "{buffer \"" << line.buffer << "\", " << line.text.size() << " bytes, fits "
               << line.fits << ", converted " << line.converted << "}";
}

class Collect : public InputLineHandler {
  public:
    std::vector<Line> lines;
    void line(const char* lineBuffer, const InputLine& line) override {
        EXPECT_TRUE(line.present);
        // Both strings are copied, since the arguments do not outlive the call.
        lines.push_back({lineBuffer, std::string(line.text), line.fitsBuffer, line.converted});
    }
};

struct Read {
    std::vector<Line> lines;
    TextEncoding encoding;
    bool mark;
};

// What the reader delivers: every line that it says is present.
Read ByReader(const std::string& path, TextEncoding encoding) {
    Read read{{}, encoding, false};
    InputReader reader;
    if (reader.open(path.c_str(), encoding) != msg::Success) {
        // A fatal ASSERT needs a function that returns void, so the failure is recorded and an
        // empty result returned.
        ADD_FAILURE() << "cannot open " << path;
        return read;
    }
    char lineBuffer[kLineRoom];
    while (true) {
        const MessageId result = reader.readLine(lineBuffer);
        const InputLine line = reader.lastLine();
        // Tested before the result, so that a line delivered together with a result other than
        // Success is still kept.
        if (line.present) {
            read.lines.push_back(
                {lineBuffer, std::string(line.text), line.fitsBuffer, line.converted});
        }
        if (result != msg::Success) {
            EXPECT_EQ(result, msg::InputEnd);
            break;
        }
    }
    read.encoding = reader.encoding();
    read.mark = reader.hasByteOrderMark();
    (void)reader.close();
    return read;
}

// What the splitter delivers when the bytes come in pieces of `piece` bytes.
Read BySplitter(const std::string& bytes, TextEncoding encoding, std::size_t piece) {
    Collect collect;
    LineSplitter splitter(encoding, &collect);
    // `piece` must not be 0, or the loop would not advance. The last piece is cut to what is left:
    // 9 bytes in pieces of 7 give calls of 7 and 2. Empty input makes no call at all, only
    // finish().
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        splitter.bytes(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    splitter.finish();
    EXPECT_EQ(splitter.lines(), collect.lines.size());
    return {collect.lines, splitter.encoding(), splitter.hasByteOrderMark()};
}

// The splitter must see exactly the lines that the reader reads from the same file, however the
// blocks fall: each line end, the byte-order mark and a CR LF pair may be cut between blocks.
TEST(LineSplitter, DeliversTheReadersLinesHoweverTheBlocksFall) {
    const std::string mark(kUtf8ByteOrderMark);
    const std::string longLine(1500, 'L');
    const std::string fullLine(1023, 'F');
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding = TextEncoding::Windows1252;
    };
    // The NUL case passes an explicit length, because a std::string made from the literal alone
    // would stop at the NUL.
    const Case cases[] = {
        {"empty", ""},
        {"CR LF", "P;A\r\nP;B\r\n"},
        {"bare LF and bare CR", "P;A\nP;B\rP;C"},
        {"CR CR LF is two line ends", "P;A\r\r\nP;B"},
        {"LF CR is two line ends", "P;A\n\rP;B\n"},
        {"only line ends", "\r\n\n\r\r\n"},
        {"last line without a line end", "P;A\r\nP;B"},
        {"a CR last", "P;A\r"},
        {"comment and empty lines", "&comment\r\n\r\nP;A\r\n"},
        {"NUL in a line", std::string("P;A\0B\r\nP;C\r\n", 11)},
        {"a line that just fits", fullLine + "\r\n" + fullLine},
        {"a line too long for the buffer", "P;A\r\n" + longLine + "\r\nP;B\r\n"},
        {"CR at the end of the reader's first block", std::string(1023, 'x') + "\r\nP;B\r\n"},
        {"CR at the end of a spool block", std::string(kSpoolBlock - 1, 'x') + "\r\nP;B\r\n"},
        {"a line longer than a spool block",
         "P;A\r\n" + std::string(kSpoolBlock + 5, 'y') + "\nP;B"},
        {"Windows-1252 characters", "P;M\xfcller\r\nP;\x80uro\r\n"},
        {"byte-order mark and UTF-8", mark + "P;M\xc3\xbcller\r\nP;\xe2\x82\xac\r\n"},
        {"UTF-8 without a Windows-1252 character", mark + "P;\xe4\xb8\xad\r\nP;B"},
        {"invalid UTF-8", mark + "P;\xc3\r\n"},
        {"a long UTF-8 line", mark + longLine + "\xc3\xbc\r\n"},
        {"only the byte-order mark", mark},
        {"a byte-order mark cut short", "\xef\xbb"},
        {"a byte-order mark later in the file", "P;A\r\n" + mark + "P;B\r\n"},
        {"UTF-8 asked for, no mark", "P;M\xc3\xbcller\r\n", TextEncoding::Utf8},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read expected = ByReader(dir.write("NewData.ZAL", c.bytes), c.encoding);
        // Size 1 cuts between every two bytes. Size 2 cuts inside the three-byte mark, and size 3
        // ends the first piece exactly after it. With 1024, the case of 1023 characters before CR
        // LF has its CR as the last byte of one piece and its LF as the first of the next.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                        std::size_t{7}, std::size_t{1024}, std::size_t{1 << 20}}) {
            SCOPED_TRACE(piece);
            const Read got = BySplitter(c.bytes, c.encoding, piece);
            EXPECT_EQ(got.lines, expected.lines);
            EXPECT_EQ(got.encoding, expected.encoding);
            EXPECT_EQ(got.mark, expected.mark);
        }
    }
}

TEST(LineSplitter, CountsLinesWithoutAHandler) {
    LineSplitter splitter(TextEncoding::Windows1252, nullptr);
    splitter.bytes("P;A\r\nP;B\r", 9);
    // The LF completes the CR that ended the previous call, so it adds no empty line. "P;C" has no
    // line end and is counted by finish(), which makes three.
    splitter.bytes("\nP;C", 4);
    splitter.finish();
    EXPECT_EQ(splitter.lines(), 3u);
}

// The spool copy gives the same lines as the file, and a resume from the spool gives them again.
TEST(InputSpool, CountsTheLinesOfTheCopyAndOfTheResume) {
    TempDir dir;
    TempDir product;
    // The bytes start with the mark although Windows-1252 is asked for below, so the Utf8 result
    // shows that the mark decides.
    const std::string bytes = std::string(kUtf8ByteOrderMark) + "P;A\r\nP;M\xc3\xbcller\r\nP;C";
    const std::string path = dir.write("NewData.ZAL", bytes);
    const Read expected = ByReader(path, TextEncoding::Windows1252);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    Collect copied;
    const InputSpool copy = InputSpool_Copy(fd, product.path(), TextEncoding::Windows1252, &copied);
    close(fd);
    // Fatal, because the reopening below needs the hash from a successful copy.
    ASSERT_EQ(copy.spool.outcome, SpoolOutcome::Copied);
    EXPECT_EQ(copy.lines, 3u);
    EXPECT_EQ(copied.lines, expected.lines);
    EXPECT_EQ(copy.encoding, TextEncoding::Utf8);
    EXPECT_TRUE(copy.byteOrderMark);

    Collect resumed;
    // Gets neither the input's path nor its descriptor, only the product folder and the copy's
    // hash.
    const InputSpool again =
        InputSpool_Open(product.path(), copy.spool.sha256, TextEncoding::Windows1252, &resumed);
    ASSERT_EQ(again.spool.outcome, SpoolOutcome::Opened);
    EXPECT_EQ(again.lines, 3u);
    EXPECT_EQ(resumed.lines, expected.lines);
    EXPECT_TRUE(again.byteOrderMark);
}

}  // namespace
