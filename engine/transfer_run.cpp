#include "engine/transfer_run.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_info.h"

#include "database/code_mapping.h"
#include "database/database_tables.h"
#include "database/line_transaction.h"
#include "database/record_dispatch.h"
#include "engine/input_backup.h"
#include "engine/log_archive.h"
#include "engine/log_rebuild.h"
#include "platform/archive_folder.h"
#include "platform/directory_list.h"
#include "text/message_text.h"
#include "transfer/input_reader.h"
#include "transfer/input_spool.h"
#include "transfer/record_parser.h"
#include "transfer/record_validation.h"
#include "transfer/transfer_log.h"

namespace {

constexpr int kPassesPerLine = 100;
constexpr int kPassesPerDrainedLine = 1;

// The bits of a log whose transfer file's bits cannot be read.
constexpr unsigned kLogModeWithoutInput = 0600;

// How long a claim of another host stays live without a line done: its run refreshes the claim
// with every line, so a claim this old belongs to a run that has died.
constexpr std::int64_t kClaimFreshSeconds = 300;

// The UTF-8 byte-order mark that a new log may begin with.
constexpr std::uint64_t kByteOrderMarkSize = 3;

constexpr const char* kJournalContext = "ZAL:Transfer_Run";

// How many lines a run reads ahead of the line in hand once it has seen a password, so that the
// passwords of the lines ahead are hashed meanwhile.
constexpr std::size_t kLinesAhead = 64;
static_assert(kLinesAhead <= kDbHashAheadRoom, "the library keeps every hint of the lines ahead");

// Whether the record sets a password: one that is given and not the unchanged marker.
bool HasPassword(const TransferRecord& record) {
    return record.password[0] != '\0' && std::strcmp(record.password, "&") != 0;
}

constexpr CodeMap kGroupCodes = {{{dbcode::Busy, msg::CommitBusy}}, msg::CommitFailed};
// The journal's calls and the dry run's start: every failure is reported; a database that stays
// locked says so.
constexpr CodeMap kJournalCodes = {{{dbcode::Busy, msg::CommitBusy, true}}, msg::JournalFailed};
constexpr CodeMap kDryRunCodes = {{{dbcode::Busy, msg::CommitBusy, true}}, msg::CommitFailed};
// A journal write within a run: any failure stops the run.
constexpr CodeMap kJournalWriteCodes = {{}, msg::JournalFailed};

// True while another run holds the claim: a live process of this host, or a claim of another
// host refreshed lately. A run keeps its transfer file open with exclusive sharing from before
// its claim until after it drops the claim, so a claim of this host on the very file that this
// run now holds open is a dead run's, whichever process has its id by now.
bool ClaimLive(const DbRun& seen, const char* host, std::int64_t now, bool holdingItsFile) {
    if (seen.pid == 0) {
        return false;
    }
    if (std::strcmp(seen.host, host) == 0) {
        return !holdingItsFile && seen.pid != Process_Id() && Process_IsAlive(seen.pid);
    }
    return now - seen.updatedAt < kClaimFreshSeconds;
}

// True when another exclusive open holds the transfer file, as a run does from its start to its
// end: the log beside the file is that run's, and is not this run's to write.
bool HeldByAnotherRun(const char* inputPath) {
    return Input_Availability(inputPath).check.lockHeld;
}

// The folder of the transfer file, where its spool goes.
std::string FolderOf(const char* inputPath) {
    char full[kPathRoom];
    SharedFile_FullPath(inputPath, full, sizeof full);
    const char* slash = std::strrchr(full, '/');
    if (slash == nullptr) {
        return ".";
    }
    return slash == full ? std::string("/")
                         : std::string(full, static_cast<std::size_t>(slash - full));
}

std::int64_t Nanoseconds(std::int64_t seconds, std::int64_t nanoseconds) {
    return seconds * 1000000000 + nanoseconds;
}

// The journal's fields of the file that a run reads.
void StoreIdentity(const FileIdentity& file, DbRun& run) {
    run.fileDevice = file.device;
    run.fileInode = file.inode;
    run.fileMtimeNs = Nanoseconds(file.modifiedSeconds, file.modifiedNanoseconds);
    run.fileCtimeNs = Nanoseconds(file.changedSeconds, file.changedNanoseconds);
}

// The file that the journal's run `seen` read, as fstat gave it then.
FileIdentity IdentityOf(const DbRun& seen) {
    constexpr std::int64_t kNanosPerSecond = 1000000000;
    FileIdentity file;
    file.device = seen.fileDevice;
    file.inode = seen.fileInode;
    file.size = seen.size;
    file.modifiedSeconds = seen.fileMtimeNs / kNanosPerSecond;
    file.modifiedNanoseconds = seen.fileMtimeNs % kNanosPerSecond;
    file.changedSeconds = seen.fileCtimeNs / kNanosPerSecond;
    file.changedNanoseconds = seen.fileCtimeNs % kNanosPerSecond;
    return file;
}

// True when `file` is the very file that the finished run `done` read, not modified since: the
// same device and inode, size, modification time and change time.
bool SameFileUnchanged(const DbRun& done, const FileIdentity& file) {
    if (done.fileDevice == 0 && done.fileInode == 0) {
        return false;  // a run stored before the journal kept the file's identity
    }
    DbRun now;
    StoreIdentity(file, now);
    return done.fileDevice == now.fileDevice && done.fileInode == now.fileInode &&
           done.size == file.size && done.fileMtimeNs == now.fileMtimeNs &&
           done.fileCtimeNs == now.fileCtimeNs;
}

class RunSteps {
  public:
    RunSteps(TransferRun& run, Database& database, TransferSink& sink, const TextProvider& texts)
        : run_(run), database_(database), sink_(sink), texts_(texts) {}

