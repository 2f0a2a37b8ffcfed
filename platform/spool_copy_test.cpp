/*
 * Runs Spool_Copy, Spool_Open and Spool_Remove on real files in temporary folders and checks both
 * the returned result and what remains in the folder. The fixture supplies the source folder and
 * keeps source descriptors open until the test ends, while a folder named product receives the
 * spools. SpoolNames then shows a finished spool or any leftover with the same prefix. A
 * RecordingSink proves which bytes were handed on and also serves as a hook, so that a test can
 * alter the source at a known point of the copy.
 */
#include "platform/spool_copy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The text is returned as a std::string, so finish must end it with a zero within kSha256HexRoom.
std::string HashOf(const std::string& bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    char hex[kSha256HexRoom];
    EXPECT_TRUE(hash.finish(hex));
    return hex;
}

// Only names with the spool prefix count, so a source such as NewData.ZAL in the same folder does
// not disturb a check for emptiness.
std::vector<std::string> SpoolNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".zal-spool-")) {
            names.push_back(name);
        }
    }
    // A directory is listed in no particular order; sorting lets a test compare the result with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads from offset 0 with pread, so the result does not depend on where the descriptor stands,
// and its position is not moved. A read error ends the loop just as the end of the file does, and
// returns the bytes read so far.
std::string ReadAll(int fd) {
    std::string bytes;
    char block[4096];
    off_t offset = 0;
    while (true) {
        const ssize_t got = pread(fd, block, sizeof block, offset);
        if (got <= 0) {
            return bytes;
        }
        bytes.append(block, static_cast<std::size_t>(got));
        // A read may return less than a full block, so the offset moves by what was really read.
        offset += got;
    }
}

// Keeps every byte it is given, and runs `onFirstBlock` once, after the first block: a writer
// that acts while the copy is under way.
class RecordingSink : public SpoolSink {
  public:
    // May stay empty: bytes() tests it first, because calling an empty std::function throws.
    std::function<void()> onFirstBlock;
    std::string seen;
    std::size_t blocks = 0;
    void bytes(const char* data, std::size_t count) override {
        seen.append(data, count);
        // The count is compared before it is raised, so the hook runs only on the first call, when
        // that block is already in `seen`.
        if (blocks++ == 0 && onFirstBlock) {
            onFirstBlock();
        }
    }
};

// Source files go into `dir`. Descriptors from openSource belong to the fixture, so a test must
// not close them itself.
class SpoolCopyTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string folder() const { return dir.path(); }
    // A failed open is recorded but does not stop the test, since the ASSERT macros cannot be used
    // in a function that returns a value. The caller then gets -1.
    int openSource(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        return fd;
    }
    // GoogleTest calls this even after a failed ASSERT has left the test body early, so the
    // descriptors are closed in that case too.
    void TearDown() override {
        for (const int fd : fds_) {
            close(fd);
        }
    }

  private:
    std::vector<int> fds_;
};

