// The transfer run and the run journal: resume after the last line done, a file applied before,
// a claim that another run holds, --restart, and the failures that stop a run at its line.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/database_tables.h"
#include "engine/transfer_run.h"
#include "platform/file_identity.h"
#include "platform/process_info.h"
#include "platform/sha256.h"
#include "platform/shared_file.h"
#include "testing/fake_cvsdb_library.h"
#include "testing/fault_file_system.h"
#include "testing/recording_sink.h"
#include "testing/table_text_provider.h"
#include "testing/temp_dir.h"
#include "transfer/transfer_log.h"

namespace {

// Line 1 adds Jones, line 2 is rejected, line 3 adds Smith.
const std::string kAddJones = "P,A,Jones,,P002,A,D,,,,,,";
const std::string kBadBrown = "P,X,Brown,,,A,A,,,,,,";
const std::string kAddSmith = "P,A,Smith,,P003,A,D,,,,,,";
const std::string kFile = kAddJones + "\r\n" + kBadBrown + "\r\n" + kAddSmith + "\r\n";

// The log entries of the lines, as one run writes them.
const std::string kBrownEntry = "& <5338 2|Brown|<5394>>\r\n" + kBadBrown + "\r\n";
const std::string kSummary = "& <5332 3|1>\r\n& <5344>\r\n";

// A finished run's time and the text that the notes show for it.
constexpr std::int64_t kFinishedAt = 1700000000;
const std::string kFinishedText = "2023-11-14 22:13:20 UTC";

std::string Sha256Of(const std::string& bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    char hex[kSha256HexRoom];
    EXPECT_TRUE(hash.finish(hex));
    return hex;
}

// The id of a process that has ended.
std::int32_t DeadProcess() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    int ignored = 0;
    waitpid(child, &ignored, 0);
    return static_cast<std::int32_t>(child);
}

// A transfer file, its folder, a fake database and a run, fresh for each case.
struct Scene {
    Scene() {
        EXPECT_EQ(OpenAllTables(database), msg::Success);
        run = std::make_unique<TransferRun>();
        inputPath = dir.file("NewData.ZAL");
        logPath = dir.file("NewData.LOG");
        std::snprintf(run->inputPath, sizeof run->inputPath, "%s", inputPath.c_str());
        dir.write("NewData.ZAL", kFile);
        Process_HostName(host, sizeof host);
        run->fileSystem = &files;
    }

    // A run of this file's content as the journal would hold it.
    DbRun storedRun() const {
        DbRun stored;
        std::snprintf(stored.sha256, sizeof stored.sha256, "%s", Sha256Of(kFile).c_str());
        stored.size = kFile.size();
        std::snprintf(stored.name, sizeof stored.name, "%s", inputPath.c_str());
        std::snprintf(stored.host, sizeof stored.host, "%s", host);
        stored.startedAt = Process_UtcNow() - 60;
        stored.updatedAt = stored.startedAt;
        return stored;
    }
    // The state after a run that was killed once line 2 was done: Jones added, Brown's entry
    // in the log and after it what the killed run wrote later.
    void killedAfterLine2(const DbRun& claim) {
        db.putPerson({.name = "Jones", .pcode = "P002"});
        DbRun stored = claim;
        stored.lastLine = 2;
        stored.lineCount = 2;
        stored.errorCount = 1;
        stored.logSize = kBrownEntry.size();
        db.putRun(stored);
        dir.write("NewData.LOG", kBrownEntry + "& <5338 3|Smith|<5394>>\r\nnot done\r\n");
    }
    // The journal's identity of the transfer file as it stands now.
    void readThisFile(DbRun& stored) const {
        FileIdentity file;
        ASSERT_TRUE(File_Identify(inputPath, file));
        stored.fileDevice = file.device;
        stored.fileInode = file.inode;
        stored.fileMtimeNs = file.modifiedSeconds * 1000000000 + file.modifiedNanoseconds;
        stored.fileCtimeNs = file.changedSeconds * 1000000000 + file.changedNanoseconds;
    }
    void runTransfer() { Transfer_Run(*run, database, sink, texts); }
    std::string log() const { return ReadWholeFile(logPath); }
    bool shows(const std::string& line) const {
        for (const std::string& shown : sink.describe()) {
            if (shown == line) {
                return true;
            }
        }
        return false;
    }

