// SIGINT and SIGTERM in the middle of a transfer: the confirmed Abort. The line in hand is
// finished, the log gets the two abort notes and every remaining line, and the summary counts
// every line of the file.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/cli/cli_test_harness.h"

namespace {

using cli_test::Installation;

constexpr int kLines = 30000;

// Every data line is rejected (no such person), and now and then a comment or an empty line.
std::vector<std::string> BigFileLines() {
    std::vector<std::string> lines;
    for (int i = 1; i <= kLines; ++i) {
        if (i % 1000 == 500) {
            lines.push_back("& comment " + std::to_string(i));
        } else if (i % 1000 == 501) {
            lines.push_back("");
        } else {
            lines.push_back("P,U,Nobody " + std::to_string(i) + ",&,&,&,&,&,&,&,&,&,&");
        }
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the log ends without CR LF";
    return lines;
}

// Checks the log of an aborted run of BigFileLines() in the order the log must have.
void ExpectCompleteAbortLog(const std::string& log) {
    const std::vector<std::string> input = BigFileLines();
    const std::vector<std::string> lines = SplitLines(log);

    // 1. Entries and copied lines of the rejected lines before the abort, in file order.
    std::size_t at = 0;
    int lastEntry = 0;
    int entries = 0;
    while (at + 1 < lines.size() && lines[at].rfind("& <5338 ", 0) == 0) {
        const int number = std::stoi(lines[at].substr(8));
        ASSERT_GT(number, lastEntry);
        ASSERT_EQ(lines[at + 1], input[static_cast<std::size_t>(number) - 1]);
        lastEntry = number;
        ++entries;
        at += 2;
    }
    ASSERT_GT(entries, 0);

    // 2. The two abort notes, then every remaining non-empty line, then summary and end text.
    ASSERT_LT(at + 4, lines.size());
    ASSERT_EQ(lines[at], "& <5346>");
    ASSERT_EQ(lines[at + 1], "& <5347>");
    ASSERT_EQ(lines[lines.size() - 1], "& <5344>");
    const std::string& summary = lines[lines.size() - 2];
    const std::vector<std::string> drained(lines.begin() + static_cast<long>(at) + 2,
                                           lines.end() - 2);
    ASSERT_FALSE(drained.empty()) << "the run ended before the signal arrived";

    // The drain began right after the last line that the loop read (a comment or an empty line
    // may lie between that and the last entry); its lines count as errors, empty ones too.
    bool matched = false;
    for (int first = lastEntry; first < kLines && !matched; ++first) {
        std::vector<std::string> rest;
        for (int i = first; i < kLines; ++i) {
            if (!input[static_cast<std::size_t>(i)].empty()) {
                rest.push_back(input[static_cast<std::size_t>(i)]);
            }
        }
        const int errors = entries + (kLines - first);
        matched = rest == drained && summary == "& <5333 " + std::to_string(kLines) + "|" +
                                                    std::to_string(errors) + ">";
    }
    EXPECT_TRUE(matched) << "the drained lines or the summary do not fit: " << summary;
}

TEST(Abort, SigintDuringTransferCompletesTheLogAndExitsWith4) {
    Installation install;
    cli_test::WriteFile(install.product("NewData.ZAL"), Joined(BigFileLines()));

    // The signal arrives once line 1000 is done, sent by the run's own observer: never after
    // the run has reached the end of its file, however slow or loaded the machine.
    const cli_test::CommandResult zal =
        install.zalWithSeams({"--interrupt-at", "done:1000"}, {"transfer"});

    EXPECT_EQ(zal.status, 4) << zal.err.substr(0, 2000);
    const std::string& output = zal.out;
    const std::size_t summary = output.find("<5333 30000|");
    ASSERT_NE(summary, std::string::npos) << output;
    // The run ends by saying that it was aborted, never that it finished; its last progress line
    // (on stderr, with the rejected lines) has the summary's counts.
    EXPECT_NE(output.find("<5346>", summary), std::string::npos) << output;
    EXPECT_EQ(output.find("<5344>"), std::string::npos) << output;
    const std::size_t errorsAt = summary + std::string("<5333 30000|").size();
    const std::string errors = output.substr(errorsAt, output.find('>', errorsAt) - errorsAt);
    EXPECT_NE(zal.err.find("<5302>: 30000  <5303>: " + errors + "\n"), std::string::npos)
        << zal.err.substr(zal.err.size() > 2000 ? zal.err.size() - 2000 : 0);
    ExpectCompleteAbortLog(ReadWholeFile(install.product("NewData.LOG")));
    // A manual run leaves the transfer file where it is.
    EXPECT_TRUE(std::filesystem::exists(install.product("NewData.ZAL")));
}

// The log after an aborted run and its resumption: every rejected line's entry once, in file
// order, the resume note where the first run stopped, and the summary of the whole file.
void ExpectResumedLog(const std::string& log) {
    const std::vector<std::string> input = BigFileLines();
    const std::vector<std::string> lines = SplitLines(log);
    int lastEntry = 0;
    int entries = 0;
    int resumeNotes = 0;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        if (lines[at].rfind("& <5500 ", 0) == 0) {
            ++resumeNotes;
            continue;
        }
        if (lines[at].rfind("& <5338 ", 0) != 0) {
            continue;
        }
        const int number = std::stoi(lines[at].substr(8));
        ASSERT_GT(number, lastEntry) << "an entry twice or out of order";
        ASSERT_LT(at + 1, lines.size());
        ASSERT_EQ(lines[at + 1], input[static_cast<std::size_t>(number) - 1]);
        lastEntry = number;
        ++entries;
    }
    const int dataLines = kLines - 2 * (kLines / 1000);
    EXPECT_EQ(entries, dataLines);
    EXPECT_EQ(resumeNotes, 1);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "& <5332 " + std::to_string(kLines) + "|" + std::to_string(dataLines) + ">");
    EXPECT_EQ(lines.back(), "& <5344>");
}

TEST(Abort, SigtermDuringWatchRunLeavesTheFileForTheNextStartToResume) {
    Installation install(2);
    cli_test::WriteFile(install.product("NewData.ZAL"), Joined(BigFileLines()));

    const cli_test::CommandResult zal =
        install.zalWithSeams({"--terminate-at", "done:1000"}, {"watch", "--interval", "1"});

    EXPECT_EQ(zal.status, 4) << zal.err.substr(0, 2000);
    EXPECT_NE(zal.out.find("NewData.ZAL: <5333 30000|"), std::string::npos) << zal.out;
    ExpectCompleteAbortLog(ReadWholeFile(install.product("NewData.LOG")));
    // An aborted run is unfinished: the file stays for the next start, which resumes it.
    EXPECT_TRUE(std::filesystem::exists(install.product("NewData.ZAL")));
    EXPECT_FALSE(std::filesystem::exists(install.product("NewData.BAK")));

    const cli_test::CommandResult again = install.zal({"transfer"});
    EXPECT_EQ(again.status, 2) << again.err;
    EXPECT_NE(again.err.find("<5500 "), std::string::npos) << again.err;
    ExpectResumedLog(ReadWholeFile(install.product("NewData.LOG")));
}

}  // namespace
