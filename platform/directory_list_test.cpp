/*
 * Checks Directory_ListReadWriteFiles against real files in temporary folders: which kinds of
 * entry it lists, what comes back for a path that is no readable folder, and how it takes an empty
 * name. The names are expected without their folder.
 */
#include "platform/directory_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

// Takes the names by value to sort its own copy. A directory has no defined order, so both sides
// of a comparison go through here.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DirectoryList, OnlyOrdinaryFilesThatCanBeReadAndWritten) {
    namespace fs = std::filesystem;
    TempDir dir;
    const bool root = getuid() == 0;  // root may write a read-only file
    const struct {
        const char* name;
        bool listed;
    } entries[] = {
        {"plain.ZAL", true},       {".hidden", true},      // the caller decides about hidden names
        {"read-only.ZAL", root},   {"folder.ZAL", false},  // a directory
        {"link.ZAL", true},                                // a link to plain.ZAL
        {"dangling.ZAL", false},                           // a link to nothing
        {"link-to-folder", false},                         // a link to folder.ZAL
    };
    dir.write("plain.ZAL", "");
    dir.write(".hidden", "");
    chmod(dir.write("read-only.ZAL", "").c_str(), 0444);
    fs::create_directory(dir.file("folder.ZAL"));
    fs::create_symlink(dir.file("plain.ZAL"), dir.file("link.ZAL"));
    fs::create_symlink(dir.file("missing"), dir.file("dangling.ZAL"));
    fs::create_directory_symlink(dir.file("folder.ZAL"), dir.file("link-to-folder"));

    std::vector<std::string> expected;
    for (const auto& entry : entries) {
        if (entry.listed) {
            expected.push_back(entry.name);
        }
    }
    EXPECT_EQ(Sorted(Directory_ListReadWriteFiles(dir.path())), Sorted(expected));
    // A slash at the end of the folder must not change the names.
    EXPECT_EQ(Sorted(Directory_ListReadWriteFiles(dir.path() + "/")), Sorted(expected));
}

TEST(DirectoryList, AFolderThatCannotBeReadGivesNoNames) {
    TempDir dir;
    dir.write("file.ZAL", "");
    EXPECT_TRUE(Directory_ListReadWriteFiles(dir.file("missing")).empty());
    // A path to a regular file has to end like a missing one, in an empty list.
    EXPECT_TRUE(Directory_ListReadWriteFiles(dir.file("file.ZAL")).empty());
}

TEST(DirectoryList, AnEmptyNameMeansTheCurrentDirectory) {
    TempDir dir;
    dir.write("here.ZAL", "");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::vector<std::string> names = Directory_ListReadWriteFiles("");
    // The working directory belongs to the whole process, so it is put back before the expectation
    // is checked.
    std::filesystem::current_path(previous);
    EXPECT_EQ(names, std::vector<std::string>{"here.ZAL"});
}

}  // namespace
