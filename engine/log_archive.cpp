/*
 * Moves old logs and backups into a folder beside the transfer file, under names with a time
 * stamp, and trims that folder kind by kind. A run comes here twice: Archive_OldLog before its new
 * log is made, and Transfer_ArchiveAndBackUpInput once it has a backup to make. Both reach
 * MoveInto, which picks a free name, moves the file and prunes after the move has succeeded. The
 * file names are the sole record of age, so ParseArchived must keep reading exactly what
 * Archive_Name writes. Failures travel as an ArchiveResult up to the function that reports them to
 * the sink.
 */
#include "engine/log_archive.h"

#include "engine/input_backup.h"
#include "platform/file_identity.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/sizes.h"
#include "platform/archive_folder.h"
#include "platform/folder_file.h"
#include "platform/shared_file.h"
#include "platform/win_path.h"
#include "text/message_text.h"
#include "transfer/transfer_log.h"

namespace {

// "YYYYMMDDTHHMMSSZ"
constexpr std::size_t kStampLength = 16;
// How many taken names of one second are tried before the move gives up.
constexpr unsigned kMostSuffixes = 1000;
// The bits of a transfer file whose bits cannot be read.
constexpr unsigned kModeWithoutInput = 0600;

ArchiveClock archiveClock = nullptr;

std::int64_t Now() {
    return archiveClock != nullptr ? archiveClock() : System_UtcNow();
}

ArchiveResult Failed(std::string at, int error) {
    ArchiveResult result;
    result.result = msg::ArchiveFailed;
    result.failedAt = std::move(at);
    result.error = error;
    return result;
}

std::string FileNameOf(std::string_view path) {
    const PathParts parts = Path_Split(path);
    return Path_Make({"", "", parts.baseName, parts.extension});
}

// The archive folder beside the transfer file.
std::string FolderPath(std::string_view inputPath) {
    const std::string directory = Path_Split(inputPath).directory;
    return directory + kArchiveFolderName;
}

// Checks the shape, not the calendar: 99999999T999999Z passes. The size is tested first, so that
// the indexes 8 and 15 are in range.
bool IsStamp(std::string_view text) {
    if (text.size() != kStampLength || text[8] != 'T' || text[15] != 'Z') {
        return false;
    }
    for (std::size_t i = 0; i < kStampLength; ++i) {
        if (i != 8 && i != 15 && (text[i] < '0' || text[i] > '9')) {
            return false;
        }
    }
    return true;
}

// An archived file of one kind, in the order of its archiving.
struct Archived {
    // Fixed width with the year first, so comparing as text is comparing by time.
    std::string stamp;
    // 0 stands for a name without a suffix. Kept as a number because as text "10" would sort
    // before "9".
    std::uint64_t suffix = 0;
    std::string name;

