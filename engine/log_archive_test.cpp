/*
 * Runs the archive code on real files in a temporary folder, with a clock that stands still unless
 * a test moves it, so the archive names can be written out in full. Two tests check the naming and
 * the folder's bits alone. The others share a fixture: a transfer file NewData.ZAL with its log
 * and backup beside it, a fake database and a sink that records what is reported. They mostly do a
 * run with Transfer_Run, then the backup, and look at the files left behind. The last three tests
 * put a hard link, another process or another account's link in the way.
 */
#include "engine/log_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/database.h"
#include "database/database_tables.h"
#include "testing/fake_cvsdb_library.h"
#include "testing/file_holder_process.h"
#include "testing/other_account.h"
#include "testing/recording_sink.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// 2026-12-22 03:15:00 UTC.
constexpr std::int64_t kDecember22 = 1797909300;

// At file scope because ArchiveClock is a plain function pointer and cannot carry a time of its
// own. SetUp puts it back for each test of the fixture.
std::int64_t clockNow = kDecember22;
std::int64_t TestClock() {
    return clockNow;
}

// The first record is applied and leaves a person Smith in the database, which shows later whether
// a run got as far as applying; the second counts as an error.
const std::string kAddSmith = "P,A,Smith,,P001,A,A,,,,,,";
const std::string kRejected = "X,A,Nobody";

TEST(ArchiveName, CarriesTheUtcTimeAndASuffixWhenTaken) {
    const struct {
        const char* fileName;
        std::int64_t seconds;
        unsigned suffix;
        const char* expected;
    } cases[] = {
        {"NewData.LOG", kDecember22, 0, "NewData-20261222T031500Z.LOG"},
        {"NewData.LOG", kDecember22, 1, "NewData-20261222T031500Z-1.LOG"},
        {"NewData.BAK", kDecember22 + 59, 12, "NewData-20261222T031559Z-12.BAK"},
        {"Other.LOG", 0, 0, "Other-19700101T000000Z.LOG"},
        {"NEWDATA", kDecember22, 0, "NEWDATA-20261222T031500Z"},
        // After the year 9999 the time no longer fits the name.
        {"NewData.LOG", 253402300800, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Archive_Name(c.fileName, c.seconds, c.suffix), c.expected) << c.fileName;
    }
}

TEST(ArchiveFolderMode, OpensTheFolderToWhomTheLogIsReadable) {
    // The expected bits depend on the umask, which belongs to the whole process: it is set for the
    // table and put back at the end. EXPECT does not leave the function, so the last line is
    // reached.
    const mode_t saved = umask(0);
    const struct {
        unsigned input;
        unsigned folder;
    } cases[] = {{0600, 0700}, {0640, 0750}, {0644, 0755}, {0604, 0705}, {0777, 0755}};
    for (const auto& c : cases) {
        EXPECT_EQ(Archive_FolderMode(c.input), c.folder) << std::oct << c.input;
    }
    // A mask of 022 takes write from 0666 but leaves read, and read is what opens the folder.
    umask(022);
    EXPECT_EQ(Archive_FolderMode(0666), 0755u) << "nothing that the umask removes";
    umask(saved);
}

class LogArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clockNow = kDecember22;
        // The clock is one setting for the whole program; without the reset in TearDown, later
        // tests would get the fixed time.
        Archive_SetClock(TestClock);
        ASSERT_EQ(OpenAllTables(database), msg::Success);
        run = std::make_unique<TransferRun>();
        std::snprintf(run->inputPath, sizeof run->inputPath, "%s", dir.file("NewData.ZAL").c_str());
    }
    void TearDown() override { Archive_SetClock(nullptr); }

    std::string archive() const { return dir.file("archive"); }
    // The archive's file names, sorted.
    std::vector<std::string> archived() const {
        std::vector<std::string> names;
        std::error_code ignored;
        // With an error code the iterator of a folder that does not exist is simply at its end, so
        // no archive gives an empty list, not an exception.
        for (const auto& entry : fs::directory_iterator(archive(), ignored)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // One run on `content`, then the backup, a minute later than the run before.
    void runAndBackUp(const std::string& content) {
        dir.write("NewData.ZAL", content);
        sink.clear();
        Transfer_Run(*run, database, sink, texts);
        (void)Transfer_ArchiveAndBackUpInput(HeldInput{}, *run, database, sink,
                                             texts);  // looked at through the files
        // Moved on only after the backup, so the log and the backup archived in one call carry the
        // same stamp.
        clockNow += 60;
    }

    TempDir dir;
    FakeCvsdbLibrary db;
    Database database{db};
    RecordingSink sink;
    // Shows a text as its number and arguments in angle brackets, such as <5455 path|reason>, so
    // the tests do not hang on wording.
    TableTextProvider texts = TableTextProvider::Visible();
    std::unique_ptr<TransferRun> run;
};

TEST_F(LogArchiveTest, TheOldLogIsArchivedAndTheRunSaysWhere) {
    run->config.archiveKeep = 3;
    dir.write("NewData.LOG", "& the old log\r\n");
    dir.write("NewData.ZAL", kRejected + "\r\n");
    fs::permissions(dir.file("NewData.ZAL"), fs::perms::owner_read | fs::perms::owner_write);

    Transfer_Run(*run, database, sink, texts);

    const std::string moved = archive() + "/NewData-20261222T031500Z.LOG";
    EXPECT_EQ(ReadWholeFile(moved), "& the old log\r\n");
    EXPECT_STREQ(run->archivedLog, moved.c_str());
    EXPECT_EQ(dir.read("NewData.LOG"),
              "& <5338 1||<5393>>\r\n" + kRejected + "\r\n& <5332 1|1>\r\n& <5344>\r\n");
    const std::vector<std::string> statuses = sink.texts(RecordingSink::Kind::Status);
    ASSERT_GE(statuses.size(), 2U);
    EXPECT_EQ(statuses[statuses.size() - 2], "<5339 " + moved + ">")
        << "where the old log went, just before the end text";
    EXPECT_EQ(statuses.back(), "<5344>") << "the end text is the last status of the run";
    EXPECT_EQ(fs::status(archive()).permissions() & fs::perms::all, fs::perms::owner_all)
        << "a transfer file of 0600 gives a folder of 0700";
}

TEST_F(LogArchiveTest, NothingIsArchivedThatHoldsNothing) {
    run->config.archiveKeep = 3;
    // Size 0 is what keeps this log from being archived; together with no old backup it makes
    // Archive_OldLog return before it opens a folder.
    dir.write("NewData.LOG", "");
    runAndBackUp(kAddSmith + "\r\n");
    EXPECT_FALSE(fs::exists(archive())) << "an empty log and no old backup need no archive";
    EXPECT_STREQ(run->archivedLog, "");
    EXPECT_TRUE(fs::exists(dir.file("NewData.BAK")));
}

// Of each kind the newest ArchiveKeep files stay; 0 keeps no archive at all, as before.
TEST_F(LogArchiveTest, KeepsTheNewestOfEachKind) {
    // The five runs fall at 03:15 to 03:19. The first finds nothing to archive, and each later one
    // archives what the run before it left, so there are stamps from 03:16 to 03:19. Keeping 3
    // removes the pair of 03:16; keeping 1 leaves that of 03:19.
    const struct {
        std::uint32_t keep;
        std::vector<std::string> archived;
    } cases[] = {
        {0, {}},
        {1, {"NewData-20261222T031900Z.BAK", "NewData-20261222T031900Z.LOG"}},
        {3,
         {"NewData-20261222T031700Z.BAK", "NewData-20261222T031700Z.LOG",
          "NewData-20261222T031800Z.BAK", "NewData-20261222T031800Z.LOG",
          "NewData-20261222T031900Z.BAK", "NewData-20261222T031900Z.LOG"}},
    };
    for (const auto& c : cases) {
        fs::remove_all(archive());
        fs::remove(dir.file("NewData.LOG"));
        fs::remove(dir.file("NewData.BAK"));
        clockNow = kDecember22;
        run->config.archiveKeep = c.keep;
        for (int i = 1; i <= 5; ++i) {
            runAndBackUp("& run " + std::to_string(i) + "\r\n" + kRejected + "\r\n");
        }
        EXPECT_EQ(archived(), c.archived) << "ArchiveKeep " << c.keep;
        EXPECT_EQ(fs::exists(archive()), c.keep > 0);
        EXPECT_EQ(dir.read("NewData.BAK"), "& run 5\r\n" + kRejected + "\r\n");
        if (c.keep > 0) {
            // The newest archived ones are those of the run before the last, archived by the
            // last run (at 03:19) and its backup.
            EXPECT_EQ(ReadWholeFile(archive() + "/NewData-20261222T031900Z.BAK"),
                      "& run 4\r\n" + kRejected + "\r\n");
            EXPECT_NE(ReadWholeFile(archive() + "/NewData-20261222T031900Z.LOG").find("<5332 2|1>"),
                      std::string::npos);
        }
    }
}

// Names taken within one second get suffixes, and the retention orders them by number: -10 is
// newer than -9, and both are newer than the name without a suffix. Other files are left alone.
TEST_F(LogArchiveTest, SuffixesOrderTheArchiveWithinOneSecond) {
    fs::create_directory(archive());
    dir.write("archive/notes.txt", "mine");
    dir.write("archive/Other-20200101T000000Z.LOG", "another transfer file's");
    // Starts and ends like an archive name but is 15 characters long, where the shortest one for
    // NewData.LOG has 28.
    dir.write("archive/NewData-old.LOG", "not an archive name");
    const std::string log = dir.file("NewData.LOG");
    // The clock stands still, so every move wants the same stamp. The third move prunes the plain
    // name, yet the fourth file gets -3: numbering follows the highest suffix in use and does not
    // go back to a free name.
    for (int i = 0; i <= 10; ++i) {
        dir.write("NewData.LOG", "log " + std::to_string(i));
        const ArchiveResult result = Archive_Move(run->inputPath, log.c_str(), 2, 0700);
        ASSERT_EQ(result.result, msg::Success) << i;
        EXPECT_EQ(fs::path(result.movedTo).filename().string(),
                  i == 0 ? std::string("NewData-20261222T031500Z.LOG")
                         : "NewData-20261222T031500Z-" + std::to_string(i) + ".LOG");
    }
    // Listed in text order, where -10 comes before -9; the age order that the pruning used is the
    // other way round.
    EXPECT_THAT(archived(),
                ElementsAre("NewData-20261222T031500Z-10.LOG", "NewData-20261222T031500Z-9.LOG",
                            "NewData-old.LOG", "Other-20200101T000000Z.LOG", "notes.txt"));
    EXPECT_EQ(ReadWholeFile(archive() + "/NewData-20261222T031500Z-10.LOG"), "log 10");
    EXPECT_EQ(ReadWholeFile(archive() + "/NewData-20261222T031500Z-9.LOG"), "log 9");
    EXPECT_FALSE(fs::exists(log));

    // A clock set back does not cost the file just archived.
    clockNow -= 3600;
    dir.write("NewData.LOG", "log 11");
    // The stamp is now 02:15:00, the oldest of the three files of the kind. The newcomer is passed
    // over, so -9 is removed to get down to 2.
    ASSERT_EQ(Archive_Move(run->inputPath, log.c_str(), 2, 0700).result, msg::Success);
    EXPECT_EQ(ReadWholeFile(archive() + "/NewData-20261222T021500Z.LOG"), "log 11");
    EXPECT_TRUE(fs::exists(archive() + "/NewData-20261222T031500Z-10.LOG"));
    EXPECT_FALSE(fs::exists(archive() + "/NewData-20261222T031500Z-9.LOG"));
}

// An archive that cannot be used stops the run before anything is applied, and nothing is lost:
// the old log and the old backup are where they were, and the transfer file stays.
TEST_F(LogArchiveTest, AFolderThatCannotBeUsedStopsTheRunBeforeAnything) {
    const struct {
        const char* name;
        void (*prepare)(const TempDir& dir);
        bool oldLog;
        const char* reason;
    } cases[] = {
        {"a symbolic link to a directory",
         [](const TempDir& dir) {
             fs::create_directory(dir.file("elsewhere"));
             // The target is a real directory, so following the link would have worked; the
             // refusal is about the link itself.
             fs::create_directory_symlink(dir.file("elsewhere"), dir.file("archive"));
         },
         true, "Not a directory"},
        {"a symbolic link that points nowhere",
         [](const TempDir& dir) { fs::create_symlink(dir.file("missing"), dir.file("archive")); },
         true, "Not a directory"},
        {"a file", [](const TempDir& dir) { dir.write("archive", "a file"); }, true,
         "Not a directory"},
        // With only an old backup the folder is made sure of at the start, not at the backup.
        {"a symbolic link, and only an old backup",
         [](const TempDir& dir) {
             fs::create_directory(dir.file("elsewhere"));
             fs::create_directory_symlink(dir.file("elsewhere"), dir.file("archive"));
         },
         false, "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, so that one case's link is not there for the next.
        TempDir place;
        std::snprintf(run->inputPath, sizeof run->inputPath, "%s",
                      place.file("NewData.ZAL").c_str());
        run->config.archiveKeep = 30;
        c.prepare(place);
        place.write("NewData.ZAL", kAddSmith + "\r\n");
        if (c.oldLog) {
            place.write("NewData.LOG", "& the old log\r\n");
        }
        place.write("NewData.BAK", "the old backup");
        sink.clear();

        Transfer_Run(*run, database, sink, texts);

        EXPECT_EQ(db.person("Smith"), nullptr) << "nothing applied";
        EXPECT_FALSE(run->started);
        EXPECT_EQ(run->lastResult, msg::ArchiveFailed);
        EXPECT_THAT(sink.describe(),
                    ::testing::Contains("failure 5455 <5455 " + place.file("archive") + "|" +
                                        c.reason + ">"));
        if (c.oldLog) {
            // The failed start's notes are appended to the old log, which keeps all it had.
            EXPECT_EQ(place.read("NewData.LOG"), "& the old log\r\n& <5332 0|0>\r\n& <5344>\r\n");
        } else {
            EXPECT_FALSE(fs::exists(place.file("NewData.LOG")));
        }
        EXPECT_EQ(place.read("NewData.BAK"), "the old backup");
        EXPECT_EQ(place.read("NewData.ZAL"), kAddSmith + "\r\n");
        // A run that did not start leaves no backup to make, so the call returns before it looks
        // at a file.
        EXPECT_EQ(Transfer_ArchiveAndBackUpInput(HeldInput{}, *run, database, sink, texts),
                  msg::Success)
            << "no backup after it";
        EXPECT_EQ(place.read("NewData.ZAL"), kAddSmith + "\r\n");
        if (fs::is_directory(place.file("elsewhere"))) {
            EXPECT_TRUE(fs::is_empty(place.file("elsewhere"))) << "nothing went through the link";
        }
    }
}

// An archive that fails at the backup (it became a link during the run) leaves the transfer
// file and the old backup in place, and says why.
TEST_F(LogArchiveTest, AFailedBackupArchiveLeavesEverything) {
    run->config.archiveKeep = 30;
    dir.write("NewData.ZAL", kAddSmith + "\r\n");
    // There is neither a log nor a backup yet, so the run starts without opening the archive
    // folder. The link is put there afterwards, and the backup step is the first to meet it.
    Transfer_Run(*run, database, sink, texts);
    ASSERT_TRUE(run->started);
    dir.write("NewData.BAK", "the old backup");
    fs::create_directory(dir.file("elsewhere"));
    fs::create_directory_symlink(dir.file("elsewhere"), archive());
    sink.clear();

    EXPECT_EQ(Transfer_ArchiveAndBackUpInput(HeldInput{}, *run, database, sink, texts),
              msg::ArchiveFailed);

    EXPECT_THAT(sink.describe(),
                ElementsAre("failure 5455 <5455 " + archive() + "|Not a directory>"));
    // The file is still the one the run read, so the identity check passes and it is the archive
    // step that stops before the rename.
    EXPECT_EQ(dir.read("NewData.ZAL"), kAddSmith + "\r\n");
    EXPECT_EQ(dir.read("NewData.BAK"), "the old backup");
    EXPECT_TRUE(fs::is_empty(dir.file("elsewhere")));
}

// A log with a second name stops the run before anything is applied, with a text that names it;
// with an archive the old name is moved away (nothing written through it) and a new log made.
TEST_F(LogArchiveTest, AHardLinkAtTheLogIsNeverWrittenThrough) {
    // 0 has to come first: it expects no Smith, while the pass with 3 lets the same record through
    // to the same database.
    for (const std::uint32_t keep : {0u, 3u}) {
        SCOPED_TRACE(keep);
        TempDir other;
        const std::string outside = other.write("outside", "someone else's");
        // Known bits, so that the check below notices a change of mode made through the second
        // name.
        ASSERT_EQ(chmod(outside.c_str(), 0644), 0);
        const std::string logPath = dir.file("NewData.LOG");
        std::error_code ignored;
        fs::remove(logPath, ignored);
        // A hard link works within one file system, so both temporary folders must be on the same
        // one.
        ASSERT_EQ(link(outside.c_str(), logPath.c_str()), 0);
        dir.write("NewData.ZAL", kAddSmith + "\r\n");
        run->config.archiveKeep = keep;
        sink.clear();
        Transfer_Run(*run, database, sink, texts);
        EXPECT_EQ(ReadWholeFile(outside), "someone else's");
        EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
        if (keep == 0) {
            EXPECT_FALSE(run->started);
            EXPECT_EQ(db.person("Smith"), nullptr);
            EXPECT_THAT(sink.texts(RecordingSink::Kind::Failure),
                        ElementsAre("<5466 " + logPath + ">"));
        } else {
            EXPECT_TRUE(run->started);
            // The moved name still belongs to the outside file; a count of 1 shows that the log
            // was made afresh.
            EXPECT_EQ(fs::hard_link_count(logPath), 1u) << "a log of its own";
        }
    }
}

TEST_F(LogArchiveTest, AnotherWriterOfTheLogIsNamedAndAReaderChangesNothing) {
    const std::string logPath = dir.write("NewData.LOG", "");
    dir.write("NewData.ZAL", kRejected + "\r\n");
    {
        FileHolderProcess reader(logPath, O_RDONLY);
        ASSERT_TRUE(reader.holding());
        Transfer_Run(*run, database, sink, texts);
        EXPECT_TRUE(run->started);
        EXPECT_FALSE(run->stopped) << "a reader of the log stopped the run";
        EXPECT_EQ(run->errorCount, 1u);
    }
    FileHolderProcess writer(logPath, O_WRONLY);
    ASSERT_TRUE(writer.holding());
    sink.clear();
    Transfer_Run(*run, database, sink, texts);
    EXPECT_FALSE(run->started);
    const std::vector<std::string> failures = sink.texts(RecordingSink::Kind::Failure);
    ASSERT_EQ(failures.size(), 1u);
    // Searching backwards from position 0 can match only at the start. The holder named after the
    // bar can differ from run to run, so it is not compared.
    EXPECT_EQ(failures[0].rfind("<5467 " + logPath + "|", 0), 0u) << failures[0];
}

// A link that a group member planted at the transfer file of a group-writable folder is refused
// by name; the folder's owner's link is followed.
TEST_F(LogArchiveTest, APlantedLinkAtTheTransferFileIsRefusedByName) {
    if (const std::string why = OtherAccount_Unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    TempDir outsideDir;
    const std::string secret = outsideDir.write("secret", kAddSmith + "\r\n");
    const std::string folder = dir.file("product");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(OtherAccount_Give(folder, kWriterAccount));
    // Set by chmod and not in mkdir, whose mode the umask would cut: the group must be able to
    // write here for the link to count as planted.
    ASSERT_EQ(chmod(folder.c_str(), 02770), 0);
    const std::string input = folder + "/NewData.ZAL";
    ASSERT_EQ(symlink(secret.c_str(), input.c_str()), 0);
    std::snprintf(run->inputPath, sizeof run->inputPath, "%s", input.c_str());
    const struct {
        uid_t linkOwner;
        bool followed;
    } cases[] = {{kCheckerAccount, false}, {kWriterAccount, true}};
    // The refused owner comes first, because after the followed link Smith stays in the database.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linkOwner);
        // Changes the owner of the link, where chown would follow it to the target.
        ASSERT_EQ(lchown(input.c_str(), c.linkOwner, c.linkOwner), 0);
        sink.clear();
        Transfer_Run(*run, database, sink, texts);
        EXPECT_EQ(run->started, c.followed);
        EXPECT_EQ(db.person("Smith") != nullptr, c.followed);
        if (!c.followed) {
            EXPECT_THAT(sink.texts(RecordingSink::Kind::Failure),
                        ElementsAre("<5465 " + input + ">"));
            // Lines of the transfer file can go into its log, so a log here could have carried the
            // target's text into a folder the group can read.
            EXPECT_FALSE(fs::exists(folder + "/NewData.LOG")) << "nothing copied out";
        }
    }
}
}  // namespace
