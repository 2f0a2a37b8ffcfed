/*
 * Checks the input line reader by writing small files into a temporary directory, reading them to
 * the end and comparing every result. Most tests go through ReadAll, which opens its own reader
 * and collects one ReadResult per readLine call; tests of opening, closing and holding drive a
 * reader directly. Two tables carry the line-end rules and the encoding rules, and their byte
 * counts are chosen around the reader's block of 1024 bytes. An open reader keeps every other open
 * of the same file out, so a test has to close one reader before another may read that path.
 */
#include "transfer/input_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/file_holder_process.h"
#include "testing/temp_dir.h"

namespace {

// One readLine call with the matching lastLine, copied out. The copy of the text is needed because
// InputLine::text is a view that the next readLine invalidates.
struct ReadResult {
    std::string buffer;  // what lineBuffer holds, as a C string
    std::string text;    // the whole line as the reader keeps it
    MessageId result;
    bool present;
    bool fits;
    bool converted;
};

// Reads the file to its end: every call up to and including the first non-zero result.
std::vector<ReadResult> ReadAll(const std::string& path,
                                TextEncoding encoding = TextEncoding::Windows1252) {
    // When the open fails the list stays empty, so a caller that indexes the result asserts its
    // size first.
    std::vector<ReadResult> lines;
    InputReader reader;
    if (reader.open(path.c_str(), encoding) != msg::Success) {
        ADD_FAILURE() << "cannot open " << path;
        return lines;
    }
    char lineBuffer[kLineRoom];
    // The bound keeps a reader that never reports the end from hanging the test. A file of n bytes
    // yields at most n + 1 results, so even the 50000 bytes of the garbage test stay well below
    // it.
    for (int guard = 0; guard < 100000; ++guard) {
        const MessageId result = reader.readLine(lineBuffer);
        const InputLine line = reader.lastLine();
        // The buffer is copied as a C string and stops at its first NUL, while line.text is copied
        // by its length. The two therefore differ for a line with a NUL in it.
        lines.push_back({lineBuffer, std::string(line.text), result, line.present, line.fitsBuffer,
                         line.converted});
        if (result != msg::Success) {
            break;
        }
    }
    // Reached after a read failure too, since the loop leaves on any non-zero result; closing has
    // to succeed in that case as well.
    EXPECT_EQ(reader.close(), msg::Success);
    return lines;
}

// The reader is declared after the directory and so is destroyed before it: a file that a test
// left open is closed while the directory object still exists.
class InputReaderTest : public ::testing::Test {
  protected:
    std::vector<ReadResult> read(const std::string& bytes) {
        // The same file name is used for each call, and ReadAll reads with a local reader, so the
        // fixture's own reader must not have this file open here.
        return ReadAll(dir.write("NewData.ZAL", bytes));
    }
    TempDir dir;
    InputReader reader;
};

// One text serves for both the buffer and the kept line, which is enough because the lines of this
// table are Windows-1252, fit the buffer and hold no NUL.
struct LineExpectation {
    std::string text;
    MessageId result;
    bool present;
};

// The expected lines include the final call, the one that returns msg::InputEnd, so their number
// is the number of readLine calls.
struct ReaderCase {
    const char* name;
    std::string bytes;
    std::vector<LineExpectation> lines;
};

// Lengths that place the line end around byte 1024: 1023 characters and a CR fill a block, so a
// following LF opens the next one; 1022 characters and CR LF fill it exactly. These strings stand
// before the tables because objects at namespace scope are initialized in the order of their
// definition.
const std::string k1023(1023, 'a');
const std::string k1022(1022, 'b');
const std::string k1000(1000, 'c');

// The end of the file shows in two ways. When a single CR or LF is its last byte, or the last line
// has no end, that line itself arrives with msg::InputEnd and is present: "A\r" takes one call.
// After a final CR LF the line arrives with 0, and one more call gives the empty text that is not
// present: "\r\n" takes two calls. A caller must therefore look at `present` before it drops the
// text that came with msg::InputEnd.
const ReaderCase kReaderCases[] = {
    {"empty file", "", {{"", msg::InputEnd, false}}},
    {"CR LF lines", "A\r\nB\r\n", {{"A", 0, true}, {"B", 0, true}, {"", msg::InputEnd, false}}},
    {"last line without end", "A\r\nB", {{"A", 0, true}, {"B", msg::InputEnd, true}}},
    {"bare CR ends a line", "A\rB\r", {{"A", 0, true}, {"B", msg::InputEnd, true}}},
    {"final CR alone", "A\r", {{"A", msg::InputEnd, true}}},
    {"CR CR LF gives an empty line",
     "A\r\r\nB\r\n",
     {{"A", 0, true}, {"", 0, true}, {"B", 0, true}, {"", msg::InputEnd, false}}},
    {"LF alone ends a line",
     "A\nB\nC\n",
     {{"A", 0, true}, {"B", 0, true}, {"C", msg::InputEnd, true}}},
    {"mixed line ends",
     "A\r\nB\nC\rD",
     {{"A", 0, true}, {"B", 0, true}, {"C", 0, true}, {"D", msg::InputEnd, true}}},
    {"LF CR is two line ends",
     "A\n\rB",
     {{"A", 0, true}, {"", 0, true}, {"B", msg::InputEnd, true}}},
    {"CR LF LF gives an empty line",
     "A\r\n\nB\r\n",
     {{"A", 0, true}, {"", 0, true}, {"B", 0, true}, {"", msg::InputEnd, false}}},
    {"leading LF of the file is an empty line",
     "\nA\r\n",
     {{"", 0, true}, {"A", 0, true}, {"", msg::InputEnd, false}}},
    {"a lone CR LF is one empty line", "\r\n", {{"", 0, true}, {"", msg::InputEnd, false}}},
    {"a lone CR is one empty line", "\r", {{"", msg::InputEnd, true}}},
    {"a lone LF is one empty line", "\n", {{"", msg::InputEnd, true}}},
    {"line across the block boundary",
     k1000 + "\r\n" + std::string(100, 'y') + "\r\n",
     {{k1000, 0, true}, {std::string(100, 'y'), 0, true}, {"", msg::InputEnd, false}}},
    {"CR last in a block, LF first in the next",
     k1023 + "\r\nB\r\n",
     {{k1023, 0, true}, {"B", 0, true}, {"", msg::InputEnd, false}}},
    {"CR LF ends a block, LF first in the next",
     k1022 + "\r\n\nB",
     {{k1022, 0, true}, {"", 0, true}, {"B", msg::InputEnd, true}}},
    {"CR last in a block, CR first in the next",
     k1023 + "\r\rB",
     {{k1023, 0, true}, {"", 0, true}, {"B", msg::InputEnd, true}}},
    {"LF last in a block", k1023 + "\nB", {{k1023, 0, true}, {"B", msg::InputEnd, true}}},
    {"LF-only lines across blocks",
     k1000 + "\n" + std::string(100, 'y') + "\n",
     {{k1000, 0, true}, {std::string(100, 'y'), msg::InputEnd, true}}},
    {"file of exactly one block", k1022 + "\r\n", {{k1022, 0, true}, {"", msg::InputEnd, false}}},
    {"file of exactly two blocks",
     k1022 + "\r\n" + k1022 + "\r\n",
     {{k1022, 0, true}, {k1022, 0, true}, {"", msg::InputEnd, false}}},
    {"longest line that fits", k1023 + "\r\n", {{k1023, 0, true}, {"", msg::InputEnd, false}}},
};

TEST_F(InputReaderTest, SplitsLinesAsTheFileGivesThem) {
    for (const ReaderCase& c : kReaderCases) {
        SCOPED_TRACE(c.name);
        const std::vector<ReadResult> got = read(c.bytes);
        // The loop below indexes both lists with the same i, so a different count has to end the
        // test here.
        ASSERT_EQ(got.size(), c.lines.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].buffer, c.lines[i].text);
            EXPECT_EQ(got[i].text, c.lines[i].text);
            EXPECT_EQ(got[i].result, c.lines[i].result);
            EXPECT_EQ(got[i].present, c.lines[i].present);
            EXPECT_TRUE(got[i].fits);
        }
    }
}