    HeldInput perform() {
        if (start()) {
            lineLoop();
        }
        if (Transfer_End(run_) == RunEnd::Skipped) {
            if (!run_.backupDue) {
                release();
                return {};
            }
            inputHeld_ = false;
            return HeldInput(std::move(readerOwned_), run_.inputPath);
        }
        // After a log or journal failure nothing more is written, and the run stays unfinished,
        // to be resumed at the line where it stopped. The log beside a file that another run
        // holds is that run's.
        const bool logOwned = !run_.stopped && !othersLog_;
        // After the last line the summary and the end note complete the log; a failure to
        // write them stops the run as a line's entry does, so that the next run writes them.
        const bool completing = logOwned && Transfer_End(run_) == RunEnd::Finished;
        char text[kTextRoom];
        if (logOwned && run_.abortRequested) {
            abortDrain();
        } else if (completing) {
            Text_FormatMessage(texts_, msg::SummaryComplete, text, sizeof text, run_.lineCount,
                               run_.errorCount);
            endNote(text);
        } else if (logOwned) {
            note(msg::SummaryComplete, run_.lineCount, run_.errorCount);
        }
        endDryRun();
        // Where the previous log went comes before the end text, which is the last thing said.
        showArchivedLog();
        Text_Load(texts_, msg::RunFinished, text);
        sink_.showStatus(text);
        if (completing && !run_.stopped) {
            endNote(text);
        } else if (logOwned && !run_.stopped) {
            (void)Log_AppendNote(log_, text, notes_);
        }
        endJournal();
        database_.library.dbHistoryContext(0, 0);  // later changes are not this run's
        removeSpool();
        if (!run_.started || run_.stopped) {
            release();
        }
        if (run_.started && (run_.stopped || run_.readFailed)) {
            showStopped();
        } else if (run_.lineCount != run_.errorCount) {
            Text_Load(texts_, msg::NoteLinesApplied, text);
            sink_.showNote(text);
        }
        if (!inputHeld_) {
            return {};
        }
        inputHeld_ = false;
        return HeldInput(std::move(readerOwned_), run_.inputPath);
    }

  private:
    bool failStart(MessageId id) {
        run_.lastResult = id;
        keepFailure(id);
        Transfer_ReportFailure(sink_, texts_, log_, run_.inputPath, id);
        return false;
    }

    // The failure that ends the run or its start, for the host: the log's failures name the
    // log and the system's reason, every other one the transfer file.
    void keepFailure(MessageId id) {
        RunFailure& failure = run_.failure;
        failure.id = id;
        const bool logFailure = id == msg::LogCreateFailed || id == msg::LogOpenFailed ||
                                id == msg::LogWriteFailed || id == msg::LogCloseFailed;
        if (logFailure && log_.path != nullptr) {
            failure.path = log_.path;
            failure.reason =
                log_.failure == FolderOpenFailure::System ? System_ErrorText(log_.error) : "";
        } else {
            failure.path = run_.inputPath;
            failure.reason.clear();
        }
    }

    // A run that stopped says after which line, and that nothing after it was applied: the
    // journal's last line done, or without the journal the lines done one by one before the
    // line in hand.
    void showStopped() {
        if (journalKept_) {
            run_.stoppedAfter = journal_.lastLine;
        } else {
            run_.stoppedAfter =
                run_.stopped && run_.lineCount > 0 ? run_.lineCount - 1 : run_.lineCount;
        }
        char text[kTextRoom];
        Text_FormatMessage(texts_, msg::RunStoppedAfter, text, sizeof text, run_.stoppedAfter);
        sink_.showNote(text);
    }

    // A file that nobody else holds is taken. One of which it cannot be told is taken only as
    // the host saw it stay unchanged for an interval; a file that changed since is left.
    MessageId checkInput() const {
        const InputAvailability found = Input_Availability(run_.inputPath);
        if (found.state == InputState::Free) {
            return msg::Success;
        }
        if (found.state == InputState::Unverified && run_.quietStamp.known() &&
            found.check.stamp == run_.quietStamp) {
            return msg::Success;
        }
        return msg::InputNotAvailable;
    }

    bool start() {
        static_cast<RunResults&>(run_) = RunResults{};
        sink_.showCounts(0, 0);
        notes_ = run_.config.encoding;

        // A run writes its log beside its transfer file, a check where the host says. A file
        // that cannot have a log of its own gets none.
        char ownLog[kPathRoom];
        const bool derived = Log_MakePath(run_.inputPath, ownLog);
        const bool feedsItsLog = derived && std::strcmp(ownLog, run_.inputPath) == 0;
        if (!run_.dryRun) {
            std::memcpy(run_.logPath, ownLog, sizeof ownLog);
            if (feedsItsLog) {
                run_.logPath[0] = '\0';
            }
        }
        if (!derived || (run_.dryRun && run_.logPath[0] == '\0')) {
            return failStart(msg::InputNotAvailable);
        }
        // A log fed back as it is would be emptied for its own log before a line of it is read.
        // A check says so too, as the run that it stands for would.
        if (feedsItsLog) {
            run_.lastResult = msg::InputIsLog;
            const std::string text =
                Text_FormatString(Text_Get(texts_, msg::InputIsLog), run_.inputPath);
            sink_.reportFailureText(msg::InputIsLog, text.c_str());
            return false;
        }
        // An automatic run starts only for a file that its poll found; when that file is gone
        // or taken by now, another run has it, and the log beside it is that run's.
        const bool polled = run_.journal == JournalUse::SkipApplied;
        if (MessageId result = checkInput(); result != msg::Success) {
            othersLog_ = polled || HeldByAnotherRun(run_.inputPath);
            return failStart(result);
        }
        if (MessageId result = reader_.open(run_.inputPath, run_.config.encoding);
            result != msg::Success) {
            othersLog_ = polled || HeldByAnotherRun(run_.inputPath);
            return failStart(result);
        }
        run_.inputOpened = true;
        inputHeld_ = true;
        // How the file looked before a byte of it was read: the backup moves only this file.
        if (!reader_.identify(run_.inputStamp)) {
            run_.inputStamp = FileIdentity{};
        }
        run_.inputEncoding = reader_.encoding();
        // The log is the same kind of text as the file it copies lines from.
        notes_ = reader_.encoding();
        if (run_.dryRun) {
            return startDryRun();
        }
        if (!claim()) {
            return false;
        }
        if (run_.resumedAfter != 0 && !logElsewhere_) {
            if (!loadRejects()) {
                return false;
            }
            // The entries written after the last line done belong to lines that are done again.
            if (MessageId result = Log_Truncate(log_, journal_.logSize); result != msg::Success) {
                // A journal that does not hold every rejected line it counts (kept by an
                // older version) cannot rebuild the log whole: the log is not rebuilt in part.
                if (!LogRebuild_Needed(log_, result) || rejects_.size() != journal_.errorCount) {
                    return failStart(result);
                }
                // The log lacks entries of lines done: it is written anew from the file and the
                // journal while the done lines are read past.
                rebuild_.emplace(rejects_, texts_, notes_);
                if (!createLog(reader_.fileMode(kLogModeWithoutInput))) {
                    return false;
                }
                run_.logRebuilt = true;
            } else {
                logEnd_ = journal_.logSize;
            }
        } else {
            const unsigned mode = reader_.fileMode(kLogModeWithoutInput);
            // A log that would be emptied is archived first; when that fails, nothing is
            // applied. A run resumed at the same place goes on in its own log instead.
            if (MessageId result = Archive_OldLog(run_, sink_, texts_, mode);
                result != msg::Success) {
                run_.lastResult = result;
                return false;
            }
            if (!createLog(mode)) {
                return false;
            }
        }
        run_.lastResult = msg::Success;
        run_.started = true;
        char text[kTextRoom];
        if (rebuild_) {
            // The entries first, as the runs before wrote them, then the notes of this run;
            // the journal then counts the rebuilt log, so that a later resume cuts it right.
            if (!skipDoneLines()) {
                return false;
            }
            Text_FormatMessage(texts_, msg::LogRebuilt, text, sizeof text, run_.resumedAfter);
            if (!journalNote(text)) {
                return false;
            }
            Text_FormatMessage(texts_, msg::RunResumed, text, sizeof text, run_.resumedAfter);
            return journalNote(text) && countRebuiltLog();
        }
        if (run_.resumedAfter != 0) {
            Text_FormatMessage(texts_, msg::RunResumed, text, sizeof text, run_.resumedAfter);
            if (!journalNote(text) || !moveHere()) {
                return false;
            }
        } else if (run_.appliedBefore != 0) {
            char when[kUtcTextRoom];
            Process_FormatUtc(run_.appliedBefore, when, sizeof when);
            Text_FormatMessage(texts_, msg::RunAppliedBefore, text, sizeof text, when);
            if (!journalNote(text)) {
                return false;
            }
        }
        return skipDoneLines();
    }

