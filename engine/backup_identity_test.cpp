// The backup after a run moves only the file that the run read, unchanged since: a new delivery
// renamed onto the name, or the read file rewritten, appended to or truncated, stays where it is,
// is named in the message, and the journal keeps the applied file as finished. Automatic mode
// skips only that very file, so a new delivery of the same content is applied again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "database/database_tables.h"
#include "engine/input_backup.h"
#include "engine/log_archive.h"
#include "engine/transfer_run.h"
#include "platform/sha256.h"
#include "platform/shared_file.h"
#include "testing/fake_cvsdb_library.h"
#include "testing/recording_sink.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kAddJones = "P,A,Jones,,P002,A,D,,,,,,\r\n";
const std::string kAddSmith = "P,A,Smith,,P003,A,D,,,,,,\r\n";
const std::string kAddBrown = "P,A,Brown,,P004,A,D,,,,,,\r\n";

// A transfer file's folder, a fake database and the runs of one host.
struct Site {
    Site() {
        EXPECT_EQ(OpenAllTables(database), msg::Success);
        inputPath = dir.file("NewData.ZAL");
    }

    // A delivery as a writer makes one: written beside, then renamed onto the name (a new inode).
    void deliver(const std::string& bytes) const {
        const std::string incoming = dir.write("incoming.tmp", bytes);
        fs::rename(incoming, inputPath);
    }

    // One run with `use`, its held file returned.
    HeldInput runOnce(JournalUse use) {
        run = std::make_unique<TransferRun>();
        std::snprintf(run->inputPath, sizeof run->inputPath, "%s", inputPath.c_str());
        run->journal = use;
        sink.clear();
        return Transfer_Run(*run, database, sink, texts);
    }

    // A look of automatic mode: the run, then its backup.
    MessageId look() {
        HeldInput held = runOnce(JournalUse::SkipApplied);
        return Transfer_ArchiveAndBackUpInput(std::move(held), *run, database, sink, texts);
    }

    bool shows(const std::string& line) const {
        for (const std::string& shown : sink.describe()) {
            if (shown == line) {
                return true;
            }
        }
        return false;
    }

    TempDir dir;
    FakeCvsdbLibrary db;
    Database database{db};
    RecordingSink sink;
    TableTextProvider texts = TableTextProvider::Visible();
    std::unique_ptr<TransferRun> run;
    std::string inputPath;
};

// Writes into the file at `path` without replacing it (the same inode).
void WriteInPlace(const std::string& path, const std::string& bytes, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | flags);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

struct BackupCase {
    const char* name;
    std::function<void(Site&)> beforeBackup;  // what another program does after the run
    MessageId result;
    std::string atName;  // what the transfer file's name holds afterwards; empty: nothing
};