const std::string kMark = "\xEF\xBB\xBF";
const std::string kMuellerUtf8 = "M\xC3\xBCller";
const std::string kMueller1252 = "M\xFCller";
// 600 characters in 1200 bytes: more bytes than the line buffer holds, but few enough characters
// once converted. Written twice it makes 1200 characters, of which the buffer takes 1023.
const std::string kUmlauts600 = [] {
    std::string text;
    for (int i = 0; i < 600; ++i) {
        text += "\xC3\xBC";
    }
    return text;
}();

struct EncodedLine {
    std::string buffer;  // lineBuffer: Windows-1252
    std::string text;    // the bytes of the file
    bool fits;
    bool converted;
};

// `asked` is what the caller passes to open, `read` what the reader must then report; they differ
// only where the file begins with the complete mark.
struct EncodingCase {
    const char* name;
    TextEncoding asked;  // for a file without a byte-order mark
    std::string bytes;
    TextEncoding read;
    bool mark;
    std::vector<EncodedLine> lines;  // the lines that are present
};

// Fitting and converting are judged apart: a lone 0xFC becomes '?' and clears `converted` though
// the line fits, while 1200 umlauts convert in full but do not fit. In the last case the 3 bytes
// of the mark and 1020 letters make 1023 bytes, so the first byte of the umlaut is byte 1024 of
// the file and its second byte falls behind the boundary.
const EncodingCase kEncodingCases[] = {
    {"the mark makes a file UTF-8, and is no part of line 1",
     TextEncoding::Windows1252,
     kMark + kMuellerUtf8 + "\r\n&\xE2\x82\xAC",
     TextEncoding::Utf8,
     true,
     {{kMueller1252, kMuellerUtf8, true, true}, {"&\x80", "&\xE2\x82\xAC", true, true}}},
    {"UTF-8 by the setting, without a mark",
     TextEncoding::Utf8,
     kMuellerUtf8 + "\n",
     TextEncoding::Utf8,
     false,
     {{kMueller1252, kMuellerUtf8, true, true}}},
    {"Windows-1252 keeps every byte",
     TextEncoding::Windows1252,
     kMuellerUtf8,
     TextEncoding::Windows1252,
     false,
     {{kMuellerUtf8, kMuellerUtf8, true, true}}},
    {"bytes that are not UTF-8",
     TextEncoding::Utf8,
     kMueller1252 + "\r\nB",
     TextEncoding::Utf8,
     false,
     {{"M?ller", kMueller1252, true, false}, {"B", "B", true, true}}},
    {"a character that Windows-1252 lacks",
     TextEncoding::Utf8,
     "\xC5\x81ukasz",
     TextEncoding::Utf8,
     false,
     {{"?ukasz", "\xC5\x81ukasz", true, false}}},
    {"a mark after the start is a character Windows-1252 lacks",
     TextEncoding::Utf8,
     "A\r\n" + kMark + "B",
     TextEncoding::Utf8,
     false,
     {{"A", "A", true, true}, {"?B", kMark + "B", true, false}}},
    {"a mark alone is an empty file",
     TextEncoding::Windows1252,
     kMark,
     TextEncoding::Utf8,
     true,
     {}},
    {"the start of a mark is no mark",
     TextEncoding::Windows1252,
     "\xEF\xBB",
     TextEncoding::Windows1252,
     false,
     {{"\xEF\xBB", "\xEF\xBB", true, true}}},
    {"widths count characters, not bytes",
     TextEncoding::Utf8,
     kUmlauts600 + "\r\n" + kUmlauts600 + kUmlauts600,
     TextEncoding::Utf8,
     false,
     {{std::string(600, '\xFC'), kUmlauts600, true, true},
      {std::string(1023, '\xFC'), kUmlauts600 + kUmlauts600, false, true}}},
    {"a character across the block boundary",
     TextEncoding::Windows1252,
     kMark + std::string(1020, 'a') + "\xC3\xBC\r\n",
     TextEncoding::Utf8,
     true,
     {{std::string(1020, 'a') + "\xFC", std::string(1020, 'a') + "\xC3\xBC", true, true}}},
};

