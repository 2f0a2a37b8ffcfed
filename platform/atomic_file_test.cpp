#include "platform/atomic_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(AtomicFileTest, WritesAndReplacesTheWholeFileWithNothingLeftBehind) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(File_WriteAtomically(dir.file("zal.prom"), "first\n", error)) << error;
    EXPECT_EQ(dir.read("zal.prom"), "first\n");
    ASSERT_TRUE(File_WriteAtomically(dir.file("zal.prom"), "second, longer\n", error)) << error;
    EXPECT_EQ(dir.read("zal.prom"), "second, longer\n");
    ASSERT_TRUE(File_WriteAtomically(dir.file("zal.prom"), "", error)) << error;
    EXPECT_EQ(dir.read("zal.prom"), "");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"zal.prom"});
    struct stat status;
    ASSERT_EQ(stat(dir.file("zal.prom").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(AtomicFileTest, AFailureKeepsTheOldFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    std::string error;
    // A missing folder: nothing can be created.
    EXPECT_FALSE(File_WriteAtomically(dir.file("missing/zal.prom"), "x", error));
    EXPECT_EQ(error, "No such file or directory");
    // A folder in the way: the rename fails, and the temporary file goes.
    std::filesystem::create_directory(dir.file("taken"));
    dir.write("taken/kept", "old");
    EXPECT_FALSE(File_WriteAtomically(dir.file("taken"), "new", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(dir.read("taken/kept"), "old");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"taken"});
}

TEST(AtomicFileTest, AFolderIsWritableOnlyWhenItIsAFolder) {
    TempDir dir;
    EXPECT_TRUE(Folder_IsWritable(dir.path()));
    EXPECT_FALSE(Folder_IsWritable(dir.file("missing")));
    EXPECT_FALSE(Folder_IsWritable(dir.write("file", "")));
}
