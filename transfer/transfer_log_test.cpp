/*
 * Checks the log and backup calls against real files in a temporary directory: what bytes and mode
 * bits a call leaves behind, and which message it returns when it must refuse. The tests set up a
 * file, a link or a competing process, make the call, and then read the directory back, because a
 * refused call must also leave the files at that name as they were. Competing programs are played
 * by a holder process, and a fault file system stands in for the real one where a full disk, a
 * failing sync or a swap just before an open is needed. Umask, file size limit and signal handler
 * belong to the whole process, so a test that changes one restores it before it ends.
 */
#include "transfer/transfer_log.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <string>

#include <gtest/gtest.h>

#include "platform/shared_file.h"
#include "testing/fault_file_system.h"
#include "testing/file_holder_process.h"
#include "testing/temp_dir.h"

namespace {

// Googletest builds a new fixture object for each test, so each test has a directory of its own
// and names such as NewData.LOG can be reused without one test seeing another's files.
class TransferLogTest : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST(LogPaths, ReplaceTheExtension) {
    struct Case {
        const char* input;
        const char* log;
        const char* backup;
    };
    // Only the last extension is replaced (in.tar.zal gives in.tar.LOG), a name without one gets
    // it appended, and the new extension is upper case whatever the case of the old one.
    const Case cases[] = {
        {"/data/NewData.ZAL", "/data/NewData.LOG", "/data/NewData.BAK"},
        {"/data/NEWDATA", "/data/NEWDATA.LOG", "/data/NEWDATA.BAK"},
        {"/d.x/in.tar.zal", "/d.x/in.tar.LOG", "/d.x/in.tar.BAK"},
        {"NewData.ZAL", "NewData.LOG", "NewData.BAK"},
    };
    for (const Case& c : cases) {
        char log[kPathRoom];
        char backup[kPathRoom];
        ASSERT_TRUE(Log_MakePath(c.input, log)) << c.input;
        ASSERT_TRUE(Backup_MakePath(c.input, backup)) << c.input;
        EXPECT_STREQ(log, c.log);
        EXPECT_STREQ(backup, c.backup);
    }
}

TEST(LogPaths, NoPathForAnEmptyOrAnOverlongInput) {
    // The buffer starts with text in it, so the check below shows that a refusal empties it and
    // does not merely leave it alone.
    char log[kPathRoom] = "stale";
    EXPECT_FALSE(Log_MakePath("", log));
    EXPECT_STREQ(log, "");

    // 259 characters fit an input path; its log path would need 261 and is not cut short.
    const std::string longest = "/" + std::string(256, 'd') + "/x";
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_FALSE(Log_MakePath(longest.c_str(), log));
    EXPECT_FALSE(Backup_MakePath(longest.c_str(), log));
    // Both extensions have four characters with the dot, so the 257 characters of this input give
    // a log path of 257 again, which still fits.
    const std::string fits = "/" + std::string(250, 'd') + "/x.ZAL";
    EXPECT_TRUE(Log_MakePath(fits.c_str(), log));
    EXPECT_EQ(std::string(log), "/" + std::string(250, 'd') + "/x.LOG");
}

TEST_F(TransferLogTest, CreateMakesAnEmptyLogWithTheGivenMode) {
    // A fixed umask makes the expected bits independent of the shell that starts the test; 022
    // takes nothing from 0600 or 0640.
    const mode_t before = umask(022);
    const std::string fresh = dir.file("a.LOG");
    EXPECT_EQ(Log_Create(fresh.c_str(), 0600), msg::Success);
    EXPECT_EQ(dir.read("a.LOG"), "");
    EXPECT_EQ(SharedFile_Mode(fresh.c_str(), 0), 0600u);

    // An old log is emptied and takes the bits of the new transfer file, execute bits dropped.
    const std::string old = dir.write("b.LOG", "& old run\r\n");
    ASSERT_EQ(chmod(old.c_str(), 0644), 0);
    // 0740 loses the owner's execute bit and becomes 0640. The file stood at 0644, so the read bit
    // for others has to go as well: the bits must be set on the open file, since a creation mode
    // has no effect on a file that already exists.
    EXPECT_EQ(Log_Create(old.c_str(), 0740), msg::Success);
    EXPECT_EQ(dir.read("b.LOG"), "");
    EXPECT_EQ(SharedFile_Mode(old.c_str(), 0), 0640u);

    // The log of a UTF-8 file with the byte-order mark begins with it.
    EXPECT_EQ(Log_Create(old.c_str(), 0600, true), msg::Success);
    EXPECT_EQ(dir.read("b.LOG"), "\xEF\xBB\xBF");
    umask(before);
}

// Three removals add up: execute bits, write for group and others, and the umask. For example 0666
// with umask 0 still drops to 0644, 0644 with 077 drops to 0600, and 0622 with 002 gives 0600
// because both write bits go in any case. Nothing is ever added, so 0 stays 0.
TEST(LogMode, IsTheInputsWithoutExecuteGroupOrOtherWriteOrWhatTheUmaskRemoves) {
    const struct {
        unsigned input;
        mode_t umask;
        unsigned log;
    } cases[] = {
        {0600, 022, 0600}, {0666, 022, 0644}, {0666, 0, 0644},   {0777, 0, 0644},
        {0640, 027, 0640}, {0644, 077, 0600}, {0622, 002, 0600}, {0, 022, 0},
    };
    for (const auto& c : cases) {
        const mode_t before = umask(c.umask);
        EXPECT_EQ(Log_ModeFor(c.input), c.log) << std::oct << c.input << " " << c.umask;
        umask(before);
    }
}

TEST_F(TransferLogTest, CreateFailsWith5460) {
    EXPECT_EQ(Log_Create(dir.path().c_str(), 0600), msg::LogCreateFailed) << "a directory";
    EXPECT_EQ(Log_Create(dir.file("no/such/dir.LOG").c_str(), 0600), msg::LogCreateFailed);

    // Nothing but a regular file reached without a symbolic link is a log: the target of a link
    // keeps its content and its bits, a link to nowhere creates nothing, a FIFO holds nothing up.
    const std::string victim = dir.write("victim", "not a log");
    ASSERT_EQ(chmod(victim.c_str(), 0640), 0);
    const std::string link = dir.file("link.LOG");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    const std::string dangling = dir.file("dangling.LOG");
    ASSERT_EQ(symlink(dir.file("created").c_str(), dangling.c_str()), 0);
    // Opening a FIFO for writing normally waits until a reader comes, so an open that lost its
    // protection against this would show up here as a test that hangs, not as a failed
    // expectation.
    const std::string fifo = dir.file("fifo.LOG");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {link, dangling, fifo, std::string("/dev/null")}) {
        // The mode asked for differs from the victim's 0640 on purpose: under umask 022 it would
        // become 0644, so a chmod that went through the link would be seen below.
        EXPECT_EQ(Log_Create(path.c_str(), 0666), msg::LogCreateFailed) << path;
        EXPECT_EQ(Log_AppendNote(path.c_str(), "x"), msg::LogOpenFailed) << path;
    }
    EXPECT_EQ(dir.read("victim"), "not a log");
    EXPECT_EQ(SharedFile_Mode(victim.c_str(), 0), 0640u);
    EXPECT_FALSE(SharedFile_Exists(dir.file("created").c_str()));

