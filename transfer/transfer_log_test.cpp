#include "transfer/transfer_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/shared_file.h"
#include "testing/file_holder_process.h"
#include "testing/temp_dir.h"

namespace {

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
    char log[kPathRoom] = "stale";
    EXPECT_FALSE(Log_MakePath("", log));
    EXPECT_STREQ(log, "");

    // 259 characters fit an input path; its log path would need 261 and is not cut short.
    const std::string longest = "/" + std::string(256, 'd') + "/x";
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_FALSE(Log_MakePath(longest.c_str(), log));
    EXPECT_FALSE(Backup_MakePath(longest.c_str(), log));
    const std::string fits = "/" + std::string(250, 'd') + "/x.ZAL";
    EXPECT_TRUE(Log_MakePath(fits.c_str(), log));
    EXPECT_EQ(std::string(log), "/" + std::string(250, 'd') + "/x.LOG");
}

TEST_F(TransferLogTest, CreateMakesAnEmptyLogWithTheGivenMode) {
    const std::string fresh = dir.file("a.LOG");
    EXPECT_EQ(Log_Create(fresh.c_str(), 0600), msg::Success);
    EXPECT_EQ(dir.read("a.LOG"), "");
    EXPECT_EQ(SharedFile_Mode(fresh.c_str(), 0), 0600u);

    // An old log is emptied and takes the bits of the new transfer file, execute bits dropped.
    const std::string old = dir.write("b.LOG", "& old run\r\n");
    ASSERT_EQ(chmod(old.c_str(), 0644), 0);
    EXPECT_EQ(Log_Create(old.c_str(), 0740), msg::Success);
    EXPECT_EQ(dir.read("b.LOG"), "");
    EXPECT_EQ(SharedFile_Mode(old.c_str(), 0), 0640u);
}

TEST_F(TransferLogTest, CreateFailsWith5460) {
    EXPECT_EQ(Log_Create(dir.path().c_str(), 0600), msg::LogCreateFailed) << "a directory";
    EXPECT_EQ(Log_Create(dir.file("no/such/dir.LOG").c_str(), 0600), msg::LogCreateFailed);

    const std::string held = dir.write("held.LOG", "another program's");
    FileHolderProcess other(held, O_RDONLY);
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(Log_Create(held.c_str(), 0600), msg::LogCreateFailed);
    EXPECT_EQ(dir.read("held.LOG"), "another program's");
}

TEST_F(TransferLogTest, AppendWritesNoteAndCopiedLines) {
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

    const std::string exact(kLogNoteChars, 'e');
    ASSERT_EQ(Log_Create(path.c_str(), 0600), msg::Success);
    EXPECT_EQ(Log_AppendNote(path.c_str(), exact.c_str()), msg::Success);
    EXPECT_EQ(dir.read("NewData.LOG").size(), 256u - 1) << "& blank text CR LF fill 255 bytes";
}

TEST_F(TransferLogTest, AppendNeedsAnExistingFreeLog) {
    const std::string missing = dir.file("missing.LOG");
    EXPECT_EQ(Log_AppendNote(missing.c_str(), "x"), msg::LogOpenFailed);
    EXPECT_EQ(Log_AppendEntry(missing.c_str(), "x", "y"), msg::LogOpenFailed);
    EXPECT_EQ(Log_AppendEntry(missing.c_str(), "", ""), msg::LogOpenFailed);
    EXPECT_FALSE(SharedFile_Exists(missing.c_str())) << "nothing is created";
    EXPECT_EQ(Log_AppendNote("", "x"), msg::LogOpenFailed);

    const std::string held = dir.write("held.LOG", "& old\r\n");
    FileHolderProcess other(held, O_RDONLY);
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(Log_AppendNote(held.c_str(), "x"), msg::LogOpenFailed);
    EXPECT_EQ(Log_AppendEntry(held.c_str(), "x", "y"), msg::LogOpenFailed);
    EXPECT_EQ(dir.read("held.LOG"), "& old\r\n");
}

TEST_F(TransferLogTest, WriteFailureGives5464) {
    if (!SharedFile_IsAvailable("/dev/full")) {
        GTEST_SKIP() << "/dev/full cannot be opened exclusively here";
    }
    EXPECT_EQ(Log_AppendNote("/dev/full", "x"), msg::LogWriteFailed);
    EXPECT_EQ(Log_AppendEntry("/dev/full", "", "line"), msg::LogWriteFailed);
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

TEST_F(TransferLogTest, FailedRenameGives5451AfterTheOldBackupIsGone) {
    dir.write("NewData.BAK", "old");
    EXPECT_EQ(Input_Backup(dir.file("NewData.ZAL").c_str()), msg::BackupRenameFailed);
    EXPECT_FALSE(SharedFile_Exists(dir.file("NewData.BAK").c_str()));
    EXPECT_EQ(Input_Backup(""), msg::BackupRenameFailed);
}

TEST_F(TransferLogTest, TransferFileWithTheBackupNameIsNotDeleted) {
    const std::string input = dir.write("NewData.BAK", "only copy");
    EXPECT_EQ(Input_Backup(input.c_str()), msg::BackupRenameFailed);
    EXPECT_EQ(dir.read("NewData.BAK"), "only copy");
}

}  // namespace