TEST_F(InputReaderTest, ReadsUtf8FilesIntoWindows1252AndKeepsTheirBytes) {
    for (const EncodingCase& c : kEncodingCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("NewData.ZAL", c.bytes);
        ASSERT_EQ(reader.open(path.c_str(), c.asked), msg::Success);
        // Asked before any readLine: the encoding and the mark are already settled when open
        // returns.
        EXPECT_EQ(reader.encoding(), c.read);
        EXPECT_EQ(reader.hasByteOrderMark(), c.mark);
        // Must come before ReadAll, whose own reader could not open the file while this one holds
        // it.
        ASSERT_EQ(reader.close(), msg::Success);

        std::vector<ReadResult> got = ReadAll(path, c.asked);
        // Drops the empty result that only signals the end, so that the table lists real lines.
        // For the file that holds nothing but a mark no line is left.
        std::erase_if(got, [](const ReadResult& line) { return !line.present; });
        ASSERT_EQ(got.size(), c.lines.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].buffer, c.lines[i].buffer);
            EXPECT_EQ(got[i].text, c.lines[i].text);
            EXPECT_EQ(got[i].fits, c.lines[i].fits);
            EXPECT_EQ(got[i].converted, c.lines[i].converted);
        }
    }
}

TEST_F(InputReaderTest, AfterTheEndEveryCallGivesAnEmptyLineWithEnd) {
    ASSERT_EQ(reader.open(dir.write("f", "A\r\nB").c_str()), msg::Success);
    char lineBuffer[kLineRoom];
    EXPECT_EQ(reader.readLine(lineBuffer), msg::Success);
    // The first msg::InputEnd still carries the line "B"; only the calls after it come back empty.
    EXPECT_EQ(reader.readLine(lineBuffer), msg::InputEnd);
    for (int i = 0; i < 3; ++i) {
        // Old text is put in before each call, so that the check fails if readLine returns without
        // clearing the buffer.
        std::strcpy(lineBuffer, "stale");
        EXPECT_EQ(reader.readLine(lineBuffer), msg::InputEnd);
        EXPECT_STREQ(lineBuffer, "");
        EXPECT_FALSE(reader.lastLine().present);
    }
    EXPECT_EQ(reader.close(), msg::Success);
}