TEST(BackupIdentity, OnlyTheFileThatTheRunReadIsBackedUp) {
    const BackupCase cases[] = {
        {"left alone: backed up", [](Site&) {}, msg::Success, ""},
        {"a new delivery renamed onto the name", [](Site& s) { s.deliver(kAddBrown); },
         msg::BackupAnotherFile, kAddBrown},
        {"rewritten in place", [](Site& s) { WriteInPlace(s.inputPath, kAddBrown, O_TRUNC); },
         msg::BackupInputChanged, kAddBrown},
        {"appended to", [](Site& s) { WriteInPlace(s.inputPath, kAddBrown, O_APPEND); },
         msg::BackupInputChanged, kAddJones + kAddBrown},
        {"truncated", [](Site& s) { ASSERT_EQ(::truncate(s.inputPath.c_str(), 0), 0); },
         msg::BackupInputChanged, ""},
        {"removed", [](Site& s) { fs::remove(s.inputPath); }, msg::BackupRenameFailed, ""},
    };
    for (const BackupCase& c : cases) {
        for (const std::uint32_t archiveKeep : {0u, 5u}) {
            SCOPED_TRACE(std::string(c.name) + (archiveKeep > 0 ? ", with an archive" : ""));
            Site s;
            s.deliver(kAddJones);
            s.dir.write("NewData.BAK", "the old backup");
            HeldInput held = s.runOnce(JournalUse::Resume);
            s.run->config.archiveKeep = archiveKeep;
            ASSERT_EQ(Transfer_End(*s.run), RunEnd::Finished);
            c.beforeBackup(s);

            EXPECT_EQ(Transfer_ArchiveAndBackUpInput(std::move(held), *s.run, s.database, s.sink,
                                                     s.texts),
                      c.result);

            ASSERT_EQ(s.db.runs().size(), 1u);
            const DbRun& applied = s.db.runs()[0];
            EXPECT_NE(applied.finishedAt, 0) << "the applied file is done";
            if (c.result == msg::Success) {
                EXPECT_EQ(s.dir.read("NewData.BAK"), kAddJones);
                EXPECT_FALSE(fs::exists(s.inputPath));
                EXPECT_NE(applied.backedUpAt, 0);
                continue;
            }
            EXPECT_EQ(applied.backedUpAt, 0);
            EXPECT_EQ(s.dir.read("NewData.BAK"), "the old backup") << "the old backup is kept";
            EXPECT_FALSE(fs::exists(s.dir.file("archive"))) << "nothing was archived";
            if (Input_BackupFailureNamesPath(c.result)) {
                const std::string number = std::to_string(c.result);
                EXPECT_TRUE(s.shows("failure " + number + " <" + number + " " + s.inputPath + ">"));
            }
            if (c.result != msg::BackupRenameFailed) {
                EXPECT_EQ(s.dir.read("NewData.ZAL"), c.atName) << "left in place";
            }
        }
    }
}

// The new delivery that stood at the name at the backup is applied by the next look, and backed
// up then; the file applied before is not applied again.
TEST(BackupIdentity, TheDeliveryLeftAtTheNameIsAppliedByTheNextLook) {
    Site s;
    s.deliver(kAddJones);
    HeldInput held = s.runOnce(JournalUse::SkipApplied);
    s.deliver(kAddSmith);
    EXPECT_EQ(Transfer_ArchiveAndBackUpInput(std::move(held), *s.run, s.database, s.sink, s.texts),
              msg::BackupAnotherFile);

    EXPECT_EQ(s.look(), msg::Success);
    EXPECT_FALSE(s.run->skipped);
    EXPECT_EQ(s.run->lineCount, 1u);
    EXPECT_NE(s.db.person("Smith"), nullptr);
    EXPECT_EQ(s.dir.read("NewData.BAK"), kAddSmith);
    EXPECT_EQ(s.db.calls("dbCommitLine"), 2) << "Jones once, Smith once";
}

// Adds of persons <prefix>0000 .. <prefix><count - 1>, each with a code of its own and 32
// bytes long: many blocks of the reader.
std::string Adds(int count, const char* prefix) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "P,A,%s%04d,,%c%04d,A,D,,,,,,\r\n", prefix, i, prefix[0],
                      i);
        bytes += line;
    }
    return bytes;
}