TEST_F(SpoolCopyTest, CopiesEveryByteUnderItsContentsNameSyncedAndPrivate) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string multiBlock;
    // More than three blocks, so one block cannot hold it. The running number makes each line
    // different, so a block lost, repeated or out of order would change the content and its
    // digest.
    for (std::size_t i = 0; multiBlock.size() < 3 * kSpoolBlock + 12345; ++i) {
        multiBlock += "P;" + std::to_string(i) + ";Name\r\n";
    }
    // The binary case gives its length of 5 explicitly, because a string built from the literal
    // alone would end at the leading zero byte.
    const Case cases[] = {
        {"empty", ""},
        {"one line", "P;A\r\n"},
        {"binary bytes", std::string("\0\r\n\xff\xfe", 5)},
        {"several blocks", multiBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the later count of exactly one spool valid.
        TempDir product;
        const std::string source = dir.write("NewData.ZAL", c.bytes);
        const int fd = openSource(source);
        // In the empty case offset 3 lies beyond the end of the file, which lseek allows.
        ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);  // an offset that the copy leaves alone

        RecordingSink sink;
        const SpoolResult result = Spool_Copy(fd, product.path(), &sink);
        // Comparing names instead of enum values makes a failure print readable text.
        ASSERT_EQ(SpoolOutcome_Name(result.outcome), std::string("copied"));
        EXPECT_EQ(result.sha256, HashOf(c.bytes));
        EXPECT_EQ(result.size, c.bytes.size());
        EXPECT_EQ(sink.seen, c.bytes);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3);
        EXPECT_TRUE(result.source.unchangedSince(result.sourceAfter));

        const std::string expectedPath = Spool_PathFor(product.path(), result.sha256);
        EXPECT_EQ(result.spool.path(), expectedPath);
        // The content is read once through the name and once through the returned descriptor, so
        // both must lead to the right bytes.
        EXPECT_EQ(ReadWholeFile(expectedPath), c.bytes);
        EXPECT_EQ(ReadAll(result.spool.fd()), c.bytes);
        struct stat info {};
        // lstat does not follow links, so a symbolic link at the spool's name would fail the
        // S_ISREG check.
        ASSERT_EQ(lstat(expectedPath.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // The mask keeps the set-user, set-group and sticky bits along with the permissions, so
        // none of them may be set either: only the owner may read and write.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(SpoolNames(product.path()).size(), 1u);  // no temporary name is left
    }
}

TEST_F(SpoolCopyTest, TheSameContentTwiceLeavesOneSpool) {
    const std::string source = dir.write("NewData.ZAL", "P;A\r\n");
    TempDir product;
    SpoolResult first = Spool_Copy(openSource(source), product.path(), nullptr);
    ASSERT_EQ(first.outcome, SpoolOutcome::Copied);
    // The first descriptor is closed before the second copy, which then meets only the file under
    // its final name.
    first.spool.close();
    const SpoolResult second = Spool_Copy(openSource(source), product.path(), nullptr);
    ASSERT_EQ(second.outcome, SpoolOutcome::Copied);
    // The digests are C strings, so their characters are compared, not their addresses.
    EXPECT_STREQ(first.sha256, second.sha256);
    EXPECT_EQ(SpoolNames(product.path()),
              std::vector<std::string>{".zal-spool-" + HashOf("P;A\r\n")});
    EXPECT_EQ(ReadAll(second.spool.fd()), "P;A\r\n");
}

// The writer acts after the first block has been copied: through the file system, at a point the
// copy itself marks, never at a time.
TEST_F(SpoolCopyTest, AFileChangedWhileItIsCopiedLeavesNoSpool) {
    // Longer than two blocks, so much of the source is still uncopied when the hook runs after the
    // first one.
    const std::string original(2 * kSpoolBlock + 100, 'x');
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> writer;
    };
    const Case cases[] = {
        {"appended to",
         [](const std::string& path) {
             std::ofstream out(path, std::ios::binary | std::ios::app);
             out << "P;MORE\r\n";
         }},
        {"cut short", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 10), 0); }},
        {"rewritten in place, shorter",
         [](const std::string& path) {
             std::ofstream out(path, std::ios::binary | std::ios::trunc);
             out << "P;OTHER\r\n";
         }},
        {"rewritten in place, longer",
         [&original](const std::string& path) {
             // Truncating keeps the same file, so the copy's open descriptor sees the new content.
             // The size grows from 2 * kSpoolBlock + 100 to twice that, while the leading bytes
             // stay the same 'x', so comparing those alone would not reveal the change.
             std::ofstream out(path, std::ios::binary | std::ios::trunc);
             out << original << original;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir product;
        const std::string source = dir.write("NewData.ZAL", original);
        RecordingSink sink;
        // The lambda holds references to `c` and `source`, which both live until the end of this
        // round, longer than the copy.
        sink.onFirstBlock = [&] { c.writer(source); };
        const SpoolResult result = Spool_Copy(openSource(source), product.path(), &sink);
        EXPECT_EQ(SpoolOutcome_Name(result.outcome), std::string("changed during copy"));
        EXPECT_FALSE(result.spool.isOpen());
        // Both states of the source are filled in even though the copy failed, and they must
        // differ.
        EXPECT_FALSE(result.source.unchangedSince(result.sourceAfter));
        EXPECT_TRUE(SpoolNames(product.path()).empty());
    }
}