    TempDir dir;
    FaultFileSystem files;
    FakeCvsdbLibrary db;
    Database database{db};
    RecordingSink sink;
    TableTextProvider texts = TableTextProvider::Visible();
    std::unique_ptr<TransferRun> run;
    std::string inputPath;
    std::string logPath;
    char host[kDbHostRoom] = {};
};

TEST(RunJournal, AnAbortedRunIsResumedAfterItsLastLineDoneWithItsCounts) {
    Scene s;
    s.sink.onPump = [&s](int) { return s.run->lineCount == 2; };
    s.runTransfer();
    ASSERT_EQ(s.db.runs().size(), 1u);
    EXPECT_EQ(s.db.runs()[0].finishedAt, 0) << "an aborted run stays unfinished";
    EXPECT_EQ(s.db.runs()[0].lastLine, 2u);
    EXPECT_EQ(s.db.runs()[0].pid, 0) << "its claim is dropped";
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *s.run, s.database), msg::Success);
    EXPECT_TRUE(SharedFile_Exists(s.inputPath.c_str())) << "an unfinished file stays in place";

    s.sink.onPump = nullptr;
    s.sink.clear();
    s.runTransfer();
    EXPECT_EQ(s.run->resumedAfter, 2u);
    EXPECT_EQ(s.run->lineCount, 3u);
    EXPECT_EQ(s.run->errorCount, 1u) << "the rejected line before the resume is counted";
    EXPECT_TRUE(s.shows("status <5500 2>"));
    EXPECT_TRUE(s.shows("counts 2/1")) << "the counts start where the aborted run was";
    // The drained lines of the abort are gone; every entry is there once.
    EXPECT_EQ(s.log(), kBrownEntry + "& <5500 2>\r\n" + kSummary);
    EXPECT_EQ(s.db.calls("dbCommitLine"), 2) << "Jones and Smith, each once";
    EXPECT_NE(s.db.person("Smith"), nullptr);
    EXPECT_NE(s.db.runs()[0].finishedAt, 0);
    EXPECT_EQ(s.db.runs()[0].lineCount, 3u);
    EXPECT_EQ(s.db.runs()[0].errorCount, 1u);
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *s.run, s.database), msg::Success);
    EXPECT_TRUE(SharedFile_Exists(s.dir.file("NewData.BAK").c_str()));
}

// A second run that finds the file held by a run (here one that keeps it until its backup)
// leaves that run's log alone, and the file is backed up once.
TEST(RunJournal, ARunThatFindsTheFileHeldByAnotherRunLeavesItsLogAlone) {
    Scene s;
    HeldInput held = Transfer_Run(*s.run, s.database, s.sink, s.texts);
    ASSERT_TRUE(held.held());
    const std::string log = s.log();
    ASSERT_EQ(log, kBrownEntry + kSummary);

    TransferRun second{};
    std::snprintf(second.inputPath, sizeof second.inputPath, "%s", s.inputPath.c_str());
    RecordingSink secondSink;
    Transfer_Run(second, s.database, secondSink, s.texts);
    EXPECT_EQ(second.lastResult, msg::InputNotAvailable);
    EXPECT_EQ(s.log(), log) << "the other run's log was written";
    EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, second, s.database), msg::Success);
    EXPECT_TRUE(SharedFile_Exists(s.inputPath.c_str()));

    EXPECT_EQ(Transfer_FlushAndRenameInput(std::move(held), *s.run, s.database), msg::Success);
    EXPECT_FALSE(SharedFile_Exists(s.inputPath.c_str()));
    EXPECT_EQ(ReadWholeFile(s.dir.file("NewData.BAK")), kFile);
    EXPECT_EQ(s.db.calls("dbCommitLine"), 2);
}