// A file rewritten, appended to or truncated while the run reads it: the run applies the bytes
// that it copied at its start, every one of them and nothing of the other version, and the file
// is never backed up as applied.
TEST(BackupIdentity, AFileChangedDuringTheRunIsAppliedAsReadAndNotBackedUp) {
    struct Rewriter : RunObserver {
        std::function<void()> act;
        bool done = false;
        void reached(RunPoint point, std::uint32_t line) override {
            if (point == RunPoint::LineDone && line == 1 && !done) {
                done = true;
                act();
            }
        }
    };
    const std::string read = Adds(200, "Old");
    const std::string other = Adds(300, "New");
    struct Change {
        const char* name;
        int flags;  // of the write in place; -1: truncated to nothing
        std::string after;
    };
    const Change changes[] = {
        {"rewritten in place", O_TRUNC, other},
        {"appended to", O_APPEND, read + other},
        {"truncated", -1, ""},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Site s;
        s.deliver(read);
        Rewriter rewriter;
        rewriter.act = [&] {
            if (change.flags < 0) {
                ASSERT_EQ(::truncate(s.inputPath.c_str(), 0), 0);
            } else {
                WriteInPlace(s.inputPath, other, change.flags);
            }
        };
        s.run = std::make_unique<TransferRun>();
        std::snprintf(s.run->inputPath, sizeof s.run->inputPath, "%s", s.inputPath.c_str());
        s.run->observer = &rewriter;
        HeldInput held = Transfer_Run(*s.run, s.database, s.sink, s.texts);
        ASSERT_TRUE(rewriter.done);

        EXPECT_EQ(Transfer_End(*s.run), RunEnd::Finished);
        EXPECT_EQ(s.run->lineCount, 200u);
        EXPECT_EQ(s.run->errorCount, 0u);
        EXPECT_NE(s.db.person("Old0199"), nullptr);
        EXPECT_EQ(s.db.person("New0000"), nullptr);
        EXPECT_EQ(
            Transfer_ArchiveAndBackUpInput(std::move(held), *s.run, s.database, s.sink, s.texts),
            msg::BackupInputChanged);
        EXPECT_TRUE(s.shows("failure 5511 <5511 " + s.inputPath + ">"));
        EXPECT_FALSE(fs::exists(s.dir.file("NewData.BAK")));
        EXPECT_EQ(s.dir.read("NewData.ZAL"), change.after);
        for (const auto& entry : fs::directory_iterator(s.dir.path())) {
            EXPECT_EQ(entry.path().filename().string().rfind(".zal-spool-", 0), std::string::npos)
                << "the spool is gone after the run";
        }
    }
}

// Deliveries b, a, b through automatic mode: each is a new file and each is applied; the third
// says when the same content was applied before.
TEST(BackupIdentity, ADeliveryOfContentAppliedBeforeIsAppliedAgain) {
    Site s;
    const std::string b = kAddJones;
    const std::string a = kAddSmith;
    std::uint32_t linesRead = 0;
    for (const std::string* delivery : {&b, &a, &b}) {
        s.deliver(*delivery);
        EXPECT_EQ(s.look(), msg::Success);
        EXPECT_FALSE(s.run->skipped);
        linesRead += s.run->lineCount;
        EXPECT_EQ(s.dir.read("NewData.BAK"), *delivery);
        EXPECT_FALSE(fs::exists(s.inputPath)) << "the name is free for the next delivery";
    }
    EXPECT_EQ(linesRead, 3u) << "every delivery was read and applied";
    EXPECT_NE(s.run->appliedBefore, 0);
    bool saidBefore = false;
    for (const std::string& shown : s.sink.describe()) {
        saidBefore = saidBefore || shown.find("<5501 ") != std::string::npos;
    }
    EXPECT_TRUE(saidBefore);
    ASSERT_EQ(s.db.runs().size(), 3u);
    for (const DbRun& done : s.db.runs()) {
        EXPECT_NE(done.backedUpAt, 0);
    }
}

// A run that finished but did not move its file (killed just before, or its backup failed): the
// next look backs the very file up and applies nothing; the same file touched since is a new
// version and is applied.
TEST(BackupIdentity, AFinishedFileNotBackedUpIsBackedUpAtTheNextLook) {
    for (const bool touched : {false, true}) {
        SCOPED_TRACE(touched ? "written to since" : "unchanged");
        Site s;
        s.deliver(kAddJones);
        {
            HeldInput held = s.runOnce(JournalUse::SkipApplied);
            ASSERT_EQ(Transfer_End(*s.run), RunEnd::Finished);
        }  // no backup: the process ended here
        if (touched) {
            WriteInPlace(s.inputPath, kAddSmith, O_APPEND);
        }
        EXPECT_EQ(s.look(), msg::Success);
        EXPECT_EQ(s.run->skipped, !touched);
        EXPECT_EQ(s.run->lineCount, touched ? 2u : 0u) << "the new version is read whole";
        EXPECT_EQ(s.db.runs().size(), touched ? 2u : 1u);
        EXPECT_FALSE(fs::exists(s.inputPath));
        EXPECT_EQ(s.dir.read("NewData.BAK"), touched ? kAddJones + kAddSmith : kAddJones);
        EXPECT_NE(s.db.runs().back().backedUpAt, 0);
    }
}

}  // namespace