TEST_F(SpoolCopyTest, SourcesAndFoldersThatCannotBeUsedAreToldAndLeaveNothing) {
    const std::string source = dir.write("NewData.ZAL", "P;A\r\n");

    const int folderFd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    EXPECT_EQ(Spool_Copy(folderFd, dir.path(), nullptr).outcome, SpoolOutcome::NotRegular);
    close(folderFd);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The write end is still open and the pipe is empty, so a read would block here: the kind of
    // file has to be settled before reading.
    EXPECT_EQ(Spool_Copy(pipeFds[0], dir.path(), nullptr).outcome, SpoolOutcome::NotRegular);
    close(pipeFds[0]);
    close(pipeFds[1]);

    EXPECT_EQ(Spool_Copy(-1, dir.path(), nullptr).outcome, SpoolOutcome::ReadFailed);

    const std::string noFolder = dir.file("no-such-folder");
    // The source is good here, so the error and the path must describe the target folder.
    const SpoolResult missing = Spool_Copy(openSource(source), noFolder, nullptr);
    EXPECT_EQ(missing.outcome, SpoolOutcome::WriteFailed);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.failedPath, noFolder);
    // This folder was also the target of the first three calls, so none of them may have left a
    // spool behind.
    EXPECT_TRUE(SpoolNames(dir.path()).empty());
}