TEST_F(InputReaderTest, OverlongLineIsKeptWholeAndTheNextLineIsRead) {
    // 1024 is the shortest length that does not fit; the longer ones run through several blocks.
    for (std::size_t length :
         {std::size_t{1024}, std::size_t{1025}, std::size_t{3000}, std::size_t{100000}}) {
        SCOPED_TRACE(length);
        std::string longLine;
        for (std::size_t i = 0; i < length; ++i) {
            // The letters repeat every 26 characters, and 1024 is 39 times 26 plus 10, so a block
            // that is lost or stored twice shifts the letters after it and shows in the
            // comparison.
            longLine += static_cast<char>('A' + i % 26);
        }
        const std::vector<ReadResult> got = read(longLine + "\r\nC,A,next\r\n");
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].result, msg::Success);
        EXPECT_FALSE(got[0].fits);
        EXPECT_TRUE(got[0].present);
        EXPECT_EQ(got[0].text, longLine);
        EXPECT_EQ(got[0].buffer, longLine.substr(0, 1023)) << "the buffer holds the first 1023";
        EXPECT_EQ(got[1].buffer, "C,A,next");
        EXPECT_TRUE(got[1].fits);
        EXPECT_EQ(got[2].result, msg::InputEnd);
    }
}

// An overlong line that the end of the file closes: the end result and the whole text must arrive
// in the same call.
TEST_F(InputReaderTest, OverlongLastLineWithoutEnd) {
    const std::string longLine(5000, 'z');
    const std::vector<ReadResult> got = read("A\r\n" + longLine);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].result, msg::InputEnd);
    EXPECT_TRUE(got[1].present);
    EXPECT_FALSE(got[1].fits);
    EXPECT_EQ(got[1].text, longLine);
}