namespace {

// The line total that sizes a progress bar comes from the pass that copies the file, cut by the
// reader's own rule: every line that the run then reads.
TEST(SpooledRun, TellsTheLineTotalAsTheReaderCutsTheLines) {
    struct Case {
        std::string bytes;
        std::int64_t lines;
    };
    const Case cases[] = {
        {"", 0},
        {"A\r\nB\r\n", 2},
        {"A\r\nB", 2},
        {"A\rB\r", 2},
        {"\r\n\r\n", 2},
        {"A\nB\n", 2},
        {"A\r\n\n", 2},
        {"A\n\rB", 3},
        {"\xEF\xBB\xBF", 0},
        {"\xEF\xBB\xBF"
         "A\n",
         1},
        // A CR LF pair split by the copy's block is one line end.
        {std::string(kSpoolBlock - 1, 'x') + "\r\nB", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 16));
        Site s;
        s.deliver(c.bytes);
        (void)s.runOnce(JournalUse::Resume);
        EXPECT_EQ(s.sink.lineTotal, c.lines);
        EXPECT_EQ(static_cast<std::int64_t>(s.run->lineCount), c.lines);
    }
}

}  // namespace

namespace {

// A run aborted after its first line keeps no spool; its resume copies the file again, finds the
// journal's content by the copy's hash, and goes on after the last line done: the database ends
// as after one uninterrupted run. A file rewritten before the resume is other content: it is
// applied from its first line, and the unfinished run's content is not mixed into it.
TEST(SpooledRun, AResumeCopiesTheFileAgainAndGoesOnOnlyForTheSameContent) {
    for (const bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "rewritten before the resume" : "the same file");
        Site s;
        const std::string bytes = Adds(100, "Old");
        s.deliver(bytes);
        s.sink.onPump = [](int) { return true; };  // aborted at its first pump
        s.run = std::make_unique<TransferRun>();
        std::snprintf(s.run->inputPath, sizeof s.run->inputPath, "%s", s.inputPath.c_str());
        (void)Transfer_Run(*s.run, s.database, s.sink, s.texts);
        ASSERT_EQ(Transfer_End(*s.run), RunEnd::Aborted);
        const std::uint32_t done = s.db.runs().at(0).lastLine;
        ASSERT_GT(done, 0u);
        ASSERT_LT(done, 100u);
        for (const auto& entry : fs::directory_iterator(s.dir.path())) {
            EXPECT_EQ(entry.path().filename().string().rfind(".zal-spool-", 0), std::string::npos);
        }
        if (rewritten) {
            WriteInPlace(s.inputPath, Adds(100, "New"), O_TRUNC);
        }
        s.sink.onPump = nullptr;
        (void)s.runOnce(JournalUse::Resume);
        EXPECT_EQ(Transfer_End(*s.run), RunEnd::Finished);
        EXPECT_EQ(s.run->resumedAfter, rewritten ? 0u : done);
        EXPECT_EQ(s.run->lineCount, 100u);
        EXPECT_EQ(s.run->errorCount, 0u) << "no line applied twice";
        const char* applied = rewritten ? "New" : "Old";
        for (int i = 0; i < 100; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%s%04d", applied, i);
            EXPECT_NE(s.db.person(name), nullptr) << name;
        }
    }
}