    const std::string held = dir.write("held.LOG", "another program's");
    FileHolderProcess other(held, O_WRONLY);
    ASSERT_TRUE(other.holding());
    // The old content must survive the refusal, so the log may be emptied only after the open has
    // excluded other writers, not as part of opening it.
    EXPECT_EQ(Log_Create(held.c_str(), 0600), msg::LogCreateFailed);
    EXPECT_EQ(dir.read("held.LOG"), "another program's");
}

// In the log of a UTF-8 file the notes are UTF-8 (the texts are Windows-1252), cut by characters,
// while a copied line keeps its bytes, whatever they are.
TEST_F(TransferLogTest, Utf8LogHasUtf8NotesAndTheLinesBytes) {
    const std::string path = dir.write("NewData.LOG", "");
    EXPECT_EQ(Log_AppendEntry(path.c_str(), "<5338 2|M\xFCller|<5394>>", "P,X,M\xFCller",
                              TextEncoding::Utf8),
              msg::Success);
    // Each of these characters is one byte in Windows-1252 and two in UTF-8, so the 251 that are
    // kept take 502 bytes. A cut at 251 bytes would leave 125 characters and half of another.
    const std::string umlauts(300, '\xFC');
    EXPECT_EQ(Log_AppendNote(path.c_str(), umlauts.c_str(), TextEncoding::Utf8), msg::Success);
    std::string cut;
    for (std::size_t i = 0; i < kLogNoteChars; ++i) {
        cut += "\xC3\xBC";
    }
    // The same byte FC comes out as C3 BC in the note but stays FC in the copied line, so a log of
    // this kind need not be valid UTF-8 throughout.
    EXPECT_EQ(dir.read("NewData.LOG"),
              "& <5338 2|M\xC3\xBCller|<5394>>\r\nP,X,M\xFCller\r\n& " + cut + "\r\n");
}