// A NUL byte is part of its line; the line is marked so that it is not taken for the shorter
// text before the NUL, and no line after it is lost.
TEST_F(InputReaderTest, NulBytesStayInTheirLine) {
    // The length 11 is given because the constructor would otherwise stop at the first NUL and
    // keep just "A". The 2000 NULs make a line that is both too long for the buffer and full of
    // NULs.
    const std::string bytes =
        std::string("A\0B\r\n\0\r\nC\r\n", 11) + std::string(2000, '\0') + "\r\nD";
    const std::vector<ReadResult> got = read(bytes);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].text, std::string("A\0B", 3));
    EXPECT_EQ(got[0].buffer, "A");
    EXPECT_FALSE(got[0].fits);
    EXPECT_EQ(got[1].text, std::string("\0", 1));
    EXPECT_FALSE(got[1].fits);
    EXPECT_EQ(got[2].text, "C");
    EXPECT_TRUE(got[2].fits);
    EXPECT_EQ(got[3].text, std::string(2000, '\0'));
    EXPECT_FALSE(got[3].fits);
    EXPECT_EQ(got[4].text, "D");
    EXPECT_EQ(got[4].result, msg::InputEnd);
}

TEST_F(InputReaderTest, BinaryGarbageIsReadToTheEnd) {
    std::string bytes;
    unsigned seed = 12345;
    for (int i = 0; i < 50000; ++i) {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same bytes on every
        // run and a failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        bytes += static_cast<char>(seed >> 16);
    }
    const std::vector<ReadResult> got = read(bytes);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().result, msg::InputEnd);
    // Every byte but the line ends (each CR and each LF, alone or as a pair) comes back.
    std::size_t delivered = 0;
    for (const ReadResult& line : got) {
        delivered += line.text.size();
        EXPECT_LE(line.buffer.size(), 1023u);
    }
    std::size_t lineEndBytes = 0;
    for (const char c : bytes) {
        lineEndBytes += c == '\r' || c == '\n' ? 1 : 0;
    }
    // The sum shows loss and duplication alike: a byte is either a CR or LF, counted above, or
    // part of exactly one delivered line.
    EXPECT_EQ(delivered + lineEndBytes, bytes.size());
}

// A regular file whose reading fails: the memory of this process, which has nothing at address 0.
TEST_F(InputReaderTest, ReadFailureGives5454) {
    // The open itself succeeds; the failure has to surface at the first readLine, as a read
    // failure and not as the end of the file.
    ASSERT_EQ(reader.open("/proc/self/mem"), msg::Success);
    char lineBuffer[kLineRoom];
    EXPECT_EQ(reader.readLine(lineBuffer), msg::InputReadFailed);
    EXPECT_STREQ(lineBuffer, "");
    EXPECT_FALSE(reader.lastLine().present);
    EXPECT_EQ(reader.close(), msg::Success);
}