    // A new, empty log (with the byte-order mark when the file has one); false after the
    // failure is shown.
    bool createLog(unsigned mode) {
        if (MessageId result = Log_Create(log_, mode, reader_.hasByteOrderMark());
            result != msg::Success) {
            return failStart(result);
        }
        logEnd_ = reader_.hasByteOrderMark() ? kByteOrderMarkSize : 0;
        return true;
    }

    // The start of a check: the library's dry run, then a new log where the host wants it.
    bool startDryRun() {
        CvsdbLibrary& library = database_.library;
        if (const MessageId begun = Database_MapCode(library, library.dbBeginDryRun(), kDryRunCodes,
                                                     kJournalContext, "dbBeginDryRun");
            begun != msg::Success) {
            return failStart(begun);
        }
        dryRunOpen_ = true;
        if (reader_.digest(run_.sha256, run_.size) != msg::Success) {
            run_.sha256[0] = '\0';  // its reading stops at the same failure
            run_.size = 0;
        }
        const unsigned mode = reader_.fileMode(kLogModeWithoutInput);
        if (!createLog(mode)) {
            return false;
        }
        run_.lastResult = msg::Success;
        run_.started = true;
        return true;
    }

    // Undoes everything that a check did in the database.
    void endDryRun() {
        if (dryRunOpen_) {
            dryRunOpen_ = false;
            (void)database_.library.dbEndDryRun();  // gives 0 by its contract
        }
    }

    // Shows a note of the journal and writes it into the log.
    bool journalNote(const char* text) {
        sink_.showJournalNote(text);
        if (MessageId result = Log_AppendNote(log_, text, notes_, &logEnd_);
            result != msg::Success) {
            stop(result);
            return false;
        }
        return true;
    }

    // A resumed run reads past the lines done and takes over the counts they gave; a log
    // being rebuilt gets the entries of the rejected ones meanwhile.
    bool skipDoneLines() {
        bool last = false;
        while (run_.lineCount < run_.resumedAfter && readLine(last)) {
            ++run_.lineCount;
            if (rebuild_) {
                if (const MessageId written = rebuild_->lineRead(log_, run_.lineCount, current_,
                                                                 run_.lineBuffer, logEnd_);
                    written != msg::Success) {
                    stop(written);
                    return false;
                }
            }
            if (last) {
                break;
            }
        }
        if (run_.readFailed) {
            return false;
        }
        if (run_.resumedAfter == 0) {
            return true;
        }
        run_.lineCount = run_.resumedAfter;
        run_.errorCount = journal_.errorCount;
        sink_.showCounts(run_.lineCount, run_.errorCount);
        return true;
    }

    // The rejected lines of the runs before, from the journal: their count by message, and
    // their numbers and messages for a log to be rebuilt.
    bool loadRejects() {
        rejects_.clear();
        const DbCode read =
            database_.library.dbRunRejects(journal_.id, 0, [this](const DbReject& reject) {
                if (reject.line <= run_.resumedAfter) {
                    rejects_.push_back(reject);
                    ++run_.rejectedBy[reject.message];
                }
                return true;
            });
        if (const MessageId result = Database_MapCode(database_.library, read, kJournalCodes,
                                                      kJournalContext, "dbRunRejects");
            result != msg::Success) {
            return failStart(result);
        }
        return true;
    }

    // The journal's entry of the last line done, with the size of the log just rebuilt.
    bool countRebuiltLog() {
        if (const MessageId synced = Log_Sync(log_); synced != msg::Success) {
            stop(synced);
            return false;
        }
        DbRun done = journal_;
        done.logSize = logEnd_;
        done.updatedAt = Process_UtcNow();
        if (const MessageId written =
                Database_MapCode(database_.library, database_.library.dbRunProgress(done),
                                 kJournalWriteCodes, kJournalContext, "dbRunProgress");
            written != msg::Success) {
            stop(written);
            return false;
        }
        journal_ = done;
        committedJournal_ = done;
        return true;
    }

    // A run resumed at another place than the run before it names this file and its new log in
    // the journal, before its first line.
    bool moveHere() {
        if (!logElsewhere_) {
            return true;
        }
        DbRun here = journal_;
        std::snprintf(here.name, sizeof here.name, "%s", fullName_);
        here.logSize = logEnd_;
        here.updatedAt = Process_UtcNow();
        if (const MessageId moved =
                Database_MapCode(database_.library, database_.library.dbRunClaim(&here, &journal_),
                                 kJournalWriteCodes, kJournalContext, "dbRunClaim");
            moved != msg::Success) {
            stop(moved);
            return false;
        }
        journal_ = here;
        logElsewhere_ = false;
        return true;
    }