// A run resumed at another place than the run before it (the file was copied elsewhere) leaves
// the log beside the old place alone, and at its own place archives the log there and starts
// one of its own, as a new run does; the journal then names the new place.
TEST(RunJournal, AResumeAtAnotherPlaceLeavesTheLogThereWhole) {
    Scene s;
    s.run->config.archiveKeep = 5;
    DbRun claim = s.storedRun();
    claim.pid = DeadProcess();
    std::snprintf(claim.name, sizeof claim.name, "%s", "/elsewhere/NewData.ZAL");
    s.killedAfterLine2(claim);
    const std::string unrelated = "& <5338 1|Someone|<5394>>\r\n" + std::string(300, 'x') + "\r\n";
    s.dir.write("NewData.LOG", unrelated);

    s.runTransfer();
    EXPECT_EQ(s.run->resumedAfter, 2u);
    EXPECT_EQ(s.db.calls("dbCommitLine"), 1) << "only Smith";
    EXPECT_EQ(s.log(), "& <5500 2>\r\n" + kSummary);
    std::vector<std::string> archived;
    for (const auto& entry : std::filesystem::directory_iterator(s.dir.file("archive"))) {
        archived.push_back(ReadWholeFile(entry.path().string()));
    }
    EXPECT_EQ(archived, std::vector<std::string>{unrelated}) << "the log here is kept whole";
    char here[kDbRunNameRoom];
    SharedFile_FullPath(s.inputPath.c_str(), here, sizeof here);
    ASSERT_EQ(s.db.runs().size(), 1u);
    EXPECT_STREQ(s.db.runs()[0].name, here);
    EXPECT_NE(s.db.runs()[0].finishedAt, 0);
}

// What an earlier run in the journal makes of the next one. Cases differ only in data.
enum class Stored : std::uint8_t {
    Finished,          // a finished run of the same content, read from another file
    FinishedThisFile,  // a finished run that read this very file and moved it to its backup
    FinishedNoBackup,  // a finished run that read this very file and did not back it up
    DeadClaim,         // killed after line 2; its process of this host has ended
    OwnFileClaim,      // killed after line 2; its process id is alive again, in another program
    OtherHostStale,    // killed after line 2 on another host, not refreshed for 301 s
    LiveClaim,         // a live process of this host runs the same content in another folder
    OtherHostFresh,    // another host refreshed its claim a minute ago
};

struct JournalCase {
    const char* name;
    Stored stored;
    JournalUse use;
    std::string status;  // a status line that the run shows; empty: none looked for
    std::string log;     // the log afterwards
    int appliedLines;    // lines applied to the database by this run
    bool backupToMake;
    bool refused;  // the claim was refused: the stored run stays as it was
};