// What is not a regular file is not available, is never opened, and never holds the caller up.
TEST_F(InputReaderTest, OnlyARegularFileIsATransferFile) {
    const std::string fifo = dir.file("fifo.ZAL");
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would wait here
    // without end.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.file("link.ZAL");
    ASSERT_EQ(symlink(dir.write("target.ZAL", "A\r\n").c_str(), link.c_str()), 0);
    for (const std::string& path : {dir.path(), fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Input_CheckAvailable(path.c_str()), msg::InputNotAvailable);
        EXPECT_EQ(reader.open(path.c_str()), msg::InputOpenFailed);
    }
    // A link to a regular file reads that file.
    EXPECT_EQ(Input_CheckAvailable(link.c_str()), msg::Success);
    const std::vector<ReadResult> got = ReadAll(link);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].text, "A");
}

TEST_F(InputReaderTest, OpenAndCloseFailures) {
    EXPECT_EQ(reader.open(dir.file("missing.ZAL").c_str()), msg::InputOpenFailed);
    EXPECT_EQ(reader.open(""), msg::InputOpenFailed);
    // The failed opens above must not leave the reader in a state that counts as open.
    EXPECT_EQ(reader.close(), msg::InputCloseFailed) << "nothing is open";

    char lineBuffer[kLineRoom] = "stale";
    EXPECT_EQ(reader.readLine(lineBuffer), msg::InputEnd) << "a closed reader has no lines";
    EXPECT_STREQ(lineBuffer, "");
}

TEST_F(InputReaderTest, OpenHoldsTheFileAndResetsTheReader) {
    // Two lines are needed: the second one, read after the refused opens, proves that the reader
    // kept its place.
    const std::string path = dir.write("NewData.ZAL", "A\r\nB\r\n");
    char lineBuffer[kLineRoom];
    ASSERT_EQ(reader.open(path.c_str()), msg::Success);
    EXPECT_EQ(reader.readLine(lineBuffer), msg::Success);
    EXPECT_STREQ(lineBuffer, "A");

    // While the reader holds the file, nobody opens it, neither another reader nor this one,
    // and the failed opens leave the reader alone.
    EXPECT_EQ(Input_CheckAvailable(path.c_str()), msg::InputNotAvailable);
    InputReader other;
    EXPECT_EQ(other.open(path.c_str()), msg::InputOpenFailed);
    // The reader's own hold refuses this open as well. To read a file again from the start, close
    // it first, as done below.
    EXPECT_EQ(reader.open(path.c_str()), msg::InputOpenFailed);
    EXPECT_EQ(reader.readLine(lineBuffer), msg::Success);
    EXPECT_STREQ(lineBuffer, "B");
    EXPECT_EQ(reader.close(), msg::Success);

    EXPECT_EQ(Input_CheckAvailable(path.c_str()), msg::Success);
    ASSERT_EQ(reader.open(path.c_str()), msg::Success);
    EXPECT_EQ(reader.readLine(lineBuffer), msg::Success);
    EXPECT_STREQ(lineBuffer, "A") << "a new open starts at the beginning";
    EXPECT_EQ(reader.close(), msg::Success);
}

