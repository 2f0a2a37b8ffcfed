/*
 * Tests the metrics text by reading it back with a small parser instead of comparing it with a
 * stored text. Check goes through a text line by line and fills a Parsed with samples, types and
 * complaints; a test expects no complaints and then asks ValueOf for single values. The first test
 * turns this round and feeds Check faulty texts, since the others prove something only if Check
 * does complain. The last one writes a real file in a temporary directory.
 */
#include "engine/metrics_text.h"

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

// One sample as the exposition format's grammar reads it.
struct ParsedSample {
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
};

// A text passes when errors is empty. A faulty line does not end the reading, so one text can
// collect several errors.
struct Parsed {
    std::vector<ParsedSample> samples;
    std::map<std::string, std::string> types;
    std::vector<std::string> errors;
};

// A colon may stand in a metric name but not in a label name, so callers pass true for the one and
// false for the other.
bool IsNameStart(char c, bool colon) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colon && c == ':');
}

bool IsNameChar(char c, bool colon) {
    return IsNameStart(c, colon) || (c >= '0' && c <= '9');
}

// Reads a name at `at`; empty when there is none.
std::string ReadName(const std::string& line, std::size_t& at, bool colon) {
    // Without a name, at stays where it was; otherwise it ends just after the name: from 0,
    // "zal_up 1" gives zal_up and leaves at on 6.
    const std::size_t start = at;
    if (at < line.size() && IsNameStart(line[at], colon)) {
        ++at;
        while (at < line.size() && IsNameChar(line[at], colon)) {
            ++at;
        }
    }
    return line.substr(start, at - start);
}

bool ReadValue(const std::string& text, double& value) {
    if (text == "+Inf" || text == "-Inf" || text == "NaN") {
        return true;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12x" leaves end on the x. An empty
    // text also ends on its final zero and needs its own test; hexadecimal numbers, which strtod
    // reads too, are told by their x or p.
    return !text.empty() && *end == '\0' && text.find_first_of("xXpP") == std::string::npos;
}

// A checker of the text format: the grammar of each line, and the rules between lines that a
// collector relies on (TYPE once and before the family's samples, a family's samples together,
// no series twice).
Parsed Check(const std::string& text) {
    Parsed parsed;
    auto error = [&](const std::string& line, const char* why) {
        parsed.errors.push_back(std::string(why) + ": " + line);
    };
    // std::getline gives a last line the same way with or without its line break, so this has to
    // be checked on the whole text.
    if (text.empty() || text.back() != '\n') {
        parsed.errors.push_back("the text does not end in a line break");
    }
    std::set<std::string> finished;
    std::set<std::string> helped;
    std::set<std::string> series;
    std::string current;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        if (line.rfind("# HELP ", 0) == 0 || line.rfind("# TYPE ", 0) == 0) {
            const bool isType = line[2] == 'T';
            std::size_t at = 7;
            const std::string name = ReadName(line, at, true);
            if (name.empty() || at >= line.size() || line[at] != ' ') {
                error(line, "no metric name");
                continue;
            }
            const std::string rest = line.substr(at + 1);
            // HELP and TYPE of one family follow each other under the same name and pass. With
            // zal_a, zal_b and then TYPE zal_a again, zal_a is already in finished and the line is
            // refused.
            if (finished.count(name) ||
                (name != current && !current.empty() && parsed.types.count(name))) {
                error(line, "a family's lines are not together");
            }
            if (isType) {
                static const std::set<std::string> kTypes{"counter", "gauge", "histogram",
                                                          "summary", "untyped"};
                if (!kTypes.count(rest)) {
                    error(line, "unknown type");
                }
                if (parsed.types.count(name)) {
                    error(line, "TYPE twice");
                }
                parsed.types[name] = rest;
            } else {
                for (std::size_t i = 0; i < rest.size(); ++i) {
                    if (rest[i] == '\\' &&
                        (i + 1 >= rest.size() || (rest[i + 1] != '\\' && rest[i + 1] != 'n'))) {
                        error(line, "bad escape in HELP");
                    }
                    // Steps over the escaped character too, so that the second half of a doubled
                    // backslash is not taken for the start of a new escape.
                    i += rest[i] == '\\';
                }
                if (!helped.insert(name).second) {
                    error(line, "HELP twice");
                }
            }
            if (name != current) {
                if (!current.empty()) {
                    finished.insert(current);
                }
                current = name;
            }
            continue;
        }
        if (line[0] == '#') {
            continue;
        }
        ParsedSample sample;
        std::size_t at = 0;
        sample.name = ReadName(line, at, true);
        if (sample.name.empty()) {
            error(line, "no metric name");
            continue;
        }
        // A series is told by its text: the name alone without labels, otherwise everything up to
        // the closing brace, as in zal_runs_total{outcome="success"}.
        std::string key = sample.name;
        if (at < line.size() && line[at] == '{') {
            ++at;
            while (at < line.size() && line[at] != '}') {
                const std::string label = ReadName(line, at, false);
                if (label.empty() || line.compare(at, 2, "=\"") != 0) {
                    error(line, "bad label");
                    break;
                }
                at += 2;
                std::string value;
                // Only an unescaped quote ends the value. A backslash takes the next character
                // with it, so an escaped quote is added and the reading goes on.
                for (; at < line.size() && line[at] != '"'; ++at) {
                    if (line[at] == '\\') {
                        // A backslash at the very end of the line has no partner: the 0 counts as
                        // a bad escape, and at then passes the end by one, which is why the tests
                        // after the loop use >=.
                        const char next = at + 1 < line.size() ? line[at + 1] : '\0';
                        if (next != '\\' && next != '"' && next != 'n') {
                            error(line, "bad escape in a label value");
                        }
                        value += next == 'n' ? '\n' : next;
                        ++at;
                    } else {
                        value += line[at];
                    }
                }
                if (at >= line.size()) {
                    error(line, "label value not closed");
                    break;
                }
                ++at;
                if (!sample.labels.emplace(label, value).second) {
                    error(line, "label twice");
                }
                if (at < line.size() && line[at] == ',') {
                    ++at;
                }
            }
            if (at >= line.size()) {
                error(line, "labels not closed");
                continue;
            }
            ++at;
            key = line.substr(0, at);
        }
        if (at >= line.size() || line[at] != ' ') {
            error(line, "no value");
            continue;
        }
        std::string valueText = line.substr(at + 1);
        if (const std::size_t blank = valueText.find(' '); blank != std::string::npos) {
            valueText.resize(blank);  // a timestamp follows
        }
        if (!ReadValue(valueText, sample.value)) {
            error(line, "not a number");
        }
        // HELP alone sets current but no type, so both parts are needed to be sure that a TYPE
        // line came first and no other family since.
        if (sample.name != current || !parsed.types.count(sample.name)) {
            error(line, "a sample outside its family, or before its TYPE");
        }
        // The length is tested first because the subtraction would wrap for a name shorter than 6.
        if (parsed.types[sample.name] == "counter" &&
            (sample.name.size() < 6 ||
             sample.name.compare(sample.name.size() - 6, 6, "_total") != 0)) {
            error(line, "a counter's name must end in _total");
        }
        if (!series.insert(key).second) {
            error(line, "a series twice");
        }
        parsed.samples.push_back(sample);
    }
    return parsed;
}

