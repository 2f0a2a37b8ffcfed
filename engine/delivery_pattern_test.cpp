/*
 * Checks the matching, exclusion and ordering of deliveries, first on literal names and made-up
 * listings, then on real files in a temporary folder. The listings carry their own times, so the
 * expected order is exact; the folder test sets the file times itself so that it does not depend
 * on how fast the files are written.
 */
#include "engine/delivery_pattern.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

using Names = std::vector<std::string>;

// The cases pair each wildcard with its edges: an empty run for '*', exactly one character for
// '?', and text left over behind the pattern. "*a*b*c" on "xaxbxbx" is refused only after the
// loop, when the name has ended and the pattern still waits at 'c'.
TEST(DeliveryPatternTest, MatchesAsAGlobInEitherLetterCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    for (const Case& c : {
             Case{"NewData-*.ZAL", "NewData-20261231.ZAL", true},
             Case{"NewData-*.ZAL", "newdata-20261231.zal", true},
             Case{"NewData-*.ZAL", "NewData-.ZAL", true},
             Case{"NewData-*.ZAL", "NewData.ZAL", false},
             Case{"NewData-*.ZAL", "NewData-1.ZAL.old", false},
             Case{"NewData-*.ZAL", "OldData-1.ZAL", false},
             Case{"NewData-????????.ZAL", "NewData-20261231.ZAL", true},
             Case{"NewData-????????.ZAL", "NewData-2026123.ZAL", false},
             Case{"*", "anything", true},
             Case{"*.ZAL", ".ZAL", true},
             Case{"*a*b*c", "xaxbxbxc", true},
             Case{"*a*b*c", "xaxbxbx", false},
             Case{"A**B", "AB", true},
             Case{"a?c", "abc", true},
             Case{"a?c", "ac", false},
             Case{"NewData.ZAL", "NewData.ZAL", true},
             Case{"", "x", false},
         }) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(DeliveryPattern_Matches(c.pattern, c.name), c.matches);
    }
}

// The entries with 200 seconds test the tie-breaks: nanosecond 1 puts NewData-2 ahead of 2a and
// 2b, which share nanosecond 5 and fall back to their names. The excluded names and Other.ZAL have
// the oldest times, so one let through would show up at the front.
TEST(DeliveryPatternTest, OldestFirstThenByNameAndNeverAPartOrAnOutput) {
    const std::vector<ListedFile> listing = {
        {"NewData-3.ZAL", 300, 0},    {"NewData-1.ZAL", 100, 0}, {"NewData-2b.ZAL", 200, 5},
        {"NewData-2a.ZAL", 200, 5},   {"NewData-2.ZAL", 200, 1}, {"NewData-4.ZAL.part", 50, 0},
        {"NewData-5.ZAL.tmp", 50, 0}, {"NewData-6.ZAL~", 50, 0}, {".NewData-7.ZAL", 50, 0},
        {"Other.ZAL", 10, 0},
    };
    EXPECT_EQ(DeliveryPattern_Select(listing, "NewData-*.ZAL"),
              (Names{"NewData-1.ZAL", "NewData-2.ZAL", "NewData-2a.ZAL", "NewData-2b.ZAL",
                     "NewData-3.ZAL"}));
    // A pattern that would take everything still leaves what is being written, and the logs and
    // backups that runs write beside their files.
    const std::vector<ListedFile> folder = {{"NewData-1.ZAL", 100, 0}, {"NewData-1.LOG", 101, 0},
                                            {"NewData-1.bak", 102, 0}, {"x.PART", 1, 0},
                                            {"x.Tmp", 1, 0},           {"~x", 5, 0}};
    // "~x" is taken because '~' excludes a name only at its end, and its time 5 puts it before
    // 100.
    EXPECT_EQ(DeliveryPattern_Select(folder, "*"), (Names{"~x", "NewData-1.ZAL"}));
    EXPECT_EQ(DeliveryPattern_Select(folder, ""), Names{});
}

TEST(DeliveryPatternTest, ExcludedNames) {
    for (const char* name :
         {"a.tmp", "a.TMP", "a.part", "a.Part", "a~", ".a", ".", "a.LOG", "a.log", "a.BAK", ""}) {
        EXPECT_TRUE(DeliveryPattern_IsExcluded(name)) << name;
    }
    // Near misses: the endings count only at the very end of a name, and '~' at the start does not
    // exclude.
    for (const char* name : {"a.ZAL", "a.tmpx", "partial", "a.LOGS", "~a", "a.ZAL.bak2"}) {
        EXPECT_FALSE(DeliveryPattern_IsExcluded(name)) << name;
    }
}

TEST(DeliveryPatternTest, AFolderOfFilesDeliveredOneAfterAnother) {
    TempDir dir;
    // Written out of order, with times that say the order they arrived in.
    const struct {
        const char* name;
        std::time_t modified;
    } files[] = {{"NewData-c.ZAL", 1798700300},
                 {"NewData-a.ZAL", 1798700100},
                 {"NewData-b.ZAL", 1798700200},
                 {"NewData-d.ZAL.part", 1798700000},
                 {"NewData-a.LOG", 1798700150}};
    for (const auto& file : files) {
        dir.write(file.name, "line\n");
        // Set after the write, which would otherwise leave the current time on the file.
        const timespec times[2] = {{file.modified, 0}, {file.modified, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file(file.name).c_str(), times, 0), 0);
    }
    // A directory whose name fits the pattern must not be taken as a delivery.
    std::filesystem::create_directory(dir.file("NewData-dir.ZAL"));
    EXPECT_EQ(DeliveryPattern_SelectInFolder(dir.path(), "newdata-*.zal"),
              (Names{"NewData-a.ZAL", "NewData-b.ZAL", "NewData-c.ZAL"}));
    // A trailing slash on the folder must give the same files as none.
    EXPECT_EQ(DeliveryPattern_SelectInFolder(dir.path() + "/", "NewData-b*"),
              Names{"NewData-b.ZAL"});
    // A folder that does not exist gives an empty selection, not an error.
    EXPECT_EQ(DeliveryPattern_SelectInFolder(dir.file("missing"), "*"), Names{});
}