TEST(RunJournal, WhatAnEarlierRunMakesOfTheNextOne) {
    const std::string resumed = kBrownEntry + "& <5500 2>\r\n" + kSummary;
    const std::string untouched = "old log\r\n";
    // Jones and Smith are stored already: applied again, both adds are names in use.
    const std::string again = "& <5338 1|Jones|<5348>>\r\n" + kAddJones + "\r\n" + kBrownEntry +
                              "& <5338 3|Smith|<5348>>\r\n" + kAddSmith + "\r\n" +
                              "& <5332 3|3>\r\n& <5344>\r\n";
    const std::string restarted = "& <5338 1|Jones|<5348>>\r\n" + kAddJones + "\r\n" + kBrownEntry +
                                  "& <5332 3|2>\r\n& <5344>\r\n";
    const std::string applied = "<5501 " + kFinishedText + ">";
    const std::string skipped = "<5502 " + kFinishedText + ">";
    const JournalCase cases[] = {
        {"finished, applied again by hand", Stored::Finished, JournalUse::Resume,
         "status " + applied, "& " + applied + "\r\n" + again, 0, true, false},
        {"this very file finished, skipped in automatic mode", Stored::FinishedThisFile,
         JournalUse::SkipApplied, "status " + skipped, untouched, 0, false, false},
        {"this very file finished, not backed up: backed up, not applied", Stored::FinishedNoBackup,
         JournalUse::SkipApplied, "status " + skipped, untouched, 0, true, false},
        {"the same content delivered again: applied again in automatic mode", Stored::Finished,
         JournalUse::SkipApplied, "status " + applied, "& " + applied + "\r\n" + again, 0, true,
         false},
        {"this very file finished, applied again by hand", Stored::FinishedNoBackup,
         JournalUse::Resume, "status " + applied, "& " + applied + "\r\n" + again, 0, true, false},
        {"finished, restarted: still said", Stored::Finished, JournalUse::Restart,
         "status " + applied, "& " + applied + "\r\n" + again, 0, true, false},
        {"dead claim, resumed", Stored::DeadClaim, JournalUse::Resume, "status <5500 2>", resumed,
         1, true, false},
        {"dead claim, resumed in automatic mode", Stored::DeadClaim, JournalUse::SkipApplied,
         "status <5500 2>", resumed, 1, true, false},
        {"dead claim, restarted", Stored::DeadClaim, JournalUse::Restart, "", restarted, 1, true,
         false},
        {"claim of a reused process id on the file held", Stored::OwnFileClaim, JournalUse::Resume,
         "status <5500 2>", resumed, 1, true, false},
        {"stale claim of another host", Stored::OtherHostStale, JournalUse::Resume,
         "status <5500 2>", resumed, 1, true, false},
        {"live claim of this host", Stored::LiveClaim, JournalUse::Resume, "failure 5503",
         untouched, 0, false, true},
        {"live claim, restart refused too", Stored::LiveClaim, JournalUse::Restart, "failure 5503",
         untouched, 0, false, true},
        {"fresh claim of another host", Stored::OtherHostFresh, JournalUse::SkipApplied,
         "failure 5503", untouched, 0, false, true},
    };
    for (const JournalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.run->journal = c.use;
        s.dir.write("NewData.LOG", untouched);
        DbRun claim = s.storedRun();
        const auto otherHost = [&claim] {
            std::snprintf(claim.host, sizeof claim.host, "%s", "elsewhere.example");
        };
        switch (c.stored) {
            case Stored::FinishedThisFile:
            case Stored::FinishedNoBackup:
                s.readThisFile(claim);
                claim.backedUpAt = c.stored == Stored::FinishedThisFile ? kFinishedAt + 1 : 0;
                [[fallthrough]];
            case Stored::Finished:
                s.db.putPerson({.name = "Jones", .pcode = "P002"});
                s.db.putPerson({.name = "Smith", .pcode = "P003"});
                claim.lastLine = 3;
                claim.lineCount = 3;
                claim.errorCount = 1;
                claim.finishedAt = kFinishedAt;
                s.db.putRun(claim);
                break;
            case Stored::DeadClaim:
                claim.pid = DeadProcess();
                s.killedAfterLine2(claim);
                break;
            case Stored::OwnFileClaim:
                claim.pid = static_cast<std::int32_t>(getppid());
                s.killedAfterLine2(claim);
                break;
            case Stored::OtherHostStale:
                otherHost();
                claim.pid = static_cast<std::int32_t>(getppid());
                claim.updatedAt = Process_UtcNow() - 301;
                s.killedAfterLine2(claim);
                break;
            case Stored::LiveClaim:
                claim.pid = static_cast<std::int32_t>(getppid());
                std::snprintf(claim.name, sizeof claim.name, "%s", "/elsewhere/NewData.ZAL");
                s.db.putRun(claim);
                break;
            case Stored::OtherHostFresh:
                otherHost();
                claim.pid = 1;
                s.db.putRun(claim);
                break;
        }
        const DbRun before = s.db.runs().front();
        s.runTransfer();

        EXPECT_EQ(s.log(), c.log);
        EXPECT_EQ(s.db.calls("dbCommitLine"), c.appliedLines);
        EXPECT_EQ(Transfer_HasBackupToMake(*s.run), c.backupToMake);
        if (!c.status.empty()) {
            EXPECT_TRUE(s.shows(c.status)) << c.status;
        }
        if (c.refused) {
            ASSERT_EQ(s.db.runs().size(), 1u);
            EXPECT_EQ(s.db.runs()[0].pid, before.pid) << "the other run keeps its claim";
            EXPECT_EQ(s.db.runs()[0].updatedAt, before.updatedAt);
            EXPECT_EQ(s.db.runs()[0].lastLine, before.lastLine);
        } else if (s.run->skipped) {
            EXPECT_EQ(s.db.calls("dbBeginLine"), 0);
            EXPECT_EQ(s.db.calls("dbRunClaim"), 0) << "nothing is written to the journal";
            EXPECT_EQ(s.db.runs().size(), 1u);
        } else {
            // The run that applied the file is finished, holds no claim, and counts the file.
            const DbRun& last = s.db.runs().back();
            EXPECT_NE(last.finishedAt, 0);
            EXPECT_EQ(last.pid, 0);
            EXPECT_EQ(last.lineCount, 3u);
            EXPECT_EQ(s.run->lineCount, 3u);
        }
        EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *s.run, s.database), msg::Success);
        EXPECT_EQ(SharedFile_Exists(s.inputPath.c_str()), !c.backupToMake);
        if (c.backupToMake) {
            // The journal says so, and the next look does not ask for the backup again.
            const auto& runs = s.db.runs();
            const auto backedUp = std::find_if(runs.begin(), runs.end(), [&](const DbRun& run) {
                return run.id == s.run->journalRunId;
            });
            ASSERT_NE(backedUp, runs.end());
            EXPECT_NE(backedUp->backedUpAt, 0);
        }
    }
}

