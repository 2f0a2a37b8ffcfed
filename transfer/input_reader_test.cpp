#include "transfer/input_reader.h"

#include <fcntl.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/file_holder_process.h"
#include "testing/temp_dir.h"

namespace {

struct ReadResult {
    std::string buffer;  // what lineBuffer holds, as a C string
    std::string text;    // the whole line as the reader keeps it
    MessageId result;
    bool present;
    bool fits;
};

// Reads the file to its end: every call up to and including the first non-zero result.
std::vector<ReadResult> ReadAll(const std::string& path) {
    std::vector<ReadResult> lines;
    if (Input_Open(path.c_str()) != msg::Success) {
        ADD_FAILURE() << "cannot open " << path;
        return lines;
    }
    char lineBuffer[kLineRoom];
    for (int guard = 0; guard < 100000; ++guard) {
        const MessageId result = Input_ReadLine(lineBuffer);
        const InputLine line = Input_LastLine();
        lines.push_back(
            {lineBuffer, std::string(line.text), result, line.present, line.fitsBuffer});
        if (result != msg::Success) {
            break;
        }
    }
    EXPECT_EQ(Input_Close(), msg::Success);
    return lines;
}

class InputReaderTest : public ::testing::Test {
  protected:
    std::vector<ReadResult> read(const std::string& bytes) {
        return ReadAll(dir.write("NewData.ZAL", bytes));
    }
    TempDir dir;
};

struct LineExpectation {
    std::string text;
    MessageId result;
    bool present;
};

struct ReaderCase {
    const char* name;
    std::string bytes;
    std::vector<LineExpectation> lines;
};

const std::string k1023(1023, 'a');
const std::string k1022(1022, 'b');
const std::string k1000(1000, 'c');

const ReaderCase kReaderCases[] = {
    {"empty file", "", {{"", msg::InputEnd, false}}},
    {"CR LF lines", "A\r\nB\r\n", {{"A", 0, true}, {"B", 0, true}, {"", msg::InputEnd, false}}},
    {"last line without end", "A\r\nB", {{"A", 0, true}, {"B", msg::InputEnd, true}}},
    {"bare CR ends a line", "A\rB\r", {{"A", 0, true}, {"B", msg::InputEnd, true}}},
    {"final CR alone", "A\r", {{"A", msg::InputEnd, true}}},
    {"CR CR LF gives an empty line",
     "A\r\r\nB\r\n",
     {{"A", 0, true}, {"", 0, true}, {"B", 0, true}, {"", msg::InputEnd, false}}},
    {"only the first LF is dropped",
     "A\r\n\nB\r\n",
     {{"A", 0, true}, {"\nB", 0, true}, {"", msg::InputEnd, false}}},
    {"LF alone is no line end", "A\nB\nC\n", {{"A\nB\nC\n", msg::InputEnd, true}}},
    {"leading LF of the file is dropped", "\nA\r\n", {{"A", 0, true}, {"", msg::InputEnd, false}}},
    {"a lone CR LF is one empty line", "\r\n", {{"", 0, true}, {"", msg::InputEnd, false}}},
    {"a lone CR is one empty line", "\r", {{"", msg::InputEnd, true}}},
    {"a lone LF is no line", "\n", {{"", msg::InputEnd, false}}},
    {"line across the block boundary",
     k1000 + "\r\n" + std::string(100, 'y') + "\r\n",
     {{k1000, 0, true}, {std::string(100, 'y'), 0, true}, {"", msg::InputEnd, false}}},
    {"CR last in a block, LF first in the next",
     k1023 + "\r\nB\r\n",
     {{k1023, 0, true}, {"B", 0, true}, {"", msg::InputEnd, false}}},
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

TEST_F(InputReaderTest, AfterTheEndEveryCallGivesAnEmptyLineWithEnd) {
    ASSERT_EQ(Input_Open(dir.write("f", "A\r\nB").c_str()), msg::Success);
    char lineBuffer[kLineRoom];
    EXPECT_EQ(Input_ReadLine(lineBuffer), msg::Success);
    EXPECT_EQ(Input_ReadLine(lineBuffer), msg::InputEnd);
    for (int i = 0; i < 3; ++i) {
        std::strcpy(lineBuffer, "stale");
        EXPECT_EQ(Input_ReadLine(lineBuffer), msg::InputEnd);
        EXPECT_STREQ(lineBuffer, "");
        EXPECT_FALSE(Input_LastLine().present);
    }
    EXPECT_EQ(Input_Close(), msg::Success);
}

TEST_F(InputReaderTest, OverlongLineIsKeptWholeAndTheNextLineIsRead) {
    for (std::size_t length :
         {std::size_t{1024}, std::size_t{1025}, std::size_t{3000}, std::size_t{100000}}) {
        SCOPED_TRACE(length);
        std::string longLine;
        for (std::size_t i = 0; i < length; ++i) {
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
        seed = seed * 1103515245u + 12345u;
        bytes += static_cast<char>(seed >> 16);
    }
    const std::vector<ReadResult> got = read(bytes);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().result, msg::InputEnd);
    // Every byte but the line ends (CR, and an LF right after one) comes back.
    std::size_t delivered = 0;
    for (const ReadResult& line : got) {
        delivered += line.text.size();
        EXPECT_LE(line.buffer.size(), 1023u);
    }
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            ++lineEnds;
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++lineEnds;
            }
        }
    }
    const bool leadingLf = bytes[0] == '\n';
    EXPECT_EQ(delivered + lineEnds + (leadingLf ? 1 : 0), bytes.size());
}