// A spool that does not fit (here: a file size limit, as a full disk would) fails with the
// system's reason and leaves no part of itself. Run in a child, whose limit ends with it.
TEST_F(SpoolCopyTest, ASpoolThatDoesNotFitLeavesNoPartOfItself) {
    const std::string source = dir.write("NewData.ZAL", std::string(3 * kSpoolBlock, 'x'));
    TempDir product;
    // The limit applies to a whole process and a hard limit cannot normally be raised again, so
    // only the child sets it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process that exceeds the limit; when it is ignored, the
        // write fails with EFBIG instead.
        signal(SIGXFSZ, SIG_IGN);
        // One block is allowed and the source has three, so the failure comes when part of the
        // spool may already be written.
        const rlimit limit{kSpoolBlock, kSpoolBlock};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
        const SpoolResult result = Spool_Copy(fd, product.path(), nullptr);
        // The exit status carries the verdict, as the parent does not see checks made in the
        // child. _exit runs no destructors, so the child's copies of the TempDir objects do not
        // act on folders the parent still uses.
        _exit(result.outcome == SpoolOutcome::WriteFailed && result.error == EFBIG &&
                      result.failedPath == product.path()
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(SpoolNames(product.path()).empty());
}

TEST_F(SpoolCopyTest, AResumeFindsTheSpoolOfItsContentAndOnlyThat) {
    const std::string bytes = "P;A\r\nP;B\r\n";
    const std::string sha = HashOf(bytes);
    TempDir product;
    {
        // The inner scope ends the copy's result, so Spool_Open has only the folder and the digest
        // to go by.
        SpoolResult copied =
            Spool_Copy(openSource(dir.write("NewData.ZAL", bytes)), product.path(), nullptr);
        ASSERT_EQ(copied.outcome, SpoolOutcome::Copied);
    }
    // The file at the name may have become anything since; the spool is what counts.
    dir.write("NewData.ZAL", "P;OTHER\r\n");

    RecordingSink sink;
    const SpoolResult opened = Spool_Open(product.path(), sha.c_str(), &sink);
    ASSERT_EQ(opened.outcome, SpoolOutcome::Opened);
    EXPECT_EQ(opened.size, bytes.size());
    // Opening passes the whole content to the sink, just as copying does.
    EXPECT_EQ(sink.seen, bytes);
    EXPECT_EQ(ReadAll(opened.spool.fd()), bytes);

    // This is the digest of what NewData.ZAL holds now, but that content was never spooled.
    EXPECT_EQ(Spool_Open(product.path(), HashOf("P;OTHER\r\n").c_str(), nullptr).outcome,
              SpoolOutcome::Missing);
}

TEST_F(SpoolCopyTest, ASpoolWhoseBytesAreNotItsNamesIsRemovedAndNotUsed) {
    const std::string sha = HashOf("P;A\r\n");
    struct Case {
        const char* name;
        std::function<void(const std::string& spoolPath, const TempDir& d)> make;
    };
    const Case cases[] = {
        {"written into",
         [](const std::string& spoolPath, const TempDir&) {
             // As long as the right content, 5 bytes, so the size alone cannot show the damage.
             std::ofstream(spoolPath, std::ios::binary) << "P;B\r\n";
         }},
        {"cut short", [](const std::string& spoolPath,
                         const TempDir&) { std::ofstream(spoolPath, std::ios::binary) << "P;A"; }},
        {"a symbolic link to the right bytes",
         [](const std::string& spoolPath, const TempDir& d) {
             // The bytes behind the link match the digest, so it must be refused for being a link.
             fs::create_symlink(d.write("elsewhere", "P;A\r\n"), spoolPath);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir product;
        const std::string spoolPath = Spool_PathFor(product.path(), sha.c_str());
        c.make(spoolPath, product);
        const SpoolResult opened = Spool_Open(product.path(), sha.c_str(), nullptr);
        EXPECT_EQ(SpoolOutcome_Name(opened.outcome), std::string("damaged"));
        EXPECT_FALSE(opened.spool.isOpen());
        // symlink_status looks at the name itself, so a link left in place would still count as
        // existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(spoolPath)));
    }
    // The target of a link is not touched.
    TempDir product;
    const std::string target = product.write("elsewhere", "P;A\r\n");
    fs::create_symlink(target, Spool_PathFor(product.path(), sha.c_str()));
    EXPECT_EQ(Spool_Open(product.path(), sha.c_str(), nullptr).outcome, SpoolOutcome::Damaged);
    EXPECT_EQ(ReadWholeFile(target), "P;A\r\n");
}

TEST_F(SpoolCopyTest, AContentNameThatIsNoDigestNeverBecomesAPath) {
    const std::string outside = dir.write("victim", "keep");
    TempDir product;
    const char* names[] = {"", "../victim", "ABCDEF", nullptr};
    const std::string tooLong = HashOf("x") + "0";
    // Differs from the valid digest only in the case of its letters, so it shows that upper-case
    // digits are refused.
    const std::string upper = [] {
        std::string s = HashOf("x");
        std::transform(s.begin(), s.end(), s.begin(), ::toupper);
        return s;
    }();
    for (const char* name : names) {
        EXPECT_EQ(Spool_Open(product.path(), name, nullptr).outcome, SpoolOutcome::Missing);
        // Starts at 0, so EINVAL can only come from the call.
        int error = 0;
        EXPECT_FALSE(Spool_Remove(product.path(), name, error));
        EXPECT_EQ(error, EINVAL);
    }
    for (const std::string& name : {tooLong, upper}) {
        int error = 0;
        EXPECT_FALSE(Spool_Remove(product.path(), name.c_str(), error));
    }
    EXPECT_EQ(ReadWholeFile(outside), "keep");
}

TEST_F(SpoolCopyTest, RemoveTakesTheSpoolAwayAndAGoneOneIsNoError) {
    TempDir product;
    SpoolResult copied =
        Spool_Copy(openSource(dir.write("NewData.ZAL", "P;A\r\n")), product.path(), nullptr);
    ASSERT_EQ(copied.outcome, SpoolOutcome::Copied);
    copied.spool.close();
    // Starts at -1, so the 0 checked below proves that success sets it.
    int error = -1;
    EXPECT_TRUE(Spool_Remove(product.path(), copied.sha256, error));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(SpoolNames(product.path()).empty());
    // Removing again succeeds, so a caller may repeat a removal without knowing whether the first
    // one took effect.
    EXPECT_TRUE(Spool_Remove(product.path(), copied.sha256, error));
    EXPECT_EQ(Spool_Open(product.path(), copied.sha256, nullptr).outcome, SpoolOutcome::Missing);
    // A missing folder, unlike a missing spool, is a failure.
    EXPECT_FALSE(Spool_Remove(dir.file("no-such-folder"), copied.sha256, error));
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