// A write that fails stops the run at its line: the line is not done, nothing after it is
// applied, the file stays where it is, and the next run resumes there with every entry once.
struct StopCase {
    const char* name;
    std::uint64_t logRoom;       // the log's room on a full disk; 0: no limit
    const char* failingCall;     // a journal call that fails once; null: none
    std::uint32_t lastLineDone;  // the journal's last line done after the stopped run
    MessageId failure;
    std::string resumedLog;  // the log after the next run
    bool failSyncs = false;  // the log's sync fails (EIO)
};

TEST(RunJournal, AFailedLogOrJournalWriteStopsTheRunAtThatLine) {
    const StopCase cases[] = {
        {"log full in the middle of line 2's entry", 10, nullptr, 1, msg::LogWriteFailed,
         "& <5500 1>\r\n" + kBrownEntry + kSummary},
        {"log full at the summary", kBrownEntry.size() + 5, nullptr, 3, msg::LogWriteFailed,
         kBrownEntry + "& <5500 3>\r\n" + kSummary},
        {"journal of line 1 refused", 0, "dbRunProgress", 0, msg::JournalFailed,
         kBrownEntry + kSummary},
        // The entry must be on the disk before the journal counts it.
        {"log's sync fails at line 2's entry", 0, nullptr, 1, msg::LogWriteFailed,
         "& <5500 1>\r\n" + kBrownEntry + kSummary, true},
        {"journal refuses line 2's rejection", 0, "dbRunReject", 1, msg::JournalFailed,
         "& <5500 1>\r\n" + kBrownEntry + kSummary},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.files.setRoom(c.logRoom);
        s.files.failSyncs(c.failSyncs);
        if (c.failingCall != nullptr) {
            s.db.failNext(c.failingCall, dbcode::Changed);
        }
        s.runTransfer();
        EXPECT_TRUE(s.run->stopped);
        const std::string failure = "failure " + std::to_string(c.failure);
        const std::string reason = c.failSyncs ? "Input/output error" : "No space left on device";
        EXPECT_TRUE(s.shows(failure) || s.shows(failure + " <" + std::to_string(c.failure) +
                                                "> <5468 " + s.logPath + "|" + reason + ">"))
            << "the failure names the log and the system's reason";
        EXPECT_EQ(s.run->stoppedAfter, c.lastLineDone) << "where the run stopped is said";
        EXPECT_FALSE(s.shows("note <5345>")) << "not that every line was applied";
        EXPECT_TRUE(s.shows("note <5561 " + std::to_string(c.lastLineDone) + ">"));
        ASSERT_EQ(s.db.runs().size(), 1u);
        EXPECT_EQ(s.db.runs()[0].lastLine, c.lastLineDone);
        EXPECT_EQ(s.db.runs()[0].finishedAt, 0);
        EXPECT_EQ(s.db.person("Jones") != nullptr, c.lastLineDone >= 1);
        EXPECT_EQ(s.db.person("Smith") != nullptr, c.lastLineDone == 3) << "nothing after it";
        EXPECT_FALSE(Transfer_HasBackupToMake(*s.run));
        EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *s.run, s.database), msg::Success);
        EXPECT_TRUE(SharedFile_Exists(s.inputPath.c_str())) << "no backup";
        EXPECT_FALSE(SharedFile_Exists(s.dir.file("NewData.BAK").c_str()));

        s.files.setRoom(0);
        s.files.failSyncs(false);
        s.sink.clear();
        s.runTransfer();
        EXPECT_FALSE(s.run->stopped);
        EXPECT_EQ(s.run->lineCount, 3u);
        EXPECT_EQ(s.run->errorCount, 1u);
        std::uint32_t byMessage = 0;
        for (const auto& [message, count] : s.run->rejectedBy) {
            byMessage += count;
        }
        EXPECT_EQ(byMessage, 1u) << "the rejected lines of the whole file, by message";
        EXPECT_NE(s.db.person("Jones"), nullptr);
        EXPECT_NE(s.db.person("Smith"), nullptr);
        EXPECT_EQ(s.log(), c.resumedLog);
        EXPECT_EQ(s.db.calls("dbCommitLine"), 2) << "each applied line once";
        EXPECT_EQ(Transfer_FlushAndRenameInput(HeldInput{}, *s.run, s.database), msg::Success);
        EXPECT_TRUE(SharedFile_Exists(s.dir.file("NewData.BAK").c_str()));
    }
}