    bool operator<(const Archived& other) const {
        return stamp != other.stamp ? stamp < other.stamp : suffix < other.suffix;
    }
};

// Whether `name` is an archive name of `fileName` (as Archive_Name makes them), and when.
bool ParseArchived(std::string_view name, const PathParts& kind, Archived& archived) {
    const std::string prefix = kind.baseName + "-";
    std::string extension = kind.extension;
    if (!extension.empty() && extension.front() != '.') {
        extension.insert(extension.begin(), '.');
    }
    // The length is tested first: it keeps prefix and extension from overlapping and the unsigned
    // subtraction below from wrapping round.
    if (name.size() < prefix.size() + kStampLength + extension.size() ||
        !name.starts_with(prefix) || !name.ends_with(extension)) {
        return false;
    }
    // What is left is the stamp and perhaps a suffix: NewData-20261222T031500Z-12.LOG has 31
    // characters, and less 8 in front and 4 at the end that gives the 19 of 20261222T031500Z-12.
    std::string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    if (!IsStamp(middle.substr(0, kStampLength))) {
        return false;
    }
    archived.stamp = std::string(middle.substr(0, kStampLength));
    archived.suffix = 0;
    middle.remove_prefix(kStampLength);
    if (!middle.empty()) {
        // "-N" with N from 1 on.
        if (middle.size() < 2 || middle.front() != '-' || middle[1] == '0' || middle.size() > 5) {
            return false;
        }
        for (const char c : middle.substr(1)) {
            if (c < '0' || c > '9') {
                return false;
            }
            archived.suffix = archived.suffix * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    archived.name = std::string(name);
    return true;
}

// The archived files of the kind of `fileName`, oldest first.
std::vector<Archived> ArchivedOfKind(const ArchiveFolder& folder, const std::string& fileName) {
    const PathParts kind = Path_Split(fileName);
    std::vector<Archived> found;
    for (const std::string& name : folder.regularFiles()) {
        Archived archived;
        // A name that does not parse is left out, so it neither counts towards the limit in Prune
        // nor can be removed by it.
        if (ParseArchived(name, kind, archived)) {
            found.push_back(std::move(archived));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The first suffix to try for a file archived at `stamp`: after every one in use, so that the
// order of the names stays the order of archiving even after older ones were removed.
unsigned FirstSuffix(const std::vector<Archived>& archived, const std::string& stamp) {
    unsigned first = 0;
    for (const Archived& file : archived) {
        if (file.stamp == stamp) {
            // With the plain name and -2 in use this gives 1 and then 3, so the gap at -1 is not
            // filled: a file there would look older than -2.
            first = std::max(first, static_cast<unsigned>(file.suffix) + 1);
        }
    }
    return first;
}

// Removes the oldest archived files of the kind of `fileName` beyond the newest `keep`. The file
// just archived (`kept`) stays whatever its name says, also after the clock went back.
void Prune(ArchiveFolder& folder, const std::string& fileName, const std::string& kept,
           std::uint32_t keep) {
    const std::vector<Archived> found = ArchivedOfKind(folder, fileName);
    std::size_t left = found.size();
    for (const Archived& file : found) {
        if (left <= keep) {
            break;
        }
        // Passing over `kept` does not lower the count, so a newer file goes in its place. With
        // keep 2 and the files 021500Z (kept), 031500Z-9 and 031500Z-10, the loop skips the first,
        // removes -9 and stops at 2.
        if (file.name != kept && folder.remove(file.name)) {
            --left;
        }
    }
}

// Writes `result` only on failure; Archive_OldLog relies on it staying a success with an empty
// movedTo when the folder is merely opened.
bool OpenFolder(const char* inputPath, unsigned folderMode, ArchiveFolder& folder,
                ArchiveResult& result) {
    const std::string folderPath = FolderPath(inputPath);
    const std::string parent = Path_Split(inputPath).directory;
    if (!folder.open(parent, kArchiveFolderName, folderMode)) {
        result = Failed(folderPath, folder.error());
        return false;
    }
    return true;
}

ArchiveResult MoveInto(ArchiveFolder& folder, const char* inputPath, const char* path,
                       std::uint32_t keep) {
    const std::string fileName = FileNameOf(path);
    const std::string folderPath = FolderPath(inputPath);
    // The clock is read once, so the stamp that FirstSuffix looks for is the one in every name
    // tried, even when the second changes meanwhile.
    const std::int64_t now = Now();
    const unsigned first = FirstSuffix(ArchivedOfKind(folder, fileName), System_UtcStamp(now));
    for (unsigned suffix = first; suffix < first + kMostSuffixes; ++suffix) {
        const std::string name = Archive_Name(fileName, now, suffix);
        const std::string target = folderPath + "/" + name;
        // Checked before the move, so that a failure here leaves the file where it was. The
        // longest path allowed has kPathRoom - 1 characters.
        if (name.empty() || target.size() >= static_cast<std::size_t>(kPathRoom)) {
            return Failed(target, name.empty() ? EOVERFLOW : ENAMETOOLONG);
        }
        if (folder.moveIn(path, name)) {
            ArchiveResult moved;
            moved.movedTo = target;
            // Older files go only after the new one is in, so a failed move costs nothing from the
            // archive.
            Prune(folder, fileName, name, keep);
            return moved;
        }
        // A name can be taken between the listing and the move; then the next number is tried. Any
        // other error ends the attempt at once.
        if (folder.error() != EEXIST) {
            return Failed(target, folder.error());
        }
    }
    return Failed(folderPath + "/" + Archive_Name(fileName, now), EEXIST);
}

void Report(TransferSink& sink, const TextProvider& texts, const ArchiveResult& result) {
    sink.reportFailureText(result.result, Archive_FailureText(texts, result).c_str());
}

}  // namespace

void Archive_SetClock(ArchiveClock newClock) {
    archiveClock = newClock;
}

std::string Archive_Name(std::string_view fileName, std::int64_t utcSeconds, unsigned suffix) {
    const std::string stamp = System_UtcStamp(utcSeconds);
    if (stamp.size() != kStampLength) {
        return std::string();
    }
    PathParts parts = Path_Split(fileName);
    parts.directory.clear();
    // Stamp and suffix go on the base name, so the extension, and with it the kind that Prune
    // counts, stays the same.
    parts.baseName += "-" + stamp;
    if (suffix > 0) {
        parts.baseName += "-" + std::to_string(suffix);
    }
    return Path_Make(parts);
}

unsigned Archive_FolderMode(unsigned inputMode) {
    const unsigned logMode = Log_ModeFor(inputMode);
    unsigned mode = 0700;
    // Listing a directory takes the read bit and entering it the execute bit, so the two are given
    // together; write is never given. If Log_ModeFor leaves 0640, only the group test holds and
    // the result is 0750.
    if ((logMode & 0040) != 0) {
        mode |= 0050;
    }
    if ((logMode & 0004) != 0) {
        mode |= 0005;
    }
    return mode;
}

ArchiveResult Archive_Move(const char* inputPath, const char* path, std::uint32_t keep,
                           unsigned folderMode) {
    // Tested before the folder is opened, so that no archive folder is made when there is nothing
    // to move.
    if (Path_Inspect(path).kind != PathKind::RegularFile) {
        return ArchiveResult{};
    }
    ArchiveFolder folder;
    ArchiveResult result;
    if (!OpenFolder(inputPath, folderMode, folder, result)) {
        return result;
    }
    return MoveInto(folder, inputPath, path, keep);
}

std::string Archive_FailureText(const TextProvider& texts, const ArchiveResult& result) {
    char format[kTextRoom];
    Text_Load(texts, msg::ArchiveFailed, format);
    return Text_FormatString(format, result.failedAt.c_str(),
                             System_ErrorText(result.error).c_str());
}

MessageId Archive_OldLog(TransferRun& run, TransferSink& sink, const TextProvider& texts,
                         unsigned inputMode) {
    // Cleared before the first return, or a run object used again would still show the place of
    // its last archived log.
    run.archivedLog[0] = '\0';
    if (run.config.archiveKeep == 0) {
        return msg::Success;
    }
    // A log or backup path that names the transfer file itself is never archived: the steps
    // that follow refuse it as they always did.
    char backupPath[kPathRoom];
    const PathInfo log = Path_Inspect(run.logPath);
    const bool logToMove = log.kind == PathKind::RegularFile && log.size > 0 &&
                           std::strcmp(run.logPath, run.inputPath) != 0;
    const bool backupLater = Backup_MakePath(run.inputPath, backupPath) &&
                             std::strcmp(backupPath, run.inputPath) != 0 &&
                             Path_Inspect(backupPath).kind == PathKind::RegularFile;
    if (!logToMove && !backupLater) {
        return msg::Success;
    }
    ArchiveFolder folder;
    ArchiveResult result;
    // The order in the condition matters: the folder is opened, and made if need be, even when
    // only an old backup is there, and MoveInto follows only for a log.
    if (OpenFolder(run.inputPath, Archive_FolderMode(inputMode), folder, result) && logToMove) {
        result = MoveInto(folder, run.inputPath, run.logPath, run.config.archiveKeep);
    }
    if (result.result != msg::Success) {
        Report(sink, texts, result);
        return result.result;
    }
    Text_Copy(run.archivedLog, sizeof run.archivedLog, result.movedTo);
    return msg::Success;
}

// Works in three steps, each of which can end it: the file at the name must be the one that was
// read, the old backup goes to the archive, then the transfer file is renamed. `held` is kept up
// to the rename, or released before a failure is reported.
MessageId Transfer_ArchiveAndBackUpInput(HeldInput held, TransferRun& run, Database& database,
                                         TransferSink& sink, const TextProvider& texts) {
    if (!Transfer_HasBackupToMake(run)) {
        return msg::Success;  // `held` lets the file go
    }
    // A failure of the backup names the transfer file, and the system's reason where the system
    // gave one; the run keeps it for its outcome.
    const auto reportBackup = [&](MessageId id, int error) {
        run.failure.id = id;
        run.failure.path = run.inputPath;
        run.failure.reason = error != 0 ? System_ErrorText(error) : "";
        if (Input_BackupFailureNamesPath(id)) {
            const std::string text = Text_FormatString(Text_Get(texts, id), run.inputPath);
            sink.reportFailureText(id, text.c_str());
        } else if (error != 0) {
            const std::string text = Text_Get(texts, id) + " " +
                                     Text_FormatString(Text_Get(texts, msg::LogFailureDetail),
                                                       run.inputPath, run.failure.reason.c_str());
            sink.reportFailureText(id, text.c_str());
        } else {
            sink.reportFailure(id);
        }
    };
    // The old backup is archived only for the very file that the run read: another file at the
    // name, or the read file written to since, leaves everything where it is.
    FileIdentity atName;
    {
        MessageId refused = msg::Success;
        int error = 0;
        if (!File_Identify(run.inputPath, atName)) {
            // Read at once, before another call can change errno.
            error = errno;
            refused = msg::BackupRenameFailed;  // gone: the old backup stays the backup
        } else if (!atName.sameFile(run.inputStamp)) {
            // Asked before the question of changes, so that a different file is not reported as a
            // changed one.
            refused = msg::BackupAnotherFile;
        } else if (!atName.unchangedSince(run.inputStamp)) {
            refused = msg::BackupInputChanged;
        }
        if (refused != msg::Success) {
            held.release();
            reportBackup(refused, error);
            return refused;
        }
    }
    if (run.config.archiveKeep > 0) {
        char backupPath[kPathRoom];
        if (Backup_MakePath(run.inputPath, backupPath) &&
            std::strcmp(backupPath, run.inputPath) != 0) {
            // These bits matter only if the folder has to be made. Unreadable ones count as 0600,
            // which gives a folder for the owner alone.
            const unsigned folderMode =
                Archive_FolderMode(SharedFile_Mode(run.inputPath, kModeWithoutInput));
            // Before the rename, because that takes the name the old backup still has.
            const ArchiveResult archived =
                Archive_Move(run.inputPath, backupPath, run.config.archiveKeep, folderMode);
            if (archived.result != msg::Success) {
                held.release();
                Report(sink, texts, archived);
                return archived.result;
            }
        }
    }
    int error = 0;
    const MessageId backedUp = Transfer_FlushAndRenameInput(std::move(held), run, database, &error);
    if (backedUp != msg::Success) {
        reportBackup(backedUp, error);
    }
    return backedUp;
}

void Transfer_ReportFailure(TransferSink& sink, const TextProvider& texts, const LogFile& log,
                            const char* inputPath, MessageId id) {
    const bool logFailure = id == msg::LogCreateFailed || id == msg::LogOpenFailed ||
                            id == msg::LogWriteFailed || id == msg::LogCloseFailed;
    const char* logPath = log.path != nullptr ? log.path : "";
    if (logFailure && log.failure != FolderOpenFailure::None) {
        std::string text;
        if (log.failure == FolderOpenFailure::LinkRefused) {
            text = Text_FormatString(Text_Get(texts, msg::LinkRefused), logPath);
        } else if (log.failure == FolderOpenFailure::Linked ||
                   log.failure == FolderOpenFailure::Replaced) {
            text = Text_FormatString(Text_Get(texts, msg::LogNotOwn), logPath);
        } else if (log.failure == FolderOpenFailure::Held && !log.holder.empty()) {
            // The text LogHeld names the holder, so a held log whose holder is unknown falls to
            // the general form with the system's reason.
            text = Text_FormatString(Text_Get(texts, msg::LogHeld), logPath, log.holder.c_str());
        } else {
            text = Text_Get(texts, id) + " " +
                   Text_FormatString(Text_Get(texts, msg::LogFailureDetail), logPath,
                                     System_ErrorText(log.error).c_str());
        }
        sink.reportFailureText(id, text.c_str());
        return;
    }
    if ((id == msg::InputOpenFailed || id == msg::InputNotAvailable) &&
        FolderFile_IsRefusedLink(inputPath)) {
        const std::string text = Text_FormatString(Text_Get(texts, msg::LinkRefused), inputPath);
        sink.reportFailureText(id, text.c_str());
        return;
    }
    sink.reportFailure(id);
}
