/*
 * Checks that what root creates in a folder stays usable by the accounts that work there. A table
 * first tries the rule as a pure function. Two tests then build a real folder, one owned by
 * another account and one shared with a group, let a common helper create entries as root and use
 * them as the other account, and compare the resulting owners and modes. They are skipped where no
 * other account can be used.
 */
#include "platform/folder_owner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/archive_folder.h"
#include "platform/folder_file.h"
#include "testing/other_account.h"
#include "testing/temp_dir.h"

namespace {

constexpr std::uint32_t kRoot = 0;
constexpr std::uint32_t kService = 995;  // the service's account and group, say
constexpr std::uint32_t kOperator = 1000;

TEST(FolderOwnerRule, RootGivesWhatItMakesToTheFolderAndItsGroup) {
    const struct {
        const char* name;
        std::uint32_t creator;
        FolderFacts folder;
        bool directory;
        EntryRights expected;
    } cases[] = {
        {"the service's folder root:zal 2770, a file",
         kRoot,
         {kRoot, kService, 02770},
         false,
         {true, kRoot, kService, 0060}},
        {"the service's folder, a folder",
         kRoot,
         {kRoot, kService, 02770},
         true,
         {true, kRoot, kService, 02070}},
        {"group-writable without setgid, a folder",
         kRoot,
         {kRoot, kService, 0770},
         true,
         {true, kRoot, kService, 0070}},
        {"a folder of another account",
         kRoot,
         {kService, kService, 0750},
         false,
         {true, kService, kService, 0}},
        {"a folder of another account, group-writable",
         kRoot,
         {kService, kService, 0770},
         false,
         {true, kService, kService, 0060}},
        {"root's own folder", kRoot, {kRoot, kRoot, 0755}, false, {true, kRoot, kRoot, 0}},
        {"root's group may write: nothing more",
         kRoot,
         {kRoot, kRoot, 0775},
         false,
         {true, kRoot, kRoot, 0}},
        {"not root: as the system made it",
         kService,
         {kRoot, kService, 02770},
         false,
         {false, 0, 0, 0}},
        {"not root, a folder of another account",
         kOperator,
         {kService, kService, 0777},
         true,
         {false, 0, 0, 0}},
    };
    // With root as creator and a folder of mode 02770 and group 995, a directory gets 0070 | 02000
    // = 02070 and a file 0060. With mode 0775 and group 0 nothing is added, because root's group
    // is left out of the rule. EntryRights has no equality operator, so its fields are compared
    // one by one.
    for (const auto& c : cases) {
        const EntryRights got = FolderOwner_RightsFor(c.creator, c.folder, c.directory);
        EXPECT_EQ(got.change, c.expected.change) << c.name;
        EXPECT_EQ(got.owner, c.expected.owner) << c.name;
        EXPECT_EQ(got.group, c.expected.group) << c.name;
        EXPECT_EQ(got.addBits, c.expected.addBits) << c.name;
    }
}

struct Made {
    uid_t owner = 0;
    gid_t group = 0;
    unsigned mode = 0;
};

// EXPECT_EQ does not end the test, so after a failed lstat the zeros of the empty struct are
// returned, which would read as root's id. The mask keeps the set-group-ID bit along with the
// permissions.
Made StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return {info.st_uid, info.st_gid, static_cast<unsigned>(info.st_mode & 07777)};
}

// What root makes in the folder (a log-like file, archive/, an entry named by path), then what
// `account` can still do there: write the file, create an entry in archive/, remove both.
std::string MakeAsRootThenUse(const std::string& folder, uid_t account) {
    // The file does not exist yet, so this open creates it and adopts it for the folder on the
    // way.
    WriterOpen file = FolderFile_OpenForWriting((folder + "/NewData.LOG").c_str(), true, 0644);
    if (!file.ok()) {
        return "the file could not be made";
    }
    FolderFile_CloseWriter(file);
    ArchiveFolder archive;
    if (!archive.open(folder, "archive", 0755)) {
        return "archive/ could not be made";
    }
    const std::string named = folder + "/corvane.db";
    // A plain open adopts nothing, so the file keeps its creator as owner until
    // FolderOwner_AdoptPath below. O_EXCL makes sure that it is new.
    const int fd = ::open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ::close(fd);
    if (fd < 0 || !FolderOwner_AdoptPath(named.c_str())) {
        return "the named file could not be given to the folder";
    }
    // The return type is spelled out because the returns mix std::string and string literals. An
    // empty text means that every step worked.
    const std::optional<std::string> used = OtherAccount_Run(account, [&folder]() -> std::string {
        for (const char* name : {"/NewData.LOG", "/corvane.db"}) {
            // Opening for append tests the right to write without changing the file.
            const int writable = ::open((folder + name).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (writable < 0) {
                return std::string(name) + " cannot be written";
            }
            ::close(writable);
        }
        const std::string entry = folder + "/archive/NewData-1.LOG";
        // A rename needs write and search permission on both folders, so this also tests the
        // rights on archive/ itself.
        if (::rename((folder + "/NewData.LOG").c_str(), entry.c_str()) != 0) {
            return "the file cannot be moved into archive/";
        }
        return ::unlink(entry.c_str()) == 0 ? "" : "the archive entry cannot be removed";
    });
    return used.value_or("the other account could not run");
}

TEST(FolderOwnerAdopt, AFolderOfAnotherAccountGetsItsFilesBack) {
    if (const std::string why = OtherAccount_Unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    TempDir dir;
    const std::string folder = dir.path() + "/product";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(OtherAccount_Give(folder, kWriterAccount));
    // The other account must be able to search the parent folder, or it could not reach the
    // product folder at all.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(MakeAsRootThenUse(folder, kWriterAccount), "");
    const Made archive = StatOf(folder + "/archive");
    EXPECT_EQ(archive.owner, kWriterAccount);
    EXPECT_EQ(archive.group, kWriterAccount);
    const Made database = StatOf(folder + "/corvane.db");
    EXPECT_EQ(database.owner, kWriterAccount);
    EXPECT_EQ(database.mode, 0600u) << "nothing more than the owner had";
}

// The service's folder as the packages make it: root's, shared with the service's group
// (root:zal 2770). Root's files stay root's, but the group may go on writing them.
TEST(FolderOwnerAdopt, AFolderSharedWithAGroupLetsTheGroupWriteWhatRootMade) {
    if (const std::string why = OtherAccount_Unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    TempDir dir;
    const std::string folder = dir.path() + "/product";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The owner changes before the mode is set, since chown may clear the set-group-ID bit.
    ASSERT_EQ(::chown(folder.c_str(), 0, kCheckerAccount), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(MakeAsRootThenUse(folder, kCheckerAccount), "");
    const Made archive = StatOf(folder + "/archive");
    EXPECT_EQ(archive.owner, 0u);
    EXPECT_EQ(archive.group, kCheckerAccount);
    // Only the set-group-ID bit and the group's three bits are compared; the other bits do not
    // come from the rule.
    EXPECT_EQ(archive.mode & 02070, 02070u);
    const Made database = StatOf(folder + "/corvane.db");
    EXPECT_EQ(database.group, kCheckerAccount);
    // The file was made with 0600 and the rule adds 0060. Others have no right to it, so the
    // account can write it only through the group.
    EXPECT_EQ(database.mode, 0660u);
}

}  // namespace