// A log that is gone or cut short after a run stopped is rebuilt by the resume from the file and
// the journal's rejected lines; a journal that lacks the rejected lines it counts rebuilds none.
TEST(RunJournal, AResumeRebuildsALostOrShortLogFromTheJournal) {
    enum class Loss { Removed, CutShort };
    const struct {
        const char* name;
        Loss loss;
        bool journalHoldsRejects;
        bool rebuilt;
    } cases[] = {
        {"log removed", Loss::Removed, true, true},
        {"log cut to 10 bytes", Loss::CutShort, true, true},
        {"journal without its rejected lines", Loss::Removed, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        if (c.journalHoldsRejects) {
            // Stopped at the summary: every line done, Brown's entry in the log and the journal.
            s.files.setRoom(kBrownEntry.size() + 5);
            s.runTransfer();
            ASSERT_TRUE(s.run->stopped);
            ASSERT_EQ(s.db.runs().size(), 1u);
            ASSERT_EQ(s.db.runs()[0].lastLine, 3u);
        } else {
            // Killed after line 2 with a journal that counts Brown but does not hold the line.
            DbRun claim = s.storedRun();
            claim.pid = DeadProcess();
            s.killedAfterLine2(claim);
        }
        if (c.loss == Loss::Removed) {
            std::filesystem::remove(s.logPath);
        } else {
            std::filesystem::resize_file(s.logPath, 10);
        }
        s.files.setRoom(0);
        s.sink.clear();
        s.runTransfer();
        EXPECT_EQ(s.run->logRebuilt, c.rebuilt);
        EXPECT_EQ(s.db.calls("dbCommitLine"), c.rebuilt ? 2 : 0) << "nothing applied twice";
        if (c.rebuilt) {
            EXPECT_FALSE(s.run->stopped);
            EXPECT_EQ(s.log(), kBrownEntry + "& <5560 3>\r\n& <5500 3>\r\n" + kSummary);
            EXPECT_TRUE(s.shows("status <5560 3>")) << "the rebuild is said";
            EXPECT_NE(s.db.runs()[0].finishedAt, 0);
        } else {
            EXPECT_EQ(s.run->lastResult, msg::LogOpenFailed) << "a partial log is never written";
            EXPECT_EQ(s.db.runs()[0].finishedAt, 0);
        }
    }
}

}  // namespace
