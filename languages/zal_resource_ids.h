/* The numbers of the language libraries' resources, for the resource scripts.
 *
 * The C++ code names the same numbers in settings/message_ids.h (namespace msg); this file only
 * gives the resource scripts readable names. The tests of the built libraries check that every
 * number of msg::kAllMessageIds is present. */
#ifndef ZAL_RESOURCE_IDS_H
#define ZAL_RESOURCE_IDS_H

/* Commands of the menu "menuMain". */
#define IDM_MODE 2001
#define IDM_LANGUAGE 2002
#define IDM_INPUT 2003
#define IDM_TRANSFER 2004
#define IDM_DELETE 2005
#define IDM_HELP 2006
#define IDM_ABOUT 2007
#define IDM_EXIT 2008

/* Common button captions. */
#define IDS_ButtonOk 16
#define IDS_ButtonCancel 17
#define IDS_ButtonAbort 18
#define IDS_ButtonDelete 27

/* About dialog. */
#define IDS_AboutTitle 5248
#define IDS_AboutProduct 5249
#define IDS_AboutVersion 5250 /* "%s": the version */
#define IDS_AboutYear 5251    /* "%s": the year */

/* The language's own attributes. */
#define IDS_MainTitle 5252
#define IDS_LanguageName 5253 /* at most 15 characters */
#define IDS_HelpFile 5254
#define IDS_SupervisorName 5255

/* Button and option captions. */
#define IDS_ButtonTransfer 5264
#define IDS_ButtonSkip 5265
#define IDS_ButtonHelp 5266
#define IDS_ButtonDeleteRest 5267
#define IDS_OptionManual 5268
#define IDS_OptionAutomatic 5269

/* Dialog titles. */
#define IDS_ModeTitle 5280
#define IDS_LanguageTitle 5281
#define IDS_InputTitle 5282

/* Field labels. */
#define IDS_LabelUserName 5296
#define IDS_LabelPassword 5297
#define IDS_LabelFileList 5299
#define IDS_LabelDirectory 5300
#define IDS_LabelLinesRead 5302
#define IDS_LabelErrors 5303
#define IDS_NameStatusLine 5304 /* names of the status lines for screen readers */
#define IDS_NameNoteLine 5305
#define IDS_NameErrorList 5306

/* Questions. */
#define IDS_ConfirmAbort 5312
#define IDS_ConfirmExit 5313
#define IDS_ConfirmManyDeletes 5314 /* "%u" delete lines, "%u" limit, "%s" setting */

/* Progress, status and log texts. */
#define IDS_StatusAdding 5328       /* "%s": name */
#define IDS_StatusDeleting 5329     /* "%s": name */
#define IDS_StatusUpdating 5330     /* "%s": name */
#define IDS_StatusIgnoring 5331     /* "%s": name */
#define IDS_SummaryComplete 5332    /* "%u" lines read, "%u" lines rejected */
#define IDS_SummaryAborted 5333     /* "%u" lines read, "%u" lines rejected */
#define IDS_DeleteDone 5334         /* "%s": name */
#define IDS_DeleteRestFinished 5335 /* "%lu": persons deleted */
#define IDS_ConfirmStopDeleteRest 5336
#define IDS_DeleteRestStopped 5337     /* "%lu": persons deleted */
#define IDS_ErrorEntry 5338            /* "%u" line number, "%s" name, "%s" failure text */
#define IDS_LogArchived 5339           /* "%s": where the previous log went */
#define IDS_DeleteNoneLeft 5341
#define IDS_DeletesHeld 5340           /* "%u" delete lines, "%u" limit, "%s" setting */
#define IDS_RunFinished 5344
#define IDS_NoteLinesApplied 5345
#define IDS_RunAborted 5346
#define IDS_NoteRemainingNotProcessed 5347

/* Database conflicts. */
#define IDS_NameInUse 5348
#define IDS_PcodeInUse 5349
#define IDS_IdExists 5350
#define IDS_PersonNotFound 5351
#define IDS_IdNotFound 5352
#define IDS_DepartmentUnknown 5353
#define IDS_AccessLevelUnknown 5354
#define IDS_UserGroupUnknown 5355
#define IDS_LanguageUnknown 5357
#define IDS_IdOwnedByOther 5367

/* Login refusals. */
#define IDS_LoginNoUserName 5368
#define IDS_LoginNotSupervisor 5447

/* Titles that are also the captions of the dialogs' message boxes. */
#define IDS_DeleteTitle 5383
#define IDS_LoginTitle 5384
#define IDS_TransferTitle 5385
#define IDS_ExitTitle 5386

/* Transfer record errors. */
#define IDS_MalformedLine 5392
#define IDS_FieldRecordType 5393
#define IDS_FieldAction 5394
#define IDS_FieldName 5395
#define IDS_FieldNewName 5396
#define IDS_FieldPcode 5397
#define IDS_FieldAreaAccess1 5398
#define IDS_FieldAreaAccess2 5399
#define IDS_FieldDepartment 5400
#define IDS_FieldAccessLevel 5401
#define IDS_FieldUserGroup 5402
#define IDS_FieldLanguage 5403
#define IDS_FieldPassword 5404
#define IDS_FieldComment 5405
#define IDS_FieldIdType 5406
#define IDS_FieldIdNumber 5407
#define IDS_FieldPin 5408
#define IDS_FieldValidity 5409
#define IDS_FieldValidFromDate 5410
#define IDS_FieldValidFromTime 5411
#define IDS_FieldValidToDate 5412
#define IDS_FieldValidToTime 5413
#define IDS_ValidityPeriodRefused 5414