TEST_F(TransferLogTest, AppendWritesNoteAndCopiedLines) {
    // The line and the expected bytes are strings with a length, not C strings, because the last
    // row has a NUL in the middle that must be copied like any other byte.
    struct Case {
        const char* entry;
        std::string line;
        std::string bytes;
    };
    const Case cases[] = {
        {"<5338 2|Smith|<5395>>", "C,A,Smith", "& <5338 2|Smith|<5395>>\r\nC,A,Smith\r\n"},
        {"", "P,A,Jones", "P,A,Jones\r\n"},
        {"note only", "", "& note only\r\n"},
        {"", "", ""},
        {"", std::string("A\0B", 3), std::string("A\0B\r\n", 5)},
    };
    for (const Case& c : cases) {
        // The file is written anew for each row with one line already in it, which shows that
        // entries go to the end. The row with neither note nor line must succeed and add nothing,
        // not even an empty line.
        const std::string path = dir.write("NewData.LOG", "& first\r\n");
        EXPECT_EQ(Log_AppendEntry(path.c_str(), c.entry, c.line), msg::Success);
        EXPECT_EQ(dir.read("NewData.LOG"), "& first\r\n" + c.bytes) << c.entry;
    }
    const std::string path = dir.write("NewData.LOG", "");
    EXPECT_EQ(Log_AppendNote(path.c_str(), "<5344>"), msg::Success);
    EXPECT_EQ(Log_AppendNote(path.c_str(), ""), msg::Success);
    EXPECT_EQ(dir.read("NewData.LOG"), "& <5344>\r\n");
}

TEST_F(TransferLogTest, LongNotesAreCutAndLongLinesWrittenWhole) {
    const std::string path = dir.write("NewData.LOG", "");
    const std::string text(400, 'n');
    const std::string line(100000, 'l');
    EXPECT_EQ(Log_AppendEntry(path.c_str(), text.c_str(), line), msg::Success);
    EXPECT_EQ(dir.read("NewData.LOG"),
              "& " + std::string(kLogNoteChars, 'n') + "\r\n" + line + "\r\n");

    // A text of exactly the limit must come through uncut. The log is emptied first so that the
    // size below counts this one note: 1 + 1 + 251 + 2 = 255 bytes.
    const std::string exact(kLogNoteChars, 'e');
    ASSERT_EQ(Log_Create(path.c_str(), 0600), msg::Success);
    EXPECT_EQ(Log_AppendNote(path.c_str(), exact.c_str()), msg::Success);
    EXPECT_EQ(dir.read("NewData.LOG").size(), 256u - 1) << "& blank text CR LF fill 255 bytes";
}

TEST_F(TransferLogTest, AppendNeedsAnExistingFreeLog) {
    const std::string missing = dir.file("missing.LOG");
    EXPECT_EQ(Log_AppendNote(missing.c_str(), "x"), msg::LogOpenFailed);
    EXPECT_EQ(Log_AppendEntry(missing.c_str(), "x", "y"), msg::LogOpenFailed);
    // Even an entry with nothing to write has to open the log, so a missing log is reported here
    // and not passed over as success.
    EXPECT_EQ(Log_AppendEntry(missing.c_str(), "", ""), msg::LogOpenFailed);
    EXPECT_FALSE(SharedFile_Exists(missing.c_str())) << "nothing is created";
    EXPECT_EQ(Log_AppendNote("", "x"), msg::LogOpenFailed);

    const std::string held = dir.write("held.LOG", "& old\r\n");
    FileHolderProcess other(held, O_WRONLY);
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(Log_AppendNote(held.c_str(), "x"), msg::LogOpenFailed);
    EXPECT_EQ(Log_AppendEntry(held.c_str(), "x", "y"), msg::LogOpenFailed);
    EXPECT_EQ(dir.read("held.LOG"), "& old\r\n");
}