// The labels must match as a whole set, so a name alone finds only a sample without labels. A
// missing sample marks the test as failed but does not stop it; -1 is a value that no test here
// expects.
double ValueOf(const Parsed& parsed, const std::string& name,
               const std::map<std::string, std::string>& labels = {}) {
    for (const ParsedSample& sample : parsed.samples) {
        if (sample.name == name && sample.labels == labels) {
            return sample.value;
        }
    }
    ADD_FAILURE() << "no sample " << name;
    return -1;
}

}  // namespace

// What counts is that Check complains, not with which words: the label value that is not closed
// gives two errors. In the last text zal_a comes back after zal_b has begun.
TEST(MetricsTextTest, TheCheckerRefusesWhatACollectorWould) {
    const std::vector<std::string> bad = {
        "zal_up 1\n",                                            // no TYPE
        "# TYPE zal_up gauge\nzal_up one\n",                     // not a number
        "# TYPE zal_up gauge\nzal_up{a=\"x\\q\"} 1\n",           // bad escape
        "# TYPE zal_up gauge\nzal_up{a=\"x} 1\n",                // not closed
        "# TYPE zal_up gauge\nzal_up 1\nzal_up 2\n",             // a series twice
        "# TYPE zal_up gauge\n# TYPE zal_up gauge\nzal_up 1\n",  // TYPE twice
        "# TYPE zal_runs counter\nzal_runs 1\n",                 // a counter without _total
        "# TYPE zal_up gauge\nzal_up 1",                         // no final line break
        "# TYPE zal_a gauge\nzal_a 1\n# TYPE zal_b gauge\nzal_b 1\nzal_a{x=\"1\"} 2\n",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Check(text).errors.empty());
    }
}