TEST_F(InputReaderTest, ReadFailureGives5454) {
    ASSERT_EQ(Input_Open(dir.path().c_str()), msg::Success) << "a directory opens, reading fails";
    char lineBuffer[kLineRoom];
    EXPECT_EQ(Input_ReadLine(lineBuffer), msg::InputReadFailed);
    EXPECT_STREQ(lineBuffer, "");
    EXPECT_FALSE(Input_LastLine().present);
    EXPECT_EQ(Input_Close(), msg::Success);
}

TEST_F(InputReaderTest, OpenAndCloseFailures) {
    EXPECT_EQ(Input_Open(dir.file("missing.ZAL").c_str()), msg::InputOpenFailed);
    EXPECT_EQ(Input_Open(""), msg::InputOpenFailed);
    EXPECT_EQ(Input_Close(), msg::InputCloseFailed) << "nothing is open";

    char lineBuffer[kLineRoom] = "stale";
    EXPECT_EQ(Input_ReadLine(lineBuffer), msg::InputEnd) << "a closed reader has no lines";
    EXPECT_STREQ(lineBuffer, "");
}

TEST_F(InputReaderTest, OpenHoldsTheFileAndResetsTheReader) {
    const std::string path = dir.write("NewData.ZAL", "A\r\nB\r\n");
    char lineBuffer[kLineRoom];
    ASSERT_EQ(Input_Open(path.c_str()), msg::Success);
    EXPECT_EQ(Input_ReadLine(lineBuffer), msg::Success);
    EXPECT_STREQ(lineBuffer, "A");

    // While the reader holds the file, nobody opens it, and the test leaves the reader alone.
    EXPECT_EQ(Input_CheckAvailable(path.c_str()), msg::InputNotAvailable);
    EXPECT_EQ(Input_Open(path.c_str()), msg::InputOpenFailed);
    EXPECT_EQ(Input_ReadLine(lineBuffer), msg::Success);
    EXPECT_STREQ(lineBuffer, "B");
    EXPECT_EQ(Input_Close(), msg::Success);

    EXPECT_EQ(Input_CheckAvailable(path.c_str()), msg::Success);
    ASSERT_EQ(Input_Open(path.c_str()), msg::Success);
    EXPECT_EQ(Input_ReadLine(lineBuffer), msg::Success);
    EXPECT_STREQ(lineBuffer, "A") << "a new open starts at the beginning";
    EXPECT_EQ(Input_Close(), msg::Success);
}

TEST_F(InputReaderTest, CheckAvailableFailsForMissingAndHeldFiles) {
    EXPECT_EQ(Input_CheckAvailable(dir.file("missing.ZAL").c_str()), msg::InputNotAvailable);
    EXPECT_EQ(Input_CheckAvailable(""), msg::InputNotAvailable);
    const std::string path = dir.write("NewData.ZAL", "C,A\r\n");
    {
        FileHolderProcess writer(path, O_WRONLY);
        ASSERT_TRUE(writer.holding());
        EXPECT_EQ(Input_CheckAvailable(path.c_str()), msg::InputNotAvailable);
        EXPECT_EQ(Input_Open(path.c_str()), msg::InputOpenFailed);
    }
    EXPECT_EQ(Input_CheckAvailable(path.c_str()), msg::Success);
}

TEST(InputIsDataLine, CommentAndEmptyLinesAreNoDataLines) {
    EXPECT_FALSE(Input_IsDataLine(""));
    EXPECT_FALSE(Input_IsDataLine("&"));
    EXPECT_FALSE(Input_IsDataLine("& a note"));
    EXPECT_TRUE(Input_IsDataLine("C,A,Smith"));
    EXPECT_TRUE(Input_IsDataLine(" &"));
    EXPECT_TRUE(Input_IsDataLine("\n"));

    char lineBuffer[kLineRoom] = "something";
    Input_ClearLine(lineBuffer);
    EXPECT_STREQ(lineBuffer, "");
}

}  // namespace
