/*
 * Checks how files of a shared folder are opened, from the bare rule up to real files. The link
 * rule is first tried as a pure function over a table of owners and modes; similar cases are then
 * built on disk, where the plain open, the look for a refused link and the shared-file calls must
 * agree. The remaining tests open for writing, against names that lead elsewhere, a replaced file
 * and a competing writer.
 */
#include "platform/folder_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/shared_file.h"
#include "testing/other_account.h"
#include "testing/temp_dir.h"

namespace {

// The rule compares owners for equality and singles out only id 0, so the other two ids need only
// differ from each other and from root.
constexpr std::uint32_t kRoot = 0;
constexpr std::uint32_t kFolderOwner = 65534;  // nobody
constexpr std::uint32_t kOther = 65533;        // a member of the folder's group, say

TEST(FolderLinkRule, FollowsOnlyLinksThatNoOtherAccountCouldHavePlanted) {
    const struct {
        const char* name;
        LinkCase link;
        bool followed;
    } cases[] = {
        {"private folder, anybody's link", {kOther, kFolderOwner, 0755, kRoot}, true},
        {"private folder, setgid", {kOther, kFolderOwner, 02750, kRoot}, true},
        {"group-writable, the folder owner's link",
         {kFolderOwner, kFolderOwner, 02770, kRoot},
         true},
        {"group-writable, root's link", {kRoot, kFolderOwner, 02770, kRoot}, true},
        {"group-writable, a group member's link", {kOther, kFolderOwner, 02770, kRoot}, false},
        {"group-writable, the follower's own link", {kOther, kFolderOwner, 02770, kOther}, true},
        {"world-writable, another's link", {kOther, kFolderOwner, 0777, kRoot}, false},
        {"sticky world-writable, another's link", {kOther, kFolderOwner, 01777, kRoot}, false},
        {"sticky world-writable, the owner's link",
         {kFolderOwner, kFolderOwner, 01777, kRoot},
         true},
        {"others may write, group not", {kOther, kFolderOwner, 0702, kRoot}, false},
    };
    // In the last case 0702 & 0022 leaves 0002, so the owners decide: 65533 is neither the
    // folder's 65534 nor 0, root's id and here the follower's, and the link is refused. In the
    // first case 0755 & 0022 is 0 and the owners do not count.
    for (const auto& c : cases) {
        EXPECT_EQ(FolderFile_MayFollow(c.link), c.followed) << c.name;
    }
}

// A product folder owned by nobody, a secret outside it, and links to the secret owned by
// different accounts (set with lchown, as if each had made its own).
TEST(FolderFileOpen, ALinkIsFollowedOnlyWhereTheRuleSaysSo) {
    if (const std::string why = OtherAccount_Unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    TempDir dir;
    const std::string secret = dir.write("secret", "outside");
    const struct {
        const char* name;
        unsigned folderMode;
        std::uint32_t linkOwner;
        bool followed;
    } cases[] = {
        {"2770, a group member's link", 02770, kOther, false},
        {"2770, the folder owner's link", 02770, kFolderOwner, true},
        {"2770, root's link", 02770, kRoot, true},
        {"0755, a stranger's link", 0755, kOther, true},
        {"1777, a stranger's link", 01777, kOther, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.file("product" + std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(OtherAccount_Give(folder, kFolderOwner));
        // The mode is set last because mkdir's mode passes through the umask and a change of owner
        // can clear the set-group-ID bit.
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        const std::string link = folder + "/NewData.ZAL";
        ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
        // lchown changes the link itself; chown would follow it and give away the secret instead.
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

        FolderOpenRequest read;
        read.access = O_RDONLY;
        const FolderOpen opened = FolderFile_Open(link.c_str(), read);
        EXPECT_EQ(opened.ok(), c.followed);
        EXPECT_EQ(opened.failure == FolderOpenFailure::LinkRefused, !c.followed);
        // The request above leaves followLinks at true, so the rule alone decides the open and
        // this look must give the exact opposite.
        EXPECT_EQ(FolderFile_IsRefusedLink(link.c_str()), !c.followed);
        if (opened.ok()) {
            close(opened.fd);
        }
        // The transfer file's exclusive open and its holder check go by the same rule.
        const int shared = SharedFile_Open(link.c_str(), ShareOpen::Read);
        EXPECT_EQ(shared >= 0, c.followed);
        if (shared >= 0) {
            SharedFile_Close(shared);
        }
        EXPECT_EQ(SharedFile_CheckHolders(link.c_str()).regularFile, c.followed);
        EXPECT_EQ(FolderFile_IsRefusedLink(secret.c_str()), false) << "a file is no link";
    }
}

TEST(FolderFileOpen, WritesReachNoLinkAndNoFileWithASecondName) {
    TempDir dir;
    const std::string outside = dir.write("outside", "keep");
    const std::string hard = dir.file("hard.LOG");
    // The second name raises the file's link count to 2, which is what the open for writing
    // refuses.
    ASSERT_EQ(link(outside.c_str(), hard.c_str()), 0);
    const std::string soft = dir.file("soft.LOG");
    ASSERT_EQ(symlink(outside.c_str(), soft.c_str()), 0);

    WriterOpen opened = FolderFile_OpenForWriting(hard.c_str(), false, 0);
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(opened.failure, FolderOpenFailure::Linked);
    opened = FolderFile_OpenForWriting(soft.c_str(), true, 0600);
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(opened.failure, FolderOpenFailure::LinkRefused);
    EXPECT_EQ(dir.read("outside"), "keep");

    const std::string own = dir.write("own.LOG", "");
    opened = FolderFile_OpenForWriting(own.c_str(), false, 0);
    ASSERT_TRUE(opened.ok());
    const FileKey key = opened.key;
    EXPECT_EQ(FolderFile_CloseWriter(opened), 0);
    // Another file under the name is not the one expected.
    dir.write("keeper", "");
    // Both files exist until the rename, so their inode numbers differ. Deleting own.LOG and
    // making it anew could bring the old number back, and the key would then match.
    ASSERT_EQ(rename(dir.file("keeper").c_str(), own.c_str()), 0);
    opened = FolderFile_OpenForWriting(own.c_str(), false, 0, key);
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(opened.failure, FolderOpenFailure::Replaced);
}

TEST(FolderFileOpen, ReadersDoNotStopAWriterButAnotherWriterDoes) {
    TempDir dir;
    const std::string path = dir.write("NewData.LOG", "");
    const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    WriterOpen opened = FolderFile_OpenForWriting(path.c_str(), false, 0);
    EXPECT_TRUE(opened.ok()) << "a reader holds the file";
    EXPECT_EQ(FolderFile_CloseWriter(opened), 0);

    const int writer = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // This writer took no flock, so it is found by the refused read lease or through /proc, which
    // counts other descriptors of this same process too. The reader still open is passed over.
    opened = FolderFile_OpenForWriting(path.c_str(), false, 0);
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(opened.failure, FolderOpenFailure::Held);
    // rfind from position 0 matches only at the start, so the text must begin with this process id
    // and a space.
    EXPECT_EQ(opened.holder.rfind(std::to_string(getpid()) + " ", 0), 0u) << opened.holder;
    close(writer);
    close(reader);
}

}  // namespace