// A write that the file size limit stops; SIGXFSZ is ignored so that the write fails instead.
TEST_F(TransferLogTest, WriteFailureGives5464) {
    const std::string path = dir.write("NewData.LOG", "");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, because an ordinary process could not
    // raise it again when the test restores the old values.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are kept and compared after the limit is lifted, since the limit holds for the
    // whole process and would also stop a test report written to a file.
    const MessageId note = Log_AppendNote(path.c_str(), "longer than eight bytes");
    const MessageId line = Log_AppendEntry(path.c_str(), "", "a line longer than eight bytes");
    // Creating empties the log first, so the three bytes of the mark start at offset 0 and end
    // below the limit of 8.
    const MessageId mark = Log_Create(path.c_str(), 0600, true);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);
    EXPECT_EQ(note, msg::LogWriteFailed);
    EXPECT_EQ(line, msg::LogWriteFailed);
    EXPECT_EQ(mark, msg::Success) << "three bytes fit";
}

TEST_F(TransferLogTest, BackupMovesTheFileAndReplacesAnOldBackup) {
    const std::string input = dir.write("NewData.ZAL", "new");
    EXPECT_EQ(Input_Backup(input.c_str()), msg::Success);
    EXPECT_EQ(dir.read("NewData.BAK"), "new");
    EXPECT_FALSE(SharedFile_Exists(input.c_str()));

    dir.write("NewData.ZAL", "newer");
    EXPECT_EQ(Input_Backup(input.c_str()), msg::Success);
    EXPECT_EQ(dir.read("NewData.BAK"), "newer");

    const std::string bare = dir.write("NEWDATA", "bare");
    EXPECT_EQ(Input_Backup(bare.c_str()), msg::Success);
    EXPECT_EQ(dir.read("NEWDATA.BAK"), "bare");
}

// Unlinking needs write permission on the directory, not on the file, and works on a file that
// others have open. Both refusals therefore come from checks made before the delete, and they must
// come before the transfer file is touched.
TEST_F(TransferLogTest, OldBackupThatCannotBeDeletedGives5452) {
    const std::string input = dir.write("NewData.ZAL", "new");
    const std::string backup = dir.write("NewData.BAK", "old");
    {
        FileHolderProcess other(backup, O_RDONLY);
        ASSERT_TRUE(other.holding());
        EXPECT_EQ(Input_Backup(input.c_str()), msg::InputOpenFailed);
        EXPECT_EQ(dir.read("NewData.ZAL"), "new");
        EXPECT_EQ(dir.read("NewData.BAK"), "old");
    }
    ASSERT_EQ(chmod(backup.c_str(), 0444), 0);
    EXPECT_EQ(Input_Backup(input.c_str()), msg::InputOpenFailed);
    EXPECT_EQ(dir.read("NewData.ZAL"), "new");
    EXPECT_EQ(dir.read("NewData.BAK"), "old");
}

// The transfer file does not exist here, which shows the price of the order of steps: the old
// backup is deleted before the rename is tried, so a failed rename leaves no backup at all.
TEST_F(TransferLogTest, FailedRenameGives5451AfterTheOldBackupIsGone) {
    dir.write("NewData.BAK", "old");
    EXPECT_EQ(Input_Backup(dir.file("NewData.ZAL").c_str()), msg::BackupRenameFailed);
    EXPECT_FALSE(SharedFile_Exists(dir.file("NewData.BAK").c_str()));
    EXPECT_EQ(Input_Backup(""), msg::BackupRenameFailed);
}