    // A note that completes the log of a run whose lines are all done.
    void endNote(const char* text) {
        if (MessageId result = Log_AppendNote(log_, text, notes_); result != msg::Success) {
            stop(result);
        }
    }

    // Finds the file's content in the journal and claims it: resumes an unfinished run whose
    // claim has died, refuses one that another run holds, and notes or skips a finished one.
    bool claim() {
        DbRun& mine = journal_;
        mine = DbRun{};
        if (run_.journal == JournalUse::SkipApplied && skipReadFile()) {
            return false;
        }
        switch (spoolInput(mine)) {
            case SpoolStep::Spooled:
                break;
            case SpoolStep::Refused:
                return false;
            case SpoolStep::Unreadable:
                // A file that cannot be read whole runs without the journal; its reading stops
                // at the same failure and leaves the file in place.
                return true;
        }
        std::memcpy(run_.sha256, mine.sha256, sizeof run_.sha256);
        run_.size = mine.size;
        StoreIdentity(run_.inputStamp, mine);
        SharedFile_FullPath(run_.inputPath, mine.name, sizeof mine.name);
        std::snprintf(fullName_, sizeof fullName_, "%s", mine.name);
        Process_HostName(mine.host, sizeof mine.host);
        mine.pid = Process_Id();
        mine.startedAt = Process_UtcNow();
        mine.updatedAt = mine.startedAt;

        CvsdbLibrary& library = database_.library;
        DbRun seen;
        const DbCode found = library.dbRunFind(mine.sha256, mine.size, &seen);
        if (found != dbcode::NotFound) {
            if (const MessageId result =
                    Database_MapCode(library, found, kJournalCodes, kJournalContext, "dbRunFind");
                result != msg::Success) {
                return failStart(result);
            }
        }
        const DbRun* takeOver = nullptr;
        if (found == dbcode::Ok && seen.finishedAt == 0) {
            if (ClaimLive(seen, mine.host, mine.updatedAt, reader_.isFileAt(seen.name))) {
                othersLog_ = true;
                return failStart(msg::RunClaimed);
            }
            takeOver = &seen;
            if (run_.journal != JournalUse::Restart && seen.lastLine != 0) {
                mine.lastLine = seen.lastLine;
                mine.lineCount = seen.lineCount;
                mine.errorCount = seen.errorCount;
                mine.logSize = seen.logSize;
                mine.startedAt = seen.startedAt;
                run_.resumedAfter = seen.lastLine;
                // The entries of the lines done are in the log beside the file that the run
                // before had. At another place that log stays as it is, and this run keeps a log
                // of its own; the journal names the other place until that log is made.
                logElsewhere_ =
                    std::strcmp(seen.name, mine.name) != 0 && !reader_.isFileAt(seen.name);
                if (logElsewhere_) {
                    std::snprintf(mine.name, sizeof mine.name, "%s", seen.name);
                }
            }
        } else if (found == dbcode::Ok) {
            // The same content, delivered again (the very file read before was skipped above):
            // applied again, saying when it was before.
            run_.appliedBefore = seen.finishedAt;
        }
        const DbCode claimed = library.dbRunClaim(&mine, takeOver);
        if (claimed == dbcode::InUse || claimed == dbcode::Changed) {
            othersLog_ = true;
            return failStart(msg::RunClaimed);
        }
        if (const MessageId result =
                Database_MapCode(library, claimed, kJournalCodes, kJournalContext, "dbRunClaim");
            result != msg::Success) {
            return failStart(result);
        }
        claimed_ = true;
        journalKept_ = true;
        committedJournal_ = mine;
        run_.journalRunId = mine.id;
        return true;
    }

    enum class SpoolStep { Spooled, Refused, Unreadable };

    // Copies the claimed file into its spool, hashing it on the way, and reads its lines from
    // the copy from now on: every line comes from the content that the journal names, whatever
    // happens to the file at the name meanwhile.
    SpoolStep spoolInput(DbRun& mine) {
        spoolFolder_ = FolderOf(run_.inputPath);
        if (run_.journal != JournalUse::Restart && adoptLeftSpool(mine)) {
            return SpoolStep::Spooled;
        }
        InputSpool copied =
            InputSpool_Copy(reader_.descriptor(), spoolFolder_, run_.config.encoding, nullptr);
        switch (copied.spool.outcome) {
            case SpoolOutcome::Copied:
                break;
            case SpoolOutcome::ChangedDuringCopy: {
                const std::string text =
                    Text_FormatString(Text_Get(texts_, msg::InputChangedWhileRead), run_.inputPath);
                run_.lastResult = msg::InputChangedWhileRead;
                sink_.reportFailureText(msg::InputChangedWhileRead, text.c_str());
                return SpoolStep::Refused;
            }
            case SpoolOutcome::WriteFailed:
                // A file that cannot be read whole fails its reading as it always did; one that
                // can is not applied without its copy.
                if (reader_.digest(mine.sha256, mine.size) != msg::Success) {
                    mine.sha256[0] = '\0';
                    mine.size = 0;
                    return SpoolStep::Unreadable;
                }
                return spoolRefused(copied.spool.error);
            default:
                return SpoolStep::Unreadable;
        }
        if (spoolLines_.adopt(SharedFile_DuplicateAtStart(copied.spool.spool.fd()),
                              run_.config.encoding) != msg::Success) {
            const int error = errno;
            int ignored = 0;
            (void)Spool_Remove(spoolFolder_, copied.spool.sha256, ignored);
            return spoolRefused(error);
        }
        std::memcpy(mine.sha256, copied.spool.sha256, sizeof mine.sha256);
        mine.size = copied.spool.size;
        spooled_ = true;
        sink_.showLineTotal(copied.lines);
        if (run_.observer != nullptr) {
            run_.observer->lineTotal(copied.lines);
        }
        return SpoolStep::Spooled;
    }