/* Settings and start-up. */
#define IDS_ProductSettingMissing 5443
#define IDS_OwnSettingMissing 5444
#define IDS_TablesOpenFailedCaption 5446

/* Files. */
#define IDS_BackupRenameFailed 5451
#define IDS_InputOpenFailed 5452
#define IDS_InputCloseFailed 5453
#define IDS_InputReadFailed 5454
#define IDS_ArchiveFailed 5455 /* "%s" path, "%s" reason */
#define IDS_InputNotAvailable 5458
#define IDS_InputEnd 5459
#define IDS_LogCreateFailed 5460
#define IDS_LogOpenFailed 5461
#define IDS_LogCloseFailed 5462
#define IDS_LogWriteFailed 5464
#define IDS_LinkRefused 5465 /* "%s" path */
#define IDS_LogNotOwn 5466 /* "%s" path */
#define IDS_LogHeld 5467 /* "%s" path, "%s" process */
#define IDS_LogFailureDetail 5468 /* "%s" path, "%s" reason */

/* Database library. */
#define IDS_CommitConflict 5473
#define IDS_CommitBusy 5474
#define IDS_TablesOpenFailed 5489
#define IDS_TablesCloseFailed 5490
#define IDS_SelectFailed 5491
#define IDS_CommitFailed 5492
#define IDS_SelectBusy 5493

/* Run journal. */
#define IDS_RunResumed 5500        /* "%u" line number */
#define IDS_RunAppliedBefore 5501  /* "%s" UTC time */
#define IDS_RunSkippedApplied 5502 /* "%s" UTC time */
#define IDS_RunClaimed 5503
#define IDS_JournalFailed 5504
#define IDS_BackupAnotherFile 5510  /* "%s" path */
#define IDS_BackupInputChanged 5511 /* "%s" path */
#define IDS_InputChangedWhileRead 5512 /* "%s" path */
#define IDS_SpoolNotWritten 5513 /* "%s" path, "%s" reason */
#define IDS_ResumedFromCopy 5514 /* "%s" path */

/* Automatic mode: the pickup and the folder watch. */
#define IDS_PickupCannotTell 5520  /* "%s" path, "%s" lease, "%s" scan */
#define IDS_LeaseNoRight 5521
#define IDS_LeaseUnsupported 5522
#define IDS_LeaseRefused 5523
#define IDS_ProcUnreadable 5524
#define IDS_ProcessesUnreadable 5525  /* "%u" processes, "%u" first process id */
#define IDS_PickupTakenWhenQuiet 5526  /* "%s" interval */
#define IDS_TransferRefusesUnverified 5527
#define IDS_IntervalSeconds 5528  /* "%u" seconds */
#define IDS_IntervalMillis 5529  /* "%u" milliseconds */
#define IDS_NoInotify 5530  /* "%s" reason, "%s" interval */
#define IDS_FolderNotWatched 5531  /* "%s" folder, "%s" reason, "%s" interval */
#define IDS_WatchNeedsAutomatic 5532  /* "%s" mode */
#define IDS_ModeNotSet 5533

/* The command line. */
#define IDS_CheckUndone 5540
#define IDS_InputIsLog 5541 /* "%s" path */
#define IDS_CheckNoScratch 5542
#define IDS_CheckLogIsInput 5543
#define IDS_CheckLogTooLong 5544 /* "%u" characters */

/* The state of a watch. */
#define IDS_StatusNoWatch 5545
#define IDS_StatusWatching 5546 /* "%s" folder, pid, time */
#define IDS_StatusRunning 5547 /* "%s" file, line, total, time left */
#define IDS_StatusLastRun 5548 /* "%s" file, time, lines, rejected, outcome */
#define IDS_StatusHeld 5549 /* "%s" names */
#define IDS_StatusLastDelivery 5550 /* "%s" time */
#define IDS_DeliveryLate 5551 /* "%u" hours */
/* The end of a run that stopped, and a resume's rebuilt log. */
#define IDS_LogRebuilt 5560 /* "%u" last line done */
#define IDS_RunStoppedAfter 5561 /* "%u" last line done */
/* The operator program: Delete Rest's questions, names for screen readers, the help viewer. */
#define IDS_ConfirmDeleteRest 5568 /* "%lu" persons left */
#define IDS_ButtonStopDeleting 5569
#define IDS_ButtonContinueDeleting 5570
#define IDS_NameLanguageList 5571
#define IDS_ButtonClose 5572
/* The Transfer dialog: progress, the log at hand, a line that waits for the database. */
#define IDS_ButtonOpenLog 5580
#define IDS_LabelLog 5581
#define IDS_NoteLogHoldsAll 5582
#define IDS_NoteWaitingForDatabase 5583
#define IDS_NameProgress 5584
#define IDS_ProgressLeft 5585 /* "%s" lines read, total, lines a second, time left */
#define IDS_ProgressDone 5586 /* "%s" lines read, time taken, lines a second */
#define IDS_ProgressNoTotal 5587 /* "%s" lines read, lines a second */
#define IDS_LogViewerFailed 5588 /* "%s" path */

#endif