// A run cut off before its end (killed: its copy stays beside the file), then the file appended
// to in place: the resume goes on with the copy, applies no line twice and none of the other
// version, says so, and leaves the file as it is now for the next run instead of backing it up.
TEST(SpooledRun, AResumeOfAFileWrittenToSinceGoesOnWithTheCopyItLeft) {
    Site s;
    const std::string bytes = Adds(100, "Old");
    s.deliver(bytes);
    s.sink.onPump = [](int) { return true; };
    s.run = std::make_unique<TransferRun>();
    std::snprintf(s.run->inputPath, sizeof s.run->inputPath, "%s", s.inputPath.c_str());
    (void)Transfer_Run(*s.run, s.database, s.sink, s.texts);
    ASSERT_EQ(Transfer_End(*s.run), RunEnd::Aborted);
    const std::uint32_t done = s.db.runs().at(0).lastLine;
    ASSERT_GT(done, 0u);
    // What a killed run leaves: its copy under the content's name.
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    char hex[kSha256HexRoom];
    ASSERT_TRUE(hash.finish(hex));
    const std::string spool = s.dir.write(std::string(".zal-spool-") + hex, bytes);
    ASSERT_EQ(chmod(spool.c_str(), 0600), 0);
    WriteInPlace(s.inputPath, Adds(2, "Appended"), O_APPEND);

    s.sink.onPump = nullptr;
    HeldInput held = s.runOnce(JournalUse::Resume);
    EXPECT_EQ(Transfer_End(*s.run), RunEnd::Finished);
    EXPECT_EQ(s.run->resumedAfter, done);
    EXPECT_EQ(s.run->lineCount, 100u);
    EXPECT_EQ(s.run->errorCount, 0u) << "no line applied twice";
    EXPECT_TRUE(s.shows("status <5514 " + s.inputPath + ">"));
    EXPECT_NE(s.db.person("Old0099"), nullptr);
    EXPECT_EQ(s.db.person("Appended0000"), nullptr) << "nothing of the other version";
    EXPECT_EQ(Transfer_ArchiveAndBackUpInput(std::move(held), *s.run, s.database, s.sink, s.texts),
              msg::BackupInputChanged);
    EXPECT_TRUE(fs::exists(s.inputPath)) << "the file as it is now stays for the next run";
    EXPECT_FALSE(fs::exists(spool)) << "the finished run's copy is removed";

    // The next look takes the file as it is now as a delivery of its own.
    EXPECT_EQ(s.look(), msg::Success);
    EXPECT_NE(s.db.person("Appended0001"), nullptr);
}

// A spool that cannot be made (here a folder stands at its name) starts no run: reading the file
// in place would apply whatever a writer puts into it meanwhile. The file stays for the next run.
TEST(SpoolCopy, ASpoolThatCannotBeWrittenAppliesNothing) {
    Site s;
    s.deliver(kAddSmith);
    Sha256 hash;
    hash.update(kAddSmith.data(), kAddSmith.size());
    char hex[kSha256HexRoom];
    ASSERT_TRUE(hash.finish(hex));
    const std::string blocker = s.dir.file(std::string(".zal-spool-") + hex);
    ASSERT_TRUE(fs::create_directory(blocker));
    ASSERT_TRUE(fs::create_directory(blocker + "/inside"));  // not removable as an empty folder

    EXPECT_EQ(s.look(), msg::Success);
    EXPECT_FALSE(s.run->started);
    EXPECT_EQ(s.run->lastResult, msg::SpoolNotWritten);
    EXPECT_EQ(s.db.person("Smith"), nullptr);
    EXPECT_TRUE(fs::exists(s.inputPath)) << "left for the next run";
    ASSERT_EQ(s.sink.texts(RecordingSink::Kind::Failure).size(), 1U);
    EXPECT_EQ(s.sink.texts(RecordingSink::Kind::Failure)[0].rfind("<5513 " + s.inputPath + "|", 0),
              0U)
        << s.sink.texts(RecordingSink::Kind::Failure)[0];

    fs::remove_all(blocker);
    EXPECT_EQ(s.look(), msg::Success);
    EXPECT_NE(s.db.person("Smith"), nullptr);
}

}  // namespace