    // A run of this very file that was cut off (unfinished in the journal, its copy left beside
    // the file) goes on with the content that it had copied when the file has been written to
    // since: a resume never mixes two versions. The file as it stands now is not backed up as
    // applied (the backup looks for the file as that run read it), and the next run takes it as
    // a delivery of its own.
    bool adoptLeftSpool(DbRun& mine) {
        static constexpr std::string_view kPrefix = ".zal-spool-";
        constexpr std::size_t kDigits = kDbDigestRoom - 1;
        DbRun now;
        StoreIdentity(run_.inputStamp, now);
        for (const std::string& name : Directory_ListReadWriteFiles(spoolFolder_)) {
            if (name.size() != kPrefix.size() + kDigits ||
                name.compare(0, kPrefix.size(), kPrefix) != 0) {
                continue;
            }
            const std::string sha = name.substr(kPrefix.size());
            FileIdentity left;
            DbRun seen;
            if (!File_Identify(spoolFolder_ + "/" + name, left) ||
                database_.library.dbRunFind(sha.c_str(), left.size, &seen) != dbcode::Ok ||
                seen.finishedAt != 0 || seen.lastLine == 0 || seen.fileDevice != now.fileDevice ||
                seen.fileInode != now.fileInode) {
                continue;
            }
            if (seen.size == run_.inputStamp.size && seen.fileMtimeNs == now.fileMtimeNs &&
                seen.fileCtimeNs == now.fileCtimeNs) {
                return false;  // unchanged: copied again as any file is
            }
            InputSpool opened =
                InputSpool_Open(spoolFolder_, sha.c_str(), run_.config.encoding, nullptr);
            if (opened.spool.outcome != SpoolOutcome::Opened ||
                spoolLines_.adopt(SharedFile_DuplicateAtStart(opened.spool.spool.fd()),
                                  run_.config.encoding) != msg::Success) {
                continue;
            }
            std::memcpy(mine.sha256, opened.spool.sha256, sizeof mine.sha256);
            mine.size = opened.spool.size;
            run_.inputStamp = IdentityOf(seen);
            spooled_ = true;
            sink_.showLineTotal(opened.lines);
            if (run_.observer != nullptr) {
                run_.observer->lineTotal(opened.lines);
            }
            const std::string text =
                Text_FormatString(Text_Get(texts_, msg::ResumedFromCopy), run_.inputPath);
            sink_.showJournalNote(text.c_str());
            return true;
        }
        return false;
    }

    // A spool that cannot be written (a folder that is full or not writable) starts nothing:
    // reading the file itself instead would apply whatever stands in it meanwhile.
    SpoolStep spoolRefused(int error) {
        const std::string reason = System_ErrorText(error);
        const std::string text = Text_FormatString(Text_Get(texts_, msg::SpoolNotWritten),
                                                   run_.inputPath, reason.c_str());
        run_.lastResult = msg::SpoolNotWritten;
        run_.failure.id = msg::SpoolNotWritten;
        run_.failure.path = run_.inputPath;
        run_.failure.reason = reason;
        sink_.reportFailureText(msg::SpoolNotWritten, text.c_str());
        return SpoolStep::Refused;
    }

    // Removes the run's spool once the run is over.
    void removeSpool() {
        if (!spooled_) {
            return;
        }
        spooled_ = false;
        (void)spoolLines_.close();
        int ignored = 0;
        (void)Spool_Remove(spoolFolder_, journal_.sha256, ignored);  // a leftover only costs room
    }

    // The reader that the lines come from: the spool once the file is copied.
    InputReader& lines() { return spooled_ ? spoolLines_ : reader_; }

    // Automatic mode: the very file that a finished run read, not modified since, is not applied
    // again; when that run did not move it to its backup name (its backup failed, or it was
    // killed just before), the backup is still due. True when the file is skipped.
    bool skipReadFile() {
        const FileIdentity& file = run_.inputStamp;
        if (file.device == 0 && file.inode == 0) {
            return false;
        }
        CvsdbLibrary& library = database_.library;
        DbRun done;
        const DbCode found = library.dbRunFindFile(file.device, file.inode, &done);
        if (found == dbcode::NotFound) {
            return false;
        }
        if (const MessageId result =
                Database_MapCode(library, found, kJournalCodes, kJournalContext, "dbRunFindFile");
            result != msg::Success) {
            return !failStart(result);
        }
        if (!SameFileUnchanged(done, file)) {
            return false;
        }
        char when[kUtcTextRoom];
        Process_FormatUtc(done.finishedAt, when, sizeof when);
        char text[kTextRoom];
        Text_FormatMessage(texts_, msg::RunSkippedApplied, text, sizeof text, when);
        sink_.showStatus(text);
        run_.skipped = true;
        run_.appliedBefore = done.finishedAt;
        run_.backupDue = done.backedUpAt == 0;
        run_.journalRunId = done.id;
        return true;
    }

    // The journal entry of the line in hand, as it stands once the line is done.
    DbRun progress() const {
        DbRun done = journal_;
        done.lastLine = run_.lineCount;
        done.lineCount = run_.lineCount;
        done.errorCount = run_.errorCount;
        done.logSize = logEnd_;
        done.updatedAt = Process_UtcNow();
        return done;
    }

    void observe(RunPoint point) const {
        if (run_.observer != nullptr) {
            run_.observer->reached(point, run_.lineCount);
        }
    }

    // A log or journal write failed at the line in hand: the run stops there.
    void stop(MessageId id) {
        run_.lastResult = id;
        run_.stopped = true;
        keepFailure(id);
        Transfer_ReportFailure(sink_, texts_, log_, run_.inputPath, id);
    }

    // The end of the run in the journal: finished after a complete run, else left unfinished
    // to be resumed. The claim is dropped either way.
    void endJournal() {
        if (!claimed_) {
            return;
        }
        const bool complete = Transfer_End(run_) == RunEnd::Finished;
        if (complete) {
            observe(RunPoint::SummaryWritten);
        }
        // An unfinished run keeps the counts of its last line done, which a resumed run takes
        // over; the drained lines of an abort are counted again then.
        DbRun end = journal_;
        if (complete) {
            end.lineCount = run_.lineCount;
            end.errorCount = run_.errorCount;
        }
        end.updatedAt = Process_UtcNow();
        end.finishedAt = complete ? end.updatedAt : 0;
        claimed_ = false;
        if (const MessageId ended =
                Database_MapCode(database_.library, database_.library.dbRunEnd(end),
                                 kJournalWriteCodes, kJournalContext, "dbRunEnd");
            ended != msg::Success) {
            stop(ended);
            return;
        }
        pruneHistory();
    }

    // History older than HistoryKeep goes after the run, in a short transaction of its own. A
    // prune that fails leaves the history as it was; the next run prunes it.
    void pruneHistory() {
        const std::int64_t before = RunConfig_HistoryPruneBefore(run_.config, Process_UtcNow());
        if (before > 0) {
            (void)Database_MapCode(database_.library, database_.library.dbHistoryPrune(before),
                                   kJournalWriteCodes, kJournalContext, "dbHistoryPrune");
        }
    }