// An old backup that is a symbolic link is removed as the link; its target stays as it was.
TEST_F(TransferLogTest, BackupFollowsNoSymbolicLink) {
    const std::string victim = dir.write("victim", "someone's file");
    const std::string input = dir.write("NewData.ZAL", "new");
    for (const std::string& target : {victim, dir.file("nowhere")}) {
        // The round before moved the transfer file away, so it is written again. The backup is
        // likewise deleted at the end of each round, because symlink fails when the name is taken.
        dir.write("NewData.ZAL", "new");
        ASSERT_EQ(symlink(target.c_str(), dir.file("NewData.BAK").c_str()), 0);
        EXPECT_EQ(Input_Backup(input.c_str()), msg::Success) << target;
        EXPECT_EQ(dir.read("NewData.BAK"), "new");
        EXPECT_EQ(dir.read("victim"), "someone's file");
        ASSERT_TRUE(SharedFile_Delete(dir.file("NewData.BAK").c_str()));
    }
    EXPECT_FALSE(SharedFile_Exists(dir.file("nowhere").c_str()));
}

// Here the transfer file and its backup have the same path, so deleting the old backup first would
// destroy the transfer file itself. The call must notice this before the delete.
TEST_F(TransferLogTest, TransferFileWithTheBackupNameIsNotDeleted) {
    const std::string input = dir.write("NewData.BAK", "only copy");
    EXPECT_EQ(Input_Backup(input.c_str()), msg::BackupRenameFailed);
    EXPECT_EQ(dir.read("NewData.BAK"), "only copy");
}

