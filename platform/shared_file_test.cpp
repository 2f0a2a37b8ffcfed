/*
 * Exercises the exclusive-sharing file functions against real files, links, FIFOs and procfs
 * entries. A typical test writes a file in its temporary directory, makes a holder, a link or a
 * permission that should matter, calls the function, and then looks at the file itself, since a
 * refused call must also leave the content alone. Holders are child processes or further
 * descriptors of this process, and a holder has to be confirmed before a refusal proves anything.
 * The table of accounts runs the holder check under different user ids and sends the result back
 * as text. Tests whose outcome depends on privileges skip where the machine does not grant them.
 */
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include <gtest/gtest.h>

#include "testing/file_holder_process.h"
#include "testing/other_account.h"
#include "testing/temp_dir.h"

namespace {

// googletest builds a new fixture object for each test, so file names such as NewData.ZAL can
// recur without one test seeing another's file.
class SharedFileTest : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(SharedFileTest, ReadOpensAnExistingFileOnly) {
    const std::string path = dir.write("in.txt", "abc");
    const int fd = SharedFile_Open(path.c_str(), ShareOpen::Read);
    ASSERT_GE(fd, 0);
    // Zero-filled, because the read adds no NUL: 8 bytes are asked for, 3 arrive, and the fourth
    // byte ends the string for the comparison below.
    char buffer[8] = {};
    EXPECT_EQ(SharedFile_Read(fd, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(SharedFile_Read(fd, buffer, sizeof buffer), 0);
    EXPECT_EQ(SharedFile_Close(fd), 0);

    EXPECT_EQ(SharedFile_Open(dir.file("missing").c_str(), ShareOpen::Read), -1);
    // An empty path is refused with ENOENT before any system call looks at it.
    EXPECT_EQ(SharedFile_Open("", ShareOpen::Read), -1);
}

TEST_F(SharedFileTest, WriteNeverCreates) {
    EXPECT_EQ(SharedFile_Open(dir.file("none.log").c_str(), ShareOpen::Write), -1);
    EXPECT_FALSE(SharedFile_Exists(dir.file("none.log").c_str()));
}

TEST_F(SharedFileTest, WriteAppendsAtTheEnd) {
    const std::string path = dir.write("a.log", "one\r\n");
    const int fd = SharedFile_Open(path.c_str(), ShareOpen::Write);
    ASSERT_GE(fd, 0);
    // The open does not use O_APPEND, so the position starts at 0 and a write without this seek
    // would overwrite "one". The result is the new position: 3 letters plus CR and LF make 5.
    EXPECT_EQ(SharedFile_SeekEnd(fd), 5);
    EXPECT_EQ(SharedFile_Write(fd, "two\r\n", 5), 5);
    EXPECT_EQ(SharedFile_Close(fd), 0);
    EXPECT_EQ(dir.read("a.log"), "one\r\ntwo\r\n");
}

TEST_F(SharedFileTest, CreateWriteCreatesWithTheModeOrEmpties) {
    const std::string fresh = dir.file("new.log");
    // 0600 has no group or other bits, so a umask that clears only those leaves it whole and the
    // exact comparison below holds.
    int fd = SharedFile_Open(fresh.c_str(), ShareOpen::CreateWrite, 0600);
    ASSERT_GE(fd, 0);
    SharedFile_Close(fd);
    EXPECT_EQ(SharedFile_Mode(fresh.c_str(), 0), 0600u);

    const std::string old = dir.write("old.log", "old content");
    // The open itself does not empty the file; ftruncate does, after the flock and the holder
    // check have passed.
    fd = SharedFile_Open(old.c_str(), ShareOpen::CreateWrite);
    ASSERT_GE(fd, 0);
    SharedFile_Close(fd);
    EXPECT_EQ(dir.read("old.log"), "");
}

TEST_F(SharedFileTest, CreateWriteLeavesAHeldFileUntouched) {
    const std::string path = dir.write("held.log", "keep me");
    // A mere reader is enough to refuse the open. The refusal has to come before ftruncate, which
    // is why the content is compared and not just the return value.
    FileHolderProcess other(path, O_RDONLY);
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(SharedFile_Open(path.c_str(), ShareOpen::CreateWrite), -1);
    EXPECT_EQ(dir.read("held.log"), "keep me");
}

// Every way another holder can keep the file: another process reading or writing, another
// exclusive open of this process, a plain open of this process.
TEST_F(SharedFileTest, NotAvailableWhileAnotherProcessHoldsTheFile) {
    const std::string path = dir.write("NewData.ZAL", "C,A\r\n");
    // The starting point: the file is free before the child exists, so a later "not available" can
    // only be put down to the holder.
    ASSERT_TRUE(SharedFile_IsAvailable(path.c_str()));
    for (int flags : {O_WRONLY, O_RDONLY}) {
        {
            // The inner block destroys the holder before the last check of the round, which needs
            // the file to be free again.
            FileHolderProcess other(path, flags);
            ASSERT_TRUE(other.holding());
            EXPECT_FALSE(SharedFile_IsAvailable(path.c_str())) << "flags " << flags;
            EXPECT_EQ(SharedFile_Open(path.c_str(), ShareOpen::Read), -1);
        }
        EXPECT_TRUE(SharedFile_IsAvailable(path.c_str())) << "free again once the child is gone";
    }
}

TEST_F(SharedFileTest, NotAvailableWhileThisProcessHoldsTheFile) {
    const std::string path = dir.write("NewData.ZAL", "x");
    // This descriptor holds the flock. A flock belongs to the open file description, so a second
    // open in the same process conflicts with it just as another process's would.
    const int exclusive = SharedFile_Open(path.c_str(), ShareOpen::Read);
    ASSERT_GE(exclusive, 0);
    EXPECT_FALSE(SharedFile_IsAvailable(path.c_str()));
    EXPECT_EQ(SharedFile_Open(path.c_str(), ShareOpen::Write), -1);
    SharedFile_Close(exclusive);

    // A plain open takes no flock, so the check's own flock succeeds and the holder has to be
    // found by the lease or the descriptor scan.
    const int plain = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(plain, 0);
    EXPECT_FALSE(SharedFile_IsAvailable(path.c_str()));
    close(plain);
    EXPECT_TRUE(SharedFile_IsAvailable(path.c_str()));
}

// The kernel grants no lease on /proc/<pid>/mem, a regular file, so this goes through the
// descriptor scan. The holder is a child that opens this process's memory.
TEST_F(SharedFileTest, WithoutALeaseTheDescriptorScanFindsTheHolder) {
    // The path uses the process number and not "self", which in the child would name the child's
    // own memory, a different file.
    const std::string memory = "/proc/" + std::to_string(getpid()) + "/mem";
    // One unreadable process is enough to turn None into Unknown, and then even a free file counts
    // as not available, so the assertions below could not hold.
    if (SharedFile_CheckHolders(memory.c_str()).holders == FileHolders::Unknown) {
        GTEST_SKIP() << "this account may not read every process's open files (the tests run as "
                        "root in CI), so no scan here is complete";
    }
    ASSERT_TRUE(SharedFile_IsAvailable(memory.c_str()));
    {
        FileHolderProcess other(memory, O_RDONLY);
        if (!other.holding()) {
            GTEST_SKIP() << "a child may not open this process's memory here";
        }
        EXPECT_FALSE(SharedFile_IsAvailable(memory.c_str()));
    }
    // In its own process the scan passes over just two descriptors, the one being checked and the
    // one reading the fd directory. This third one must therefore be counted.
    const int plain = open(memory.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(plain, 0);
    EXPECT_FALSE(SharedFile_IsAvailable(memory.c_str()));
    close(plain);
    EXPECT_TRUE(SharedFile_IsAvailable(memory.c_str()));
}

// A directory, FIFO or device is none of these files, and no open waits for a FIFO's other end.
TEST_F(SharedFileTest, OnlyRegularFilesAreOpened) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.path(), fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(SharedFile_IsAvailable(path.c_str()));
        for (ShareOpen how : {ShareOpen::Read, ShareOpen::Write, ShareOpen::CreateWrite}) {
            EXPECT_EQ(SharedFile_Open(path.c_str(), how), -1);
        }
    }
    // The FIFO is neither a link nor a directory and its owner may write it, so the deletion gets
    // as far as SharedFile_Open, which refuses it as not regular.
    EXPECT_FALSE(SharedFile_Delete(fifo.c_str()));
    EXPECT_TRUE(SharedFile_Exists(fifo.c_str()));
}

// A file written is never reached through a symbolic link: the link's target stays as it was,
// and a link that points nowhere creates nothing. Reading follows a link.
TEST_F(SharedFileTest, WritesFollowNoSymbolicLink) {
    const std::string target = dir.write("victim", "keep me");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string link = dir.file("a.log");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string dangling = dir.file("b.log");
    ASSERT_EQ(symlink(dir.file("created").c_str(), dangling.c_str()), 0);

    // For both writing modes lstat sees the link and not its target, so the call ends before
    // open() is reached. O_NOFOLLOW covers a link that appears between that look and the open.
    for (ShareOpen how : {ShareOpen::Write, ShareOpen::CreateWrite}) {
        EXPECT_EQ(SharedFile_Open(link.c_str(), how, 0666), -1);
        EXPECT_EQ(SharedFile_Open(dangling.c_str(), how, 0666), -1);
    }
    EXPECT_EQ(dir.read("victim"), "keep me");
    EXPECT_EQ(SharedFile_Mode(target.c_str(), 0), 0640u);
    EXPECT_FALSE(SharedFile_Exists(dir.file("created").c_str()));

    // Read uses stat, which looks through the link and finds a regular file.
    const int reader = SharedFile_Open(link.c_str(), ShareOpen::Read);
    EXPECT_GE(reader, 0);
    SharedFile_Close(reader);

    // Deleting a link removes the link, even one to a file that may not be deleted.
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    // This rests on lstat; stat would fail on the missing target and report that nothing is there.
    EXPECT_TRUE(SharedFile_Exists(dangling.c_str())) << "a link that points nowhere exists";
    EXPECT_TRUE(SharedFile_Delete(link.c_str()));
    EXPECT_TRUE(SharedFile_Delete(dangling.c_str()));
    EXPECT_FALSE(SharedFile_Exists(link.c_str()));
    EXPECT_EQ(dir.read("victim"), "keep me");
}

// The check of a transfer file that a second account writes, made by a process without
// CAP_LEASE. Only a granted lease or a scan that read every process's open files may say "None";
// a checker that can do neither must say "Unknown", whether the writer still holds the file or
// not.
struct HolderCase {
    const char* name;
    uid_t checker;     // 0: root without CAP_LEASE (which still reads every process's files)
    bool checkerOwns;  // the file belongs to the checker (else to the writer)
    bool writerHolds;  // the writer still has it open for writing
    FileHolders holders;
    LeaseOutcome lease;
};

// The lease is tried first. The owner gets a final answer from it, Held or Granted, and no scan
// follows. For the others it ends in NoRight and the scan decides: root reads all descriptors and
// can say Other or None, while the plain account meets processes it may not read and ends at
// Unknown in both rows.
const HolderCase kHolderCases[] = {
    {"root without CAP_LEASE, writer holds it", 0, false, true, FileHolders::Other,
     LeaseOutcome::NoRight},
    {"root without CAP_LEASE, writer closed it", 0, false, false, FileHolders::None,
     LeaseOutcome::NoRight},
    {"another account, writer holds it", kCheckerAccount, false, true, FileHolders::Unknown,
     LeaseOutcome::NoRight},
    {"another account, writer closed it", kCheckerAccount, false, false, FileHolders::Unknown,
     LeaseOutcome::NoRight},
    {"the file's owner, writer holds it", kCheckerAccount, true, true, FileHolders::Other,
     LeaseOutcome::Held},
    {"the file's owner, writer closed it", kCheckerAccount, true, false, FileHolders::None,
     LeaseOutcome::Granted},
};

TEST_F(SharedFileTest, AFileAnotherAccountWritesIsFreeOnlyWhenThatCanBeTold) {
    if (const std::string why = OtherAccount_Unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // every account may look in
    for (const HolderCase& c : kHolderCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("NewData.ZAL", "C,A\r\n");
        ASSERT_TRUE(OtherAccount_Give(path, c.checkerOwns ? c.checker : kWriterAccount));
        // Both accounts need access whoever owns the file: the checker opens it for reading, the
        // writer for writing.
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        // Declared outside the condition so that a writer, once started, keeps the file open until
        // the end of this round, past the check below.
        std::optional<FileHolderProcess> writer;
        if (c.writerHolds) {
            writer.emplace(path, O_WRONLY | O_APPEND, kWriterAccount);
            ASSERT_TRUE(writer->holding()) << "the writer could not take on uid " << kWriterAccount;
        }
        // The five numbers are regularFile, holders, lease, unreadableProcesses and availability.
        // The owner checking a closed file gives "1 0 0 0 1", as None and Granted are both 0; root
        // with the writer still there gives "1 1 2 0 0", for Other and NoRight.
        const std::optional<std::string> found = OtherAccount_Run(c.checker, [&] {
            const FileHolderCheck check = SharedFile_CheckHolders(path.c_str());
            return std::to_string(check.regularFile) + " " +
                   std::to_string(static_cast<int>(check.holders)) + " " +
                   std::to_string(static_cast<int>(check.lease)) + " " +
                   std::to_string(check.unreadableProcesses) + " " +
                   std::to_string(SharedFile_IsAvailable(path.c_str()));
        });
        if (!found) {
            GTEST_SKIP() << "a child may not take on uid " << c.checker << " here";
        }
        int regular = 0;
        int holders = 0;
        int lease = 0;
        unsigned unreadable = 0;
        int available = 0;
        ASSERT_EQ(std::sscanf(found->c_str(), "%d %d %d %u %d", &regular, &holders, &lease,
                              &unreadable, &available),
                  5)
            << *found;
        // With a process left unread, a free file would come back as Unknown, where the table
        // expects None from root.
        if (c.checker == 0 && unreadable > 0) {
            GTEST_SKIP() << "root may not read every process's open files here (no "
                            "CAP_SYS_PTRACE?), so no complete scan can be made";
        }
        EXPECT_EQ(regular, 1);
        EXPECT_EQ(holders, static_cast<int>(c.holders));
        EXPECT_EQ(lease, static_cast<int>(c.lease));
        // SharedFile_IsAvailable makes a second check of its own. Unknown has to count as not
        // available, just like Other.
        EXPECT_EQ(available, c.holders == FileHolders::None ? 1 : 0);
        if (c.holders == FileHolders::Unknown) {
            EXPECT_GT(unreadable, 0u) << "says which processes it could not see into";
        }
    }
}

TEST_F(SharedFileTest, TheStampTellsTheFileAndItsContent) {
    const std::string path = dir.write("NewData.ZAL", "abc");
    const FileStamp first = SharedFile_CheckHolders(path.c_str()).stamp;
    EXPECT_TRUE(first.known());
    EXPECT_EQ(first.size, 3);
    // Equality covers device, inode, size and modification time, so this also shows that checking
    // a file does not alter its time.
    EXPECT_EQ(SharedFile_CheckHolders(path.c_str()).stamp, first) << "nothing changed";
    dir.write("NewData.ZAL", "abcd");
    const FileStamp second = SharedFile_CheckHolders(path.c_str()).stamp;
    EXPECT_EQ(second.size, 4);
    // sameFile compares device and inode only, so the growth from 3 to 4 bytes does not matter
    // here.
    EXPECT_TRUE(second.sameFile(first)) << "written in place: the same file";
    EXPECT_FALSE(SharedFile_CheckHolders(dir.file("missing").c_str()).stamp.known());
}

TEST_F(SharedFileTest, MissingFileIsNotAvailable) {
    EXPECT_FALSE(SharedFile_IsAvailable(dir.file("missing").c_str()));
    EXPECT_FALSE(SharedFile_Exists(dir.file("missing").c_str()));
}

TEST_F(SharedFileTest, ReadAndWriteFailuresGiveMinusOne) {
    // A regular file that cannot be read: this process's memory has nothing at address 0.
    const int memory = SharedFile_Open("/proc/self/mem", ShareOpen::Read);
    // The file passes as regular and opens normally, so the failure comes from read() itself and
    // not from a refused open.
    ASSERT_GE(memory, 0);
    char buffer[16];
    EXPECT_EQ(SharedFile_Read(memory, buffer, sizeof buffer), -1);
    SharedFile_Close(memory);

    EXPECT_EQ(SharedFile_Read(-1, buffer, sizeof buffer), -1);
    EXPECT_EQ(SharedFile_Write(-1, "x", 1), -1);
    EXPECT_EQ(SharedFile_SeekEnd(-1), -1);
    EXPECT_EQ(SharedFile_Close(-1), -1);

    // Opened directly, since SharedFile_Open refuses devices. Writes to /dev/full fail with
    // ENOSPC, which stands for a full disk.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) {
        EXPECT_EQ(SharedFile_Write(full, "x", 1), -1);
        close(full);
    }
}

TEST_F(SharedFileTest, DeleteRemovesAFreeWritableFile) {
    const std::string path = dir.write("NewData.BAK", "old");
    EXPECT_TRUE(SharedFile_Delete(path.c_str()));
    EXPECT_FALSE(SharedFile_Exists(path.c_str()));
    EXPECT_FALSE(SharedFile_Delete(path.c_str())) << "nothing left to delete";
}

TEST_F(SharedFileTest, DeleteRefusesReadOnlyHeldAndDirectories) {
    const std::string readOnly = dir.write("ro.BAK", "old");
    // Without the owner's write bit the deletion is refused even when the tests run as root, whom
    // access() alone would let through.
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    EXPECT_FALSE(SharedFile_Delete(readOnly.c_str()));
    EXPECT_TRUE(SharedFile_Exists(readOnly.c_str()));

    const std::string held = dir.write("held.BAK", "old");
    {
        // unlink() would succeed on a file that others have open; the refusal comes from the
        // exclusive open made before it.
        FileHolderProcess other(held, O_RDONLY);
        ASSERT_TRUE(other.holding());
        EXPECT_FALSE(SharedFile_Delete(held.c_str()));
        EXPECT_TRUE(SharedFile_Exists(held.c_str()));
    }
    EXPECT_TRUE(SharedFile_Delete(held.c_str()));

    EXPECT_FALSE(SharedFile_Delete(dir.path().c_str()));
}

TEST_F(SharedFileTest, RenameNeverReplacesAFile) {
    const std::string from = dir.write("NewData.ZAL", "new");
    const std::string to = dir.write("NewData.BAK", "old");
    // A plain rename() would replace the target without a word, so both contents are compared
    // afterwards.
    EXPECT_FALSE(SharedFile_Rename(from.c_str(), to.c_str()));
    EXPECT_EQ(dir.read("NewData.ZAL"), "new");
    EXPECT_EQ(dir.read("NewData.BAK"), "old");

    ASSERT_TRUE(SharedFile_Delete(to.c_str()));
    EXPECT_TRUE(SharedFile_Rename(from.c_str(), to.c_str()));
    EXPECT_EQ(dir.read("NewData.BAK"), "new");
    EXPECT_FALSE(SharedFile_Exists(from.c_str()));
    // The source is gone by now, and the failed call must not disturb the renamed file.
    EXPECT_FALSE(SharedFile_Rename(from.c_str(), to.c_str()));
}

TEST_F(SharedFileTest, ModeGivesThePermissionBitsOrTheFallback) {
    const std::string path = dir.write("in.ZAL", "");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // The fallback 0 differs from the real mode, so 0640 can only have come from the file.
    EXPECT_EQ(SharedFile_Mode(path.c_str(), 0), 0640u);
    EXPECT_EQ(SharedFile_Mode(dir.file("missing").c_str(), 0600), 0600u);
    const int fd = SharedFile_Open(path.c_str(), ShareOpen::Read);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SharedFile_ModeOf(fd, 0), 0640u);
    SharedFile_Close(fd);
    EXPECT_EQ(SharedFile_ModeOf(-1, 0600), 0600u);
}

TEST_F(SharedFileTest, UmaskIsReadWithoutChangingIt) {
    // Three masks, so that a fixed answer cannot pass: 022 is also the value that SharedFile_Umask
    // sets for a moment when /proc does not show the mask.
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        const mode_t before = umask(mask);
        EXPECT_EQ(SharedFile_Umask(), static_cast<unsigned>(mask));
        // umask() returns the mask it replaces, so this one call both proves that the mask was
        // left unchanged and restores the earlier one.
        EXPECT_EQ(umask(before), mask);
    }
}

}  // namespace