    void release() {
        if (inputHeld_) {
            (void)reader_.close();  // the run is over either way
            inputHeld_ = false;
        }
    }

    // Reads the next line. True with a line in hand; false at the end of the file or after a
    // read failure, which is reported once. A final line without a line end comes with the end
    // of the file and is still a line; `last` then tells that nothing follows it. Lines read
    // ahead come first, in order, exactly as the reader gave them.
    bool readLine(bool& last) {
        if (atEnd_) {
            return false;
        }
        if (lookahead_ && !draining_) {
            fillAhead();
        }
        MessageId result = msg::Success;
        if (!ahead_.empty()) {
            AheadLine next = std::move(ahead_.front());
            ahead_.pop_front();
            std::memcpy(run_.lineBuffer, next.buffer.c_str(), next.buffer.size() + 1);
            currentText_ = std::move(next.text);
            current_ = InputLine{currentText_, next.present, next.fitsBuffer, next.converted};
            result = next.result;
        } else {
            result = lines().readLine(run_.lineBuffer);
            current_ = lines().lastLine();
        }
        last = result != msg::Success;
        if (last) {
            atEnd_ = true;
        }
        if (result != msg::Success && result != msg::InputEnd) {
            run_.lastResult = result;
            run_.readFailed = true;
            keepFailure(result);
            sink_.reportFailure(result);
            return false;
        }
        return result == msg::Success || current_.present;
    }

    // A line read ahead of the one in hand, as the reader gave it (a failure included).
    struct AheadLine {
        MessageId result;
        std::string buffer;  // the line buffer's text
        std::string text;    // the line's bytes
        bool present;
        bool fitsBuffer;
        bool converted;
    };

    // Reads up to kLinesAhead lines ahead and hands the password of each to the library, which
    // may hash it meanwhile. The reader's end or failure is kept in its place, for readLine.
    void fillAhead() {
        while (!readerDone_ && ahead_.size() < kLinesAhead) {
            const MessageId result = lines().readLine(aheadBuffer_);
            const InputLine line = lines().lastLine();
            readerDone_ = result != msg::Success;
            ahead_.push_back(
                AheadLine{result, std::string(aheadBuffer_, ::strnlen(aheadBuffer_, kLineRoom - 1)),
                          std::string(line.text), line.present, line.fitsBuffer, line.converted});
            hashAhead(ahead_.back());
        }
    }

    void hashAhead(const AheadLine& line) {
        if ((line.result != msg::Success && !line.present) || !line.fitsBuffer || !line.converted ||
            !Input_IsDataLine(line.buffer.c_str())) {
            return;
        }
        Record_Clear(scout_);
        if (Record_Parse(line.buffer.c_str(), scout_) == msg::Success && HasPassword(scout_) &&
            !database_.library.prHashAhead(scout_.password)) {
            // A library that does not hash ahead needs no lines read ahead; those read already
            // still come first.
            lookahead_ = false;
            hashAheadRefused_ = true;
        }
    }

    void lineLoop() {
        bool last = false;
        while (!run_.abortRequested && !run_.stopped && readLine(last)) {
            ++run_.lineCount;
            sink_.showCounts(run_.lineCount, run_.errorCount);
            processLine();
            if (sink_.pumpMessages(kPassesPerLine)) {
                run_.abortRequested = true;
            }
            if (last) {
                break;
            }
        }
        // Whatever ended the loop (the end, an abort, a failure), the lines done are committed
        // before anything else is written: the abort's drain, the summary, the journal's end.
        commitGroup();
        if (lookahead_) {
            // The hashes of lines that will not be applied now are dropped.
            database_.library.prHashAhead(nullptr);
            Record_Clear(scout_);
        }
    }

    bool grouping() const { return claimed_ && run_.config.groupLines > 1; }

    // Opens a group for the line in hand unless one is open. msg::Success, or the failure that
    // rejects the line (the database stays locked, say).
    MessageId openGroup() {
        if (!grouping() || groupOpen_) {
            return msg::Success;
        }
        const MessageId opened =
            Database_MapCode(database_.library, database_.library.dbBeginGroup(), kGroupCodes,
                             kJournalContext, "dbBeginGroup");
        if (opened == msg::Success) {
            groupOpen_ = true;
            groupLines_ = 0;
            groupStart_ = std::chrono::steady_clock::now();
        }
        return opened;
    }

    // A line of the open group is done: the group is committed once it holds groupLines lines
    // or has been open groupMillis milliseconds.
    void groupLineDone() {
        if (!groupOpen_) {
            committedJournal_ = journal_;
            return;
        }
        ++groupLines_;
        if (groupLines_ >= run_.config.groupLines ||
            std::chrono::steady_clock::now() - groupStart_ >=
                std::chrono::milliseconds(run_.config.groupMillis)) {
            commitGroup();
        }
    }

    // Commits the open group with the journal entry of its last line done: inside one
    // transaction only that entry can ever be seen, so the lines of a group write none of their
    // own. When the entry or the commit fails nothing of the group is kept: the run stops,
    // unfinished, and its journal is back at the last line committed, from which a resume
    // applies the group's lines again (and rewrites their log entries).
    void commitGroup() {
        if (!groupOpen_) {
            return;
        }
        groupOpen_ = false;
        CvsdbLibrary& library = database_.library;
        journal_.updatedAt = Process_UtcNow();
        // The entries that the journal entry counts are on the disk before it is.
        const MessageId synced =
            journal_.logSize != committedJournal_.logSize ? Log_Sync(log_) : msg::Success;
        if (synced != msg::Success ||
            Database_MapCode(library, library.dbRunProgress(journal_), kJournalWriteCodes,
                             kJournalContext, "dbRunProgress") != msg::Success) {
            (void)Database_MapCode(library, library.dbRollbackGroup(), kReportAllCodes,
                                   kJournalContext, "dbRollbackGroup");
            journal_ = committedJournal_;
            if (!run_.stopped) {
                stop(synced != msg::Success ? synced : msg::JournalFailed);
            }
            return;
        }
        const MessageId committed =
            Database_MapCode(database_.library, database_.library.dbCommitGroup(), kGroupCodes,
                             kJournalContext, "dbCommitGroup");
        if (committed != msg::Success) {
            journal_ = committedJournal_;
            if (!run_.stopped) {
                stop(committed);
            }
            return;
        }
        committedJournal_ = journal_;
        observe(RunPoint::GroupCommitted);
    }

