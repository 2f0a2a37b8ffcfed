/*
 * Creates real files in a temporary directory and compares the whole list that TransferFiles_List
 * returns, so a missing, extra or misplaced name fails. A second test covers directories that give
 * no names.
 */
#include "engine/transfer_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

enum class Kind { File, ReadOnlyFile, Directory };

TEST(TransferFiles, ListsTheReadWriteZalFilesSortedWithoutRegardToCase) {
    TempDir dir;
    // Needs a case-sensitive file system, or same.ZAL and Same.ZAL would be one file. "xZAL" has 4
    // characters and fails the length check; in "x.ZALX" index 2, where the dot must be, holds
    // 'Z'.
    const struct {
        const char* name;
        Kind kind;
    } entries[] = {
        {"b.ZAL", Kind::File},
        {"A.zal", Kind::File},
        {"c.Zal", Kind::File},
        {"NewData.ZAL", Kind::File},
        {"same.ZAL", Kind::File},
        {"Same.ZAL", Kind::File},
        {"_first.ZAL", Kind::File},
        {"x.y.ZAL", Kind::File},
        {"notes.txt", Kind::File},
        {"ZAL", Kind::File},
        {"xZAL", Kind::File},
        {"x.ZALX", Kind::File},
        {"x.ZA", Kind::File},
        {"x.ZAL.txt", Kind::File},
        {".ZAL", Kind::File},
        {".hidden.ZAL", Kind::File},
        {"folder.ZAL", Kind::Directory},
        {"ro.ZAL", Kind::ReadOnlyFile},
    };
    for (const auto& entry : entries) {
        // The directory's name would match, so only its type keeps it out.
        if (entry.kind == Kind::Directory) {
            std::filesystem::create_directory(dir.file(entry.name));
            continue;
        }
        const std::string path = dir.write(entry.name, "");
        if (entry.kind == Kind::ReadOnlyFile) {
            chmod(path.c_str(), 0444);
        }
    }

    // A-Z fold to a-z, so "_" (between the capitals and the small letters) sorts before every
    // letter; names that differ only in case keep byte order.
    std::vector<std::string> expected = {"_first.ZAL",  "A.zal",    "b.ZAL",    "c.Zal",
                                         "NewData.ZAL", "Same.ZAL", "same.ZAL", "x.y.ZAL"};
    if (getuid() == 0) {  // root may write a read-only file
        // Index 5 follows NewData.ZAL at 4: "r" sorts after "n" and before "s".
        expected.insert(expected.begin() + 5, "ro.ZAL");
    }
    EXPECT_EQ(TransferFiles_List(dir.path()), expected);
    // A trailing slash must not change the names.
    EXPECT_EQ(TransferFiles_List(dir.path() + "/"), expected);
}

TEST(TransferFiles, NoFolderNoNames) {
    TempDir dir;
    EXPECT_TRUE(TransferFiles_List(dir.path()).empty());
    // An unreadable path gives an empty list, as an empty directory does.
    EXPECT_TRUE(TransferFiles_List(dir.file("missing")).empty());
}

}  // namespace
