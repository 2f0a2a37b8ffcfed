/*
 * Checks the split against a table of paths, joining each result again to compare it with its
 * input, and then checks the join alone with parts that no split would give, such as an extension
 * without its dot.
 */
#include "platform/win_path.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* path;
    const char* directory;
    const char* baseName;
    const char* extension;
};

TEST(PathSplit, TakesDirectoryBaseNameAndExtension) {
    const SplitCase cases[] = {
        {"/data/NewData.ZAL", "/data/", "NewData", ".ZAL"},
        {"/data/NEWDATA", "/data/", "NEWDATA", ""},
        {"NewData.ZAL", "", "NewData", ".ZAL"},
        {"/a.b/c", "/a.b/", "c", ""},  // a dot in the directory is not an extension
        {"/x/archive.tar.gz", "/x/", "archive.tar", ".gz"},
        {"/x/trailing.", "/x/", "trailing", "."},
        {"/x/.hidden", "/x/", "", ".hidden"},
        {"/x/", "/x/", "", ""},
        {"", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        const PathParts parts = Path_Split(c.path);
        EXPECT_EQ(parts.drive, "") << c.path;
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.baseName, c.baseName) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
        // This holds for "/x/trailing." too, because its lone dot is kept as the extension instead
        // of being dropped.
        EXPECT_EQ(Path_Make(parts), c.path) << "split and join give the path back";
    }
}

TEST(PathMake, AddsTheMissingSeparatorAndDot) {
    EXPECT_EQ(Path_Make({"", "/data/", "NewData", ".LOG"}), "/data/NewData.LOG");
    EXPECT_EQ(Path_Make({"", "/data/", "NewData", "BAK"}), "/data/NewData.BAK");
    // "/data" does not end in a separator and "BAK" does not start with a dot, so the join adds
    // both.
    EXPECT_EQ(Path_Make({"", "/data", "NewData", "BAK"}), "/data/NewData.BAK");
    // Empty parts add nothing, so the bare name stays relative.
    EXPECT_EQ(Path_Make({"", "", "NewData", ""}), "NewData");
}

}  // namespace