// The name of this program as /proc shows it (a forked holder keeps it).
std::string OwnProgramName() {
    std::string name = ReadWholeFile("/proc/self/comm");
    while (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

TEST_F(TransferLogTest, ALogWithASecondNameIsNeitherEmptiedNorWrittenNorChmodded) {
    const std::string outside = dir.write("outside", "someone else's");
    ASSERT_EQ(chmod(outside.c_str(), 0644), 0);
    const std::string path = dir.file("NewData.LOG");
    ASSERT_EQ(link(outside.c_str(), path.c_str()), 0);

    LogFile log(path.c_str());
    // Each call would leave its own trace if it went through: Log_Create would empty the file and
    // turn 0644 into 0600, the cut to 0 would empty it, and the appends would lengthen it.
    EXPECT_EQ(Log_Create(log, 0600), msg::LogCreateFailed);
    EXPECT_EQ(log.failure, FolderOpenFailure::Linked);
    EXPECT_EQ(Log_AppendNote(log, "x"), msg::LogOpenFailed);
    EXPECT_EQ(Log_Truncate(log, 0), msg::LogOpenFailed);
    EXPECT_EQ(Log_Create(path.c_str(), 0600), msg::LogCreateFailed);
    EXPECT_EQ(Log_AppendEntry(path.c_str(), "x", "y"), msg::LogOpenFailed);
    EXPECT_EQ(dir.read("outside"), "someone else's");
    EXPECT_EQ(SharedFile_Mode(outside.c_str(), 0), 0644u);
}

// The name is swapped between two appends, as an attacker's loop would do during a run: no
// entry after the swap goes anywhere but the run's own log, which keeps what it had.
TEST_F(TransferLogTest, ANameSwappedDuringTheRunSendsNoEntryElsewhere) {
    const struct {
        const char* name;
        bool hardLink;  // the new file at the name has a second name outside the folder
    } cases[] = {{"a hard link to an outside file", true}, {"another file", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string path = folder.file("NewData.LOG");
        const std::string outside = folder.write("outside", "outside");
        FaultFileSystem files;
        LogFile log(path.c_str(), &files);
        ASSERT_EQ(Log_Create(log, 0600), msg::Success);
        ASSERT_EQ(Log_AppendNote(log, "first"), msg::Success);
        const std::string swapped = folder.file("swap");
        // The swap is made when the count is 2, after the opens of Log_Create and of the first
        // append, and so right before the open for "second". The rename puts the new file at the
        // name in one step, so that open finds another file and not a missing one. A failed ASSERT
        // in here leaves only the lambda, not the test.
        files.beforeOpen = [&](int opens) {
            if (opens == 2) {
                if (c.hardLink) {
                    ASSERT_EQ(link(outside.c_str(), swapped.c_str()), 0);
                } else {
                    folder.write("swap", "outside");
                }
                ASSERT_EQ(rename(swapped.c_str(), path.c_str()), 0);
            }
        };
        EXPECT_EQ(Log_AppendNote(log, "second"), msg::LogOpenFailed);
        // The hard-linked file is also a different file from the run's log, so both reasons apply
        // to it; the second name is the one reported.
        EXPECT_EQ(log.failure,
                  c.hardLink ? FolderOpenFailure::Linked : FolderOpenFailure::Replaced);
        // The swap is not repeated, but the log object still remembers which file it began with,
        // so later appends are refused too.
        EXPECT_EQ(Log_AppendEntry(log, "third", "line"), msg::LogOpenFailed);
        EXPECT_EQ(folder.read("outside"), "outside");
        // This reads the file that was swapped in. The run's own log lost its name in the rename
        // and can no longer be read by path.
        EXPECT_EQ(folder.read("NewData.LOG"), "outside");
    }
}

TEST_F(TransferLogTest, AReaderNeverStopsTheAppendsAndAWriterIsNamed) {
    const std::string path = dir.write("NewData.LOG", "& old\r\n");
    {
        FileHolderProcess reader(path, O_RDONLY);
        ASSERT_TRUE(reader.holding());
        LogFile log(path.c_str());
        for (int entry = 0; entry < 3; ++entry) {
            EXPECT_EQ(Log_AppendEntry(log, "x", "y"), msg::Success) << "tail -f reads the log";
        }
        EXPECT_EQ(Log_Sync(log), msg::Success);
        // "& old" with CR LF is 7 bytes, so this cuts off the three entries of 8 bytes each that
        // the loop added and keeps the line from before.
        EXPECT_EQ(Log_Truncate(log, 7), msg::Success);
        EXPECT_EQ(Log_Create(log, 0600), msg::Success);
    }
    EXPECT_EQ(dir.read("NewData.LOG"), "");

    FileHolderProcess writer(path, O_WRONLY);
    ASSERT_TRUE(writer.holding());
    LogFile log(path.c_str());
    EXPECT_EQ(Log_AppendNote(log, "x"), msg::LogOpenFailed);
    EXPECT_EQ(log.failure, FolderOpenFailure::Held);
    const std::string program = " " + OwnProgramName();
    // The holder must be longer than the blank and the name, so that a pid stands before them.
    // This has to stop the test, because the subtraction below would wrap round for a shorter text
    // and substr would throw.
    ASSERT_GT(log.holder.size(), program.size());
    EXPECT_EQ(log.holder.substr(log.holder.size() - program.size()), program) << log.holder;
    // The child is a fork and has the same program name, so only the pid can tell it from this
    // process.
    EXPECT_NE(log.holder, std::to_string(getpid()) + program) << "the holder is the child";
    EXPECT_EQ(dir.read("NewData.LOG"), "");
}

TEST_F(TransferLogTest, AFullDiskFailsTheAppendWithTheSystemsReason) {
    const std::string path = dir.file("NewData.LOG");
    FaultFileSystem files;
    LogFile log(path.c_str(), &files);
    ASSERT_EQ(Log_Create(log, 0600), msg::Success);
    // The note line takes 9 of the 10 bytes, which leaves room for one byte of the copied line. A
    // failed append is not undone, so the log can end in the middle of a line without CR LF.
    files.setRoom(10);
    EXPECT_EQ(Log_AppendEntry(log, "entry", "a line that does not fit"), msg::LogWriteFailed);
    EXPECT_EQ(log.failure, FolderOpenFailure::System);
    EXPECT_EQ(log.error, ENOSPC);
    EXPECT_EQ(dir.read("NewData.LOG"), "& entry\r\na") << "the piece that fitted stays";

    files.setRoom(0);
    // Syncing adds no bytes, so it succeeds with no room left, and one call makes exactly one
    // sync.
    EXPECT_EQ(Log_Sync(log), msg::Success);
    EXPECT_EQ(files.syncs(), 1);
    files.failSyncs(true);
    EXPECT_EQ(Log_Sync(log), msg::LogWriteFailed);
    EXPECT_EQ(log.error, EIO);
}

}  // namespace