// Each reader keeps its own file, block and line: reading two files in turn mixes nothing, also
// across block boundaries and with one file in UTF-8.
TEST_F(InputReaderTest, TwoReadersReadTwoFilesInTurn) {
    // This file is 1008 bytes long and stays within one block, while the second has 1034 bytes and
    // its long line runs across the boundary, so the two readers refill at different times.
    const std::string first = dir.write("First.ZAL", k1000 + "\r\nA1\r\nA2");
    // The mark is a literal of its own because a hex escape takes in every hex digit that follows,
    // and the B of "B1" is one. The second line is one umlaut and 1022 letters: 1024 bytes, but
    // 1023 characters, so it just fits.
    const std::string second = dir.write("Second.ZAL",
                                         "\xEF\xBB\xBF"
                                         "B1\n\xC3\xBC" +
                                             k1022 + "\nB3\n");
    InputReader other;
    ASSERT_EQ(reader.open(first.c_str()), msg::Success);
    ASSERT_EQ(other.open(second.c_str()), msg::Success);
    EXPECT_EQ(reader.encoding(), TextEncoding::Windows1252);
    EXPECT_EQ(other.encoding(), TextEncoding::Utf8);
    EXPECT_FALSE(reader.hasByteOrderMark());
    EXPECT_TRUE(other.hasByteOrderMark());

    char firstLine[kLineRoom];
    char secondLine[kLineRoom];
    const struct {
        MessageId firstResult;
        std::string firstText;
        MessageId secondResult;
        std::string secondText;
    } kTurns[] = {
        {msg::Success, k1000, msg::Success, "B1"},
        {msg::Success, "A1", msg::Success, "\xFC" + k1022},
        {msg::InputEnd, "A2", msg::InputEnd, "B3"},
    };
    for (const auto& turn : kTurns) {
        EXPECT_EQ(reader.readLine(firstLine), turn.firstResult);
        EXPECT_EQ(other.readLine(secondLine), turn.secondResult);
        EXPECT_EQ(firstLine, turn.firstText);
        EXPECT_EQ(secondLine, turn.secondText);
        // Checked after the other reader has moved on, so the view must not depend on it. The
        // other reader's text is not compared with its buffer's value, because it keeps the UTF-8
        // bytes: its umlaut is two bytes there and one in the buffer.
        EXPECT_EQ(reader.lastLine().text, turn.firstText);
    }
    EXPECT_EQ(reader.close(), msg::Success);
    EXPECT_EQ(other.close(), msg::Success);
}

// A reader that goes out of scope with its file open lets go of the file.
TEST_F(InputReaderTest, AReaderClosesItsFileWhenItEnds) {
    const std::string path = dir.write("NewData.ZAL", "A\r\n");
    {
        InputReader scoped;
        ASSERT_EQ(scoped.open(path.c_str()), msg::Success);
        // Shows that the file really is held inside the block; otherwise the check after it would
        // pass without the destructor doing anything.
        EXPECT_EQ(Input_CheckAvailable(path.c_str()), msg::InputNotAvailable);
    }
    EXPECT_EQ(Input_CheckAvailable(path.c_str()), msg::Success);
}

TEST_F(InputReaderTest, CheckAvailableFailsForMissingAndHeldFiles) {
    EXPECT_EQ(Input_CheckAvailable(dir.file("missing.ZAL").c_str()), msg::InputNotAvailable);
    EXPECT_EQ(Input_CheckAvailable(""), msg::InputNotAvailable);
    const std::string path = dir.write("NewData.ZAL", "C,A\r\n");
    {
        FileHolderProcess writer(path, O_WRONLY);
        // Without a holder in place the two refusals below would prove nothing, so the test stops
        // here.
        ASSERT_TRUE(writer.holding());
        EXPECT_EQ(Input_CheckAvailable(path.c_str()), msg::InputNotAvailable);
        EXPECT_EQ(reader.open(path.c_str()), msg::InputOpenFailed);
    }
    EXPECT_EQ(Input_CheckAvailable(path.c_str()), msg::Success);
}

TEST(InputIsDataLine, CommentAndEmptyLinesAreNoDataLines) {
    EXPECT_FALSE(Input_IsDataLine(""));
    EXPECT_FALSE(Input_IsDataLine("&"));
    EXPECT_FALSE(Input_IsDataLine("& a note"));
    EXPECT_TRUE(Input_IsDataLine("C,A,Smith"));
    // Only the very first character decides: a blank before the "&" makes the line a data line,
    // and so does a line feed alone.
    EXPECT_TRUE(Input_IsDataLine(" &"));
    EXPECT_TRUE(Input_IsDataLine("\n"));

    char lineBuffer[kLineRoom] = "something";
    Input_ClearLine(lineBuffer);
    EXPECT_STREQ(lineBuffer, "");
}

}  // namespace