    void processLine() {
        const InputLine line = current_;
        const bool isData = line.fitsBuffer ? Input_IsDataLine(run_.lineBuffer)
                                            : !line.text.empty() && line.text.front() != '&';
        if (!isData) {
            return;
        }
        // What the line changes is recorded in the history as this run's, at this line.
        database_.library.dbHistoryContext(claimed_ ? journal_.id : 0, run_.lineCount);
        TransferRecord& record = run_.record;
        // The entry of a line that fails before any field is stored shows an empty name.
        Record_Clear(record);
        if (!line.fitsBuffer || !line.converted) {
            // Longer than a record line can be, with NUL bytes, or not text that Windows-1252
            // holds: never split, never cut, never guessed at.
            run_.lastResult = msg::MalformedLine;
        } else {
            run_.lastResult = Record_Parse(run_.lineBuffer, record);
            if (run_.lastResult == msg::Success && HasPassword(record) && !hashAheadRefused_) {
                // From now on the passwords of the lines ahead are hashed while these are
                // applied.
                lookahead_ = true;
            }
            if (run_.lastResult == msg::Success) {
                run_.lastResult = Record_Validate(record);
            }
            if (run_.lastResult == msg::Success) {
                const MessageId applied = apply(record);
                if (run_.stopped) {
                    // The group's commit after this line failed and stopped the run, which
                    // reported it: the line is to be applied again on resume.
                    return;
                }
                run_.lastResult = applied;
            }
        }
        if (run_.lastResult == msg::JournalFailed) {
            stop(msg::JournalFailed);  // the line was undone: it is not done
        } else if (run_.lastResult != msg::Success) {
            reject(line.text);
        }
    }

    // Applies the line with its journal entry in the same line of the database.
    MessageId applyLine(RecordApply operation, TransferRecord& record) {
        if (const MessageId opened = openGroup(); opened != msg::Success) {
            return opened;
        }
        const DbRun done = progress();
        // In a group the journal entry is written once, with the group's commit; a check keeps
        // no journal.
        const MessageId result = Record_ApplyLine(database_, operation, record,
                                                  groupOpen_ || run_.dryRun ? nullptr : &done);
        if (result == msg::Success) {
            journal_ = done;
            observe(RunPoint::LineDone);
            groupLineDone();
        }
        return result;
    }

    // Each action's changes form one line of the database: a part that fails undoes the others.
    MessageId apply(TransferRecord& record) {
        char status[kTextRoom];
        switch (record.action[0]) {
            case 'A':
                Text_FormatMessage(texts_, msg::StatusAdding, status, sizeof status, record.name);
                sink_.showStatus(status);
                return counted(applyLine(Record_Add, record), run_.appliedAdd);
            case 'D':
                Text_FormatMessage(texts_, msg::StatusDeleting, status, sizeof status, record.name);
                sink_.showStatus(status);
                return counted(applyLine(Record_Delete, record), run_.appliedDelete);
            case 'U':
                Text_FormatMessage(texts_, msg::StatusUpdating, status, sizeof status, record.name);
                sink_.showStatus(status);
                return counted(applyLine(Record_Update, record), run_.appliedUpdate);
            case 'I':
                Text_FormatMessage(texts_, msg::StatusIgnoring, status, sizeof status, record.name);
                sink_.showStatus(status);
                return counted(msg::Success, run_.appliedIgnore);
            default:
                // Validation lets no other action through.
                return msg::FieldAction;
        }
    }

    static MessageId counted(MessageId result, std::uint32_t& applied) {
        if (result == msg::Success) {
            ++applied;
        }
        return result;
    }

    void reject(std::string_view line) {
        char reason[kTextRoom];
        Text_Load(texts_, run_.lastResult, reason);
        char entry[kTextRoom];
        Text_FormatMessage(texts_, msg::ErrorEntry, entry, sizeof entry, run_.lineCount,
                           run_.record.name, reason);
        sink_.addError(entry);
        // The line is done only once its entry is in the log.
        if (MessageId result = Log_AppendEntry(log_, entry, line, notes_, &logEnd_);
            result != msg::Success) {
            stop(result);
            return;
        }
        ++run_.errorCount;
        ++run_.rejectedBy[run_.lastResult];
        sink_.showCounts(run_.lineCount, run_.errorCount);
        observe(RunPoint::EntryLogged);
        if (run_.dryRun) {
            return;
        }
        // In a group the journal entries are written with the group's commit; without one (it
        // cannot be opened) they are small transactions of their own: the rejected line first,
        // which a resume drops while no progress counts it.
        (void)openGroup();
        const DbRun done = progress();
        if (claimed_) {
            if (const MessageId recorded = Database_MapCode(
                    database_.library,
                    database_.library.dbRunReject(done, run_.lineCount, run_.lastResult),
                    kJournalWriteCodes, kJournalContext, "dbRunReject");
                recorded != msg::Success) {
                rollBackLine();
                stop(recorded);
                return;
            }
        }
        if (groupOpen_) {
            journal_ = done;
            observe(RunPoint::LineDone);
            groupLineDone();
            return;
        }
        if (const MessageId synced = claimed_ ? Log_Sync(log_) : msg::Success;
            synced != msg::Success) {
            stop(synced);
            return;
        }
        if (const MessageId written =
                Database_MapCode(database_.library, database_.library.dbRunProgress(done),
                                 kJournalWriteCodes, kJournalContext, "dbRunProgress");
            written != msg::Success) {
            stop(written);
            return;
        }
        journal_ = done;
        observe(RunPoint::LineDone);
        groupLineDone();
    }

    // A journal write of the rejected line in hand failed: the line is not done, and neither is
    // the rest of its open group, which a resume applies again.
    void rollBackLine() {
        if (!groupOpen_) {
            return;
        }
        groupOpen_ = false;
        (void)Database_MapCode(database_.library, database_.library.dbRollbackGroup(),
                               kReportAllCodes, kJournalContext, "dbRollbackGroup");
        journal_ = committedJournal_;
    }