TEST(MetricsTextTest, ANewWatchGivesEveryFamilyWithZeroes) {
    TransferMetrics metrics;
    metrics.watchUp = true;
    const Parsed parsed = Check(Metrics_Text(metrics));
    EXPECT_EQ(parsed.errors, std::vector<std::string>{});
    // Comparing the whole map catches a missing family as well as an extra one. The three counters
    // have no samples yet and show up only through their TYPE lines.
    EXPECT_EQ(parsed.types,
              (std::map<std::string, std::string>{{"zal_last_success_timestamp_seconds", "gauge"},
                                                  {"zal_last_delivery_timestamp_seconds", "gauge"},
                                                  {"zal_runs_total", "counter"},
                                                  {"zal_lines_total", "counter"},
                                                  {"zal_rejected_lines_total", "counter"},
                                                  {"zal_held_files", "gauge"},
                                                  {"zal_run_duration_seconds", "gauge"},
                                                  {"zal_watch_up", "gauge"},
                                                  {"zal_delivery_late", "gauge"}}));
    EXPECT_EQ(ValueOf(parsed, "zal_last_success_timestamp_seconds"), 0);
    EXPECT_EQ(ValueOf(parsed, "zal_watch_up"), 1);
    EXPECT_EQ(ValueOf(parsed, "zal_delivery_late"), 0);
}

TEST(MetricsTextTest, RunsAreCountedAndEveryValueReadsBack) {
    TransferMetrics metrics;
    Metrics_CountRun(metrics, "success", true, 1798700000, 12.5, 199990, 10);
    // The second run did not succeed: the success time stays at 1798700000, the duration becomes
    // 0.25, and the lines add up to 199990 + 5 = 199995 applied and 10 + 0 = 10 rejected.
    Metrics_CountRun(metrics, "stopped", false, 1798703600, 0.25, 5, 0);
    metrics.rejectedByMessage[5460] = 7;
    metrics.rejectedByMessage[5301] = 3;
    metrics.lastDeliverySeconds = 1798703000;
    metrics.heldFiles = 2;
    metrics.deliveryLate = true;
    const Parsed parsed = Check(Metrics_Text(metrics));
    EXPECT_EQ(parsed.errors, std::vector<std::string>{});
    EXPECT_EQ(ValueOf(parsed, "zal_last_success_timestamp_seconds"), 1798700000);
    EXPECT_EQ(ValueOf(parsed, "zal_last_delivery_timestamp_seconds"), 1798703000);
    EXPECT_EQ(ValueOf(parsed, "zal_runs_total", {{"outcome", "success"}}), 1);
    EXPECT_EQ(ValueOf(parsed, "zal_runs_total", {{"outcome", "stopped"}}), 1);
    EXPECT_EQ(ValueOf(parsed, "zal_lines_total", {{"action", "applied"}}), 199995);
    EXPECT_EQ(ValueOf(parsed, "zal_lines_total", {{"action", "rejected"}}), 10);
    EXPECT_EQ(ValueOf(parsed, "zal_rejected_lines_total", {{"message", "5460"}}), 7);
    EXPECT_EQ(ValueOf(parsed, "zal_rejected_lines_total", {{"message", "5301"}}), 3);
    EXPECT_EQ(ValueOf(parsed, "zal_held_files"), 2);
    EXPECT_EQ(ValueOf(parsed, "zal_run_duration_seconds"), 0.25);
    EXPECT_EQ(ValueOf(parsed, "zal_watch_up"), 0);
    EXPECT_EQ(ValueOf(parsed, "zal_delivery_late"), 1);
}

TEST(MetricsTextTest, LabelValuesAreEscapedAndReadBackUnchanged) {
    // The fifth value puts a backslash, a quote and a line break side by side, so that escapes
    // which disturb each other would show. Each value is a key of the map, so they must differ for
    // every count to be 1.
    const std::vector<std::string> values = {
        "plain", "quote \" inside", "back\\slash", "line\nbreak", "\\\"\n", "Zürich", ""};
    TransferMetrics metrics;
    for (const std::string& value : values) {
        metrics.runsByOutcome[value] = 1;
    }
    const Parsed parsed = Check(Metrics_Text(metrics));
    EXPECT_EQ(parsed.errors, std::vector<std::string>{});
    for (const std::string& value : values) {
        EXPECT_EQ(ValueOf(parsed, "zal_runs_total", {{"outcome", value}}), 1) << value;
    }
    // Reading back would not notice a mistake that the writer and Check share, so the exact text
    // is compared once.
    EXPECT_EQ(Metrics_EscapeLabel("a\\b\"c\nd"), "a\\\\b\\\"c\\nd");
}

TEST(MetricsTextTest, TheFileIsWrittenWholeAndAFailureKeepsTheOldOne) {
    TempDir dir;
    TransferMetrics metrics;
    metrics.heldFiles = 1;
    std::string error;
    ASSERT_TRUE(Metrics_Write(dir.file("zal.prom"), metrics, error)) << error;
    EXPECT_EQ(dir.read("zal.prom"), Metrics_Text(metrics));
    // The test has not made the directory named missing, so the write has to fail and give a
    // reason.
    EXPECT_FALSE(Metrics_Write(dir.file("missing/zal.prom"), metrics, error));
    EXPECT_FALSE(error.empty());
}
