// The string numbers of the language libraries.
//
// Every number is at the same time the MessageId that a routine returns: 0 is success, and any
// other value names the language string that describes the failure. The texts themselves are in
// the language libraries (languages/*.rc); a string used as a format receives the arguments
// listed beside it, in that order.
#pragma once

#include <array>
#include <cstdint>

using MessageId = std::uint16_t;

namespace msg {

constexpr MessageId Success = 0;

// Common button captions.
constexpr MessageId ButtonOk = 16;
constexpr MessageId ButtonCancel = 17;
constexpr MessageId ButtonAbort = 18;
constexpr MessageId ButtonDelete = 27;

// About dialog.
constexpr MessageId AboutTitle = 5248;
constexpr MessageId AboutProduct = 5249;
constexpr MessageId AboutVersion = 5250;  // "%s": the program's version
constexpr MessageId AboutYear = 5251;     // "%s": the program's year

// The language's own attributes.
constexpr MessageId MainTitle = 5252;       // main window title
constexpr MessageId LanguageName = 5253;    // display name, at most 15 characters
constexpr MessageId HelpFile = 5254;        // file name of the help file
constexpr MessageId SupervisorName = 5255;  // the supervisor's user name

// Button and option captions.
constexpr MessageId ButtonTransfer = 5264;
constexpr MessageId ButtonSkip = 5265;
constexpr MessageId ButtonHelp = 5266;
constexpr MessageId ButtonDeleteRest = 5267;
constexpr MessageId OptionManual = 5268;
constexpr MessageId OptionAutomatic = 5269;

// Dialog titles.
constexpr MessageId ModeTitle = 5280;
constexpr MessageId LanguageTitle = 5281;
constexpr MessageId InputTitle = 5282;  // also the transfer file label and the language list label

// Field labels.
constexpr MessageId LabelUserName = 5296;
constexpr MessageId LabelPassword = 5297;
constexpr MessageId LabelFileList = 5299;
constexpr MessageId LabelDirectory = 5300;
constexpr MessageId LabelLinesRead = 5302;
constexpr MessageId LabelErrors = 5303;
// The names by which a screen reader calls the first and the second status line, and the list
// of rejected lines.
constexpr MessageId NameStatusLine = 5304;
constexpr MessageId NameNoteLine = 5305;
constexpr MessageId NameErrorList = 5306;

// Questions.
constexpr MessageId ConfirmAbort = 5312;
constexpr MessageId ConfirmExit = 5313;
// The transfer file holds more deletes than the guard allows: start it anyway? Delete lines,
// the limit (both 32-bit unsigned), the setting that allows more.
constexpr MessageId ConfirmManyDeletes = 5314;

// Progress, status and log texts of transfers and deletions.
constexpr MessageId StatusAdding = 5328;        // "%s": name
constexpr MessageId StatusDeleting = 5329;      // "%s": name
constexpr MessageId StatusUpdating = 5330;      // "%s": name
constexpr MessageId StatusIgnoring = 5331;      // "%s": name
constexpr MessageId SummaryComplete = 5332;     // lines read, lines rejected (32-bit unsigned)
constexpr MessageId SummaryAborted = 5333;      // lines read, lines rejected (32-bit unsigned)
constexpr MessageId DeleteDone = 5334;          // "%s": name
constexpr MessageId DeleteRestFinished = 5335;  // deleted count (32-bit unsigned)
constexpr MessageId ConfirmStopDeleteRest = 5336;
constexpr MessageId DeleteRestStopped = 5337;  // deleted count (32-bit unsigned)
constexpr MessageId ErrorEntry = 5338;         // line number (32-bit unsigned), name, failure text
constexpr MessageId LogArchived = 5339;        // "%s": where the previous log was moved
// A transfer file held back by the delete guard: delete lines, the limit (both 32-bit unsigned),
// the setting or option that allows more.
constexpr MessageId DeletesHeld = 5340;
// The Delete dialog's note when no person is left to delete.
constexpr MessageId DeleteNoneLeft = 5341;
constexpr MessageId RunFinished = 5344;
constexpr MessageId NoteLinesApplied = 5345;
constexpr MessageId RunAborted = 5346;
constexpr MessageId NoteRemainingNotProcessed = 5347;

// Database conflicts.
constexpr MessageId NameInUse = 5348;
constexpr MessageId PcodeInUse = 5349;
constexpr MessageId IdExists = 5350;
constexpr MessageId PersonNotFound = 5351;
constexpr MessageId IdNotFound = 5352;
constexpr MessageId DepartmentUnknown = 5353;
constexpr MessageId AccessLevelUnknown = 5354;
constexpr MessageId UserGroupUnknown = 5355;
constexpr MessageId LanguageUnknown = 5357;
constexpr MessageId IdOwnedByOther = 5367;

// Login refusals.
constexpr MessageId LoginNoUserName = 5368;
constexpr MessageId LoginNotSupervisor = 5447;

// Titles that are also the captions of the dialogs' message boxes.
constexpr MessageId DeleteTitle = 5383;
constexpr MessageId LoginTitle = 5384;
constexpr MessageId TransferTitle = 5385;
constexpr MessageId ExitTitle = 5386;

// Transfer record errors: 5392 is a malformed line, 5393 to 5413 are 5392 plus the position of
// the faulty TransferRecord field.
constexpr MessageId MalformedLine = 5392;
constexpr MessageId FieldRecordType = 5393;
constexpr MessageId FieldAction = 5394;
constexpr MessageId FieldName = 5395;
constexpr MessageId FieldNewName = 5396;
constexpr MessageId FieldPcode = 5397;
constexpr MessageId FieldAreaAccess1 = 5398;
constexpr MessageId FieldAreaAccess2 = 5399;
constexpr MessageId FieldDepartment = 5400;
constexpr MessageId FieldAccessLevel = 5401;
constexpr MessageId FieldUserGroup = 5402;
constexpr MessageId FieldLanguage = 5403;
constexpr MessageId FieldPassword = 5404;  // also a wrong supervisor password
constexpr MessageId FieldComment = 5405;
constexpr MessageId FieldIdType = 5406;
constexpr MessageId FieldIdNumber = 5407;
constexpr MessageId FieldPin = 5408;
constexpr MessageId FieldValidity = 5409;
constexpr MessageId FieldValidFromDate = 5410;
constexpr MessageId FieldValidFromTime = 5411;
constexpr MessageId FieldValidToDate = 5412;
constexpr MessageId FieldValidToTime = 5413;
constexpr MessageId ValidityPeriodRefused = 5414;

// Settings and start-up.
constexpr MessageId ProductSettingMissing = 5443;
constexpr MessageId OwnSettingMissing = 5444;
constexpr MessageId TablesOpenFailedCaption = 5446;

// Files.
constexpr MessageId BackupRenameFailed = 5451;
constexpr MessageId InputOpenFailed = 5452;  // also: an old backup cannot be removed
constexpr MessageId InputCloseFailed = 5453;
constexpr MessageId InputReadFailed = 5454;
// An old log or backup could not be moved to the archive: the path of the file or folder, and
// the system's reason.
constexpr MessageId ArchiveFailed = 5455;
constexpr MessageId InputNotAvailable = 5458;
constexpr MessageId InputEnd = 5459;  // a status, never shown
constexpr MessageId LogCreateFailed = 5460;
constexpr MessageId LogOpenFailed = 5461;
constexpr MessageId LogCloseFailed = 5462;
constexpr MessageId LogWriteFailed = 5464;
// A symbolic link that the folder's rule does not follow: the link's path.
constexpr MessageId LinkRefused = 5465;
// A log that is not written: it has a second name, or another file took its name; the path.
constexpr MessageId LogNotOwn = 5466;
// Another program writes the log: the path, and "pid program".
constexpr MessageId LogHeld = 5467;
// What follows a failure to open, write or sync the log, or to move the transfer file to its
// backup: the path and the system's reason.
constexpr MessageId LogFailureDetail = 5468;

// Database library.
constexpr MessageId CommitConflict = 5473;
constexpr MessageId CommitBusy = 5474;
constexpr MessageId TablesOpenFailed = 5489;
constexpr MessageId TablesCloseFailed = 5490;
constexpr MessageId SelectFailed = 5491;
constexpr MessageId CommitFailed = 5492;
constexpr MessageId SelectBusy = 5493;

// Run journal.
constexpr MessageId RunResumed = 5500;         // line number after which the run goes on (32-bit)
constexpr MessageId RunAppliedBefore = 5501;   // when the earlier run finished (UTC text)
constexpr MessageId RunSkippedApplied = 5502;  // when the earlier run finished (UTC text)
constexpr MessageId RunClaimed = 5503;
constexpr MessageId JournalFailed = 5504;
// The backup moves only the file that the run read: "%s" is the transfer file's path.
constexpr MessageId BackupAnotherFile = 5510;   // another file now has the name: left in place
constexpr MessageId BackupInputChanged = 5511;  // the file read was written to since: left
// "%s" path: the file changed while the run copied it; nothing was applied.
constexpr MessageId InputChangedWhileRead = 5512;
// "%s" path, "%s" the system's reason: the spool copy of the transfer file cannot be written.
constexpr MessageId SpoolNotWritten = 5513;
// "%s" path: a resume goes on with the copy of a file that was written to since.
constexpr MessageId ResumedFromCopy = 5514;

// Automatic mode: the pickup that cannot tell who holds a file, and the folder watch.
constexpr MessageId PickupCannotTell = 5520;  // path, the lease text, the scan text
constexpr MessageId LeaseNoRight = 5521;
constexpr MessageId LeaseUnsupported = 5522;
constexpr MessageId LeaseRefused = 5523;
constexpr MessageId ProcUnreadable = 5524;
// The count of processes out of sight, and the first of them (both 32-bit unsigned).
constexpr MessageId ProcessesUnreadable = 5525;
constexpr MessageId PickupTakenWhenQuiet = 5526;  // the interval
constexpr MessageId TransferRefusesUnverified = 5527;
constexpr MessageId IntervalSeconds = 5528;      // seconds (32-bit unsigned)
constexpr MessageId IntervalMillis = 5529;       // milliseconds (32-bit unsigned)
constexpr MessageId NoInotify = 5530;            // the system reason, the interval
constexpr MessageId FolderNotWatched = 5531;     // the folder, the system reason, the interval
constexpr MessageId WatchNeedsAutomatic = 5532;  // the mode as it stands
constexpr MessageId ModeNotSet = 5533;

// The command line.
constexpr MessageId CheckUndone = 5540;      // a check's end: nothing of it was kept
constexpr MessageId InputIsLog = 5541;       // "%s": a transfer log given as the transfer file
constexpr MessageId CheckNoScratch = 5542;   // no private folder for a check's log on stdout
constexpr MessageId CheckLogIsInput = 5543;  // check --log names the transfer file
constexpr MessageId CheckLogTooLong = 5544;  // the longest path (32-bit unsigned)

// The state of a watch (zal-cli status) and a late delivery.
constexpr MessageId StatusNoWatch = 5545;
constexpr MessageId StatusWatching = 5546;      // "%s" folder, process id, since when
constexpr MessageId StatusRunning = 5547;       // "%s" file, line, total, time left
constexpr MessageId StatusLastRun = 5548;       // "%s" file, when, lines, rejected, outcome
constexpr MessageId StatusHeld = 5549;          // "%s" the held names
constexpr MessageId StatusLastDelivery = 5550;  // "%s" when
constexpr MessageId DeliveryLate = 5551;        // hours (32-bit unsigned)

// The end of a run that stopped, and a resume's log.
// A resume found its log missing or short and rebuilt it: the last line done (32-bit unsigned).
constexpr MessageId LogRebuilt = 5560;
// A run that stopped at a failure: its last line done (32-bit unsigned).
constexpr MessageId RunStoppedAfter = 5561;

// The operator program.
// Delete Rest asks before it starts: the persons it would delete (32-bit unsigned).
constexpr MessageId ConfirmDeleteRest = 5568;
// The buttons of the question that stops Delete Rest.
constexpr MessageId ButtonStopDeleting = 5569;
constexpr MessageId ButtonContinueDeleting = 5570;
constexpr MessageId NameLanguageList = 5571;  // the Language dialog's list, for screen readers
constexpr MessageId ButtonClose = 5572;       // the help viewer's Close button
// The Transfer dialog: the run's progress, the log at hand, a line that waits for the database.
constexpr MessageId ButtonOpenLog = 5580;
constexpr MessageId LabelLog = 5581;
constexpr MessageId NoteLogHoldsAll = 5582;
constexpr MessageId NoteWaitingForDatabase = 5583;
constexpr MessageId NameProgress = 5584;     // the progress bar, for screen readers
constexpr MessageId ProgressLeft = 5585;     // "%s" lines read, total, lines a second, time left
constexpr MessageId ProgressDone = 5586;     // "%s" lines read, time taken, lines a second
constexpr MessageId ProgressNoTotal = 5587;  // "%s" lines read, lines a second
constexpr MessageId LogViewerFailed = 5588;  // "%s" the log's path

// Every number that a language library must hold, in ascending order.
constexpr std::array<MessageId, 167> kAllMessageIds = {
    16,   17,   18,   27,   5248, 5249, 5250, 5251, 5252, 5253, 5254, 5255, 5264, 5265, 5266, 5267,
    5268, 5269, 5280, 5281, 5282, 5296, 5297, 5299, 5300, 5302, 5303, 5304, 5305, 5306, 5312, 5313,
    5314, 5328, 5329, 5330, 5331, 5332, 5333, 5334, 5335, 5336, 5337, 5338, 5339, 5340, 5341, 5344,
    5345, 5346, 5347, 5348, 5349, 5350, 5351, 5352, 5353, 5354, 5355, 5357, 5367, 5368, 5383, 5384,
    5385, 5386, 5392, 5393, 5394, 5395, 5396, 5397, 5398, 5399, 5400, 5401, 5402, 5403, 5404, 5405,
    5406, 5407, 5408, 5409, 5410, 5411, 5412, 5413, 5414, 5443, 5444, 5446, 5447, 5451, 5452, 5453,
    5454, 5455, 5458, 5459, 5460, 5461, 5462, 5464, 5465, 5466, 5467, 5468, 5473, 5474, 5489, 5490,
    5491, 5492, 5493, 5500, 5501, 5502, 5503, 5504, 5510, 5511, 5512, 5513, 5514, 5520, 5521, 5522,
    5523, 5524, 5525, 5526, 5527, 5528, 5529, 5530, 5531, 5532, 5533, 5540, 5541, 5542, 5543, 5544,
    5545, 5546, 5547, 5548, 5549, 5550, 5551, 5560, 5561, 5568, 5569, 5570, 5571, 5572, 5580, 5581,
    5582, 5583, 5584, 5585, 5586, 5587, 5588,
};

}  // namespace msg