    // Every line after the abort is counted as read and as not applied, and copied to the log.
    void abortDrain() {
        char text[kTextRoom];
        Text_Load(texts_, msg::RunAborted, text);
        sink_.showStatus(text);
        (void)Log_AppendNote(log_, text, notes_);
        Text_Load(texts_, msg::NoteRemainingNotProcessed, text);
        (void)Log_AppendNote(log_, text, notes_);

        // The lines read ahead are drained first; nothing more is hashed.
        draining_ = true;
        bool last = false;
        while (inputHeld_ && readLine(last)) {
            (void)Log_AppendEntry(log_, "", current_.text, notes_);
            ++run_.lineCount;
            ++run_.errorCount;
            ++run_.rejectedBy[msg::NoteRemainingNotProcessed];
            sink_.showCounts(run_.lineCount, run_.errorCount);
            (void)sink_.pumpMessages(kPassesPerDrainedLine);  // aborted already
            if (last) {
                break;
            }
        }
        note(msg::SummaryAborted, run_.lineCount, run_.errorCount);
    }

    // The end of the run says where the previous log went, as the last status.
    void showArchivedLog() {
        if (run_.archivedLog[0] == '\0') {
            return;
        }
        // Not cut to a text buffer: the path is shown whole.
        const std::string text =
            Text_FormatString(Text_Get(texts_, msg::LogArchived), run_.archivedLog);
        sink_.showStatus(text.c_str());
    }

    void note(MessageId id, std::uint32_t lines, std::uint32_t errors) {
        char text[kTextRoom];
        Text_FormatMessage(texts_, id, text, sizeof text, lines, errors);
        (void)Log_AppendNote(log_, text, notes_);
    }

    TransferRun& run_;
    Database& database_;
    TransferSink& sink_;
    const TextProvider& texts_;
    // The run's own reader; a held end hands it over to the HeldInput.
    std::unique_ptr<InputReader> readerOwned_ = std::make_unique<InputReader>();
    InputReader spoolLines_;   // the spool's lines, once spooled_
    bool spooled_ = false;     // the claimed file is copied into its spool: lines come from it
    std::string spoolFolder_;  // where the spool is
    InputReader& reader_ = *readerOwned_;
    bool inputHeld_ = false;
    bool claimed_ = false;
    bool journalKept_ = false;   // the run claimed its entry in the journal (kept after its end)
    bool othersLog_ = false;     // another run holds the file (and its log)
    bool dryRunOpen_ = false;    // the library's dry run of a check is open
    bool logElsewhere_ = false;  // resumed from a run whose log is beside another path
    char fullName_[kDbRunNameRoom] = {};  // the transfer file's absolute path
    std::vector<DbReject> rejects_;       // of the runs before a resume, in line order
    std::optional<LogRebuild> rebuild_;   // the resume's log is being rebuilt
    DbRun journal_;                       // this run's entry as the journal holds it
    DbRun committedJournal_;  // as the journal holds it once the open group is committed
    bool groupOpen_ = false;
    std::uint32_t groupLines_ = 0;  // lines done in the open group
    std::chrono::steady_clock::time_point groupStart_;
    std::uint64_t logEnd_ = 0;  // the log's size after the latest write
    bool atEnd_ = false;
    InputLine current_{};      // the line in hand
    std::string currentText_;  // its bytes, when it was read ahead
    std::deque<AheadLine> ahead_;
    bool lookahead_ = false;         // a password was seen: lines are read ahead (fillAhead)
    bool readerDone_ = false;        // the reader's end or failure is in ahead_
    bool draining_ = false;          // the abort's drain: no more lines are read ahead
    bool hashAheadRefused_ = false;  // the library does not hash ahead
    char aheadBuffer_[kLineRoom];
    TransferRecord scout_;                            // a line read ahead, parsed for its password
    TextEncoding notes_ = TextEncoding::Windows1252;  // of the log's note lines
    LogFile log_{run_.logPath, run_.fileSystem};      // the run's log, fixed at its first open
};

}  // namespace

HeldInput Transfer_Run(TransferRun& run, Database& database, TransferSink& sink,
                       const TextProvider& texts) {
    return RunSteps(run, database, sink, texts).perform();
}

RunEnd Transfer_End(const TransferRun& run) {
    if (run.skipped) {
        return RunEnd::Skipped;
    }
    if (run.abortRequested) {
        return RunEnd::Aborted;
    }
    if (!run.inputOpened || !run.started) {
        return RunEnd::NotStarted;
    }
    if (run.readFailed) {
        return RunEnd::ReadFailed;
    }
    if (run.stopped) {
        return RunEnd::Stopped;
    }
    return RunEnd::Finished;
}

TransferOutcome Transfer_Outcome(const TransferRun& run) {
    TransferOutcome outcome;
    outcome.end = Transfer_End(run);
    outcome.started = run.started;
    outcome.resumed = run.resumedAfter != 0;
    outcome.lineCount = run.lineCount;
    outcome.errorCount = run.errorCount;
    outcome.appliedAdd = run.appliedAdd;
    outcome.appliedUpdate = run.appliedUpdate;
    outcome.appliedDelete = run.appliedDelete;
    outcome.appliedIgnore = run.appliedIgnore;
    outcome.archivedLog = run.archivedLog;
    outcome.logPath = run.logPath;
    outcome.logEncoding = run.inputEncoding;
    outcome.sha256 = run.sha256;
    outcome.size = run.size;
    outcome.rejectedBy = run.rejectedBy;
    outcome.stoppedAfter = run.stoppedAfter;
    outcome.logRebuilt = run.logRebuilt;
    outcome.failure = run.failure;
    return outcome;
}

bool Transfer_HasBackupToMake(const TransferRun& run) {
    const RunEnd end = Transfer_End(run);
    return end == RunEnd::Finished || (end == RunEnd::Skipped && run.backupDue);
}

MessageId Transfer_FlushAndRenameInput(HeldInput held, const TransferRun& run, Database& database,
                                       int* error) {
    if (error != nullptr) {
        *error = 0;
    }
    if (!Transfer_HasBackupToMake(run)) {
        return msg::Success;  // `held` lets the file go
    }
    MessageId result = Database_Flush(database);
    if (result == msg::Success) {
        // Renamed while still open and locked: no other run can take the file in between. Only
        // the file that the run read moves, and only while it is unchanged since.
        result = Input_BackUpReadFile(run.inputPath, held.descriptor(), run.inputStamp, error);
    }
    held.release();
    if (result == msg::Success && run.journalRunId != 0) {
        // The journal tells that this file needs no backup any more; when that write fails the
        // file is already at its backup name, and nothing looks for it at the old one.
        DbRun backedUp;
        backedUp.id = run.journalRunId;
        backedUp.backedUpAt = Process_UtcNow();
        (void)Database_MapCode(database.library, database.library.dbRunBackedUp(backedUp),
                               kJournalWriteCodes, kJournalContext, "dbRunBackedUp");
    }
    return result;
}
