#include "apps/gui/transfer_dialog.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "apps/gui/center_dialog.h"
#include "apps/gui/help_viewer.h"
#include "apps/gui/main_window.h"
#include "apps/gui/message_box.h"
#include "apps/gui/pump_messages.h"
#include "apps/gui/run_progress.h"
#include "apps/gui/ui_state.h"
#include "apps/gui/worker_sink.h"
#include "engine/delete_guard.h"
#include "engine/log_archive.h"
#include "engine/run_config.h"
#include "settings/settings.h"
#include "text/message_text.h"

namespace {
// A settings value that the run needs was refused: its failure, and which value it is.
void ShowRefusal(const UiState& state, QWidget* owner, MessageId id,
                 std::initializer_list<SettingKey> keys) {
    QString text = Ui_Text(state, id);
    for (const SettingKey key : keys) {
        const std::string refusal = Settings_Refusal(key);
        if (!refusal.empty()) {
            text += QStringLiteral("\n\n") + QString::fromLatin1(refusal.c_str());
        }
    }
    MessageBox::show(owner, Ui_Text(state, msg::TransferTitle), text, MessageBox::Icon::Stop);
}

}  // namespace

TransferDialog::TransferDialog(UiState& state, QWidget* owner)
    : TemplateDialog("dlgTransfer", state, owner) {}

TransferDialog::~TransferDialog() {
    if (worker_.joinable()) {
        if (workerSink_ != nullptr) {
            workerSink_->close();
        }
        worker_.join();
    }
}

void TransferDialog::initialise() {
    CenterDialog(state(), this);
    setWindowTitle(Ui_Text(state(), msg::TransferTitle));
    setItemText(2071, msg::InputTitle);

    char path[kSettingRoom] = {};
    pathResult_ = Settings_GetTransferPath(path);
    inputPath_ = path;
    setItemText(kPath, Ui_FromEngine(path));
    // A path longer than its field scrolls in it; the tooltip has all of it.
    item(kPath)->setToolTip(Ui_FromEngine(path));

    setItemText(2073, msg::LabelLinesRead);
    setItemText(2075, msg::LabelErrors);
    setListTabStops(kErrorList, {48, 128});
    setItemText(ctlid::Transfer, msg::ButtonTransfer);
    setItemText(ctlid::Abort, msg::ButtonAbort);
    setItemText(ctlid::Cancel, msg::ButtonCancel);
    setItemText(ctlid::Help, msg::ButtonHelp);
    setItemText(2113, msg::LabelLog);
    setItemText(kOpenLog, msg::ButtonOpenLog);
    enableItem(ctlid::Abort, false);
    enableItem(kOpenLog, false);
    setItemName(kProgress, msg::NameProgress);
    setItemName(kStatus, msg::NameStatusLine);
    setItemName(kNote, msg::NameNoteLine);
    setItemName(kErrorList, msg::NameErrorList);
    // The dialog opens on the button that starts a run, not on the path it shows.
    setInitialFocus(ctlid::Transfer);
    // Escape and the title bar's Close: Cancel between runs, the Abort question during one.
    setEscapeCommand(ctlid::Cancel);

    if (Settings_IsAutomatic() && state().automaticRunActive) {
        postCommand(ctlid::Transfer);
    }
}

bool TransferDialog::command(std::uint16_t id) {
    switch (id) {
        case ctlid::Transfer:
            if (!running_ && !working_) {
                runTransfer();
            }
            return true;
        case ctlid::Abort:
            if (running_) {
                if (workerSink_ != nullptr) {
                    // Asked once the worker is between two lines, or after the grace.
                    if (workerSink_->requestAbort()) {
                        QTimer::singleShot(kAbortGraceMs, this, [this] {
                            if (workerSink_ != nullptr) {
                                workerSink_->askAbortNow();
                            }
                        });
                    }
                } else if (confirmAbort()) {
                    abortAsked_ = true;  // a run on this thread: its next pump answers
                }
            }
            return true;
        case ctlid::Cancel:
            if (!running_ && !working_) {
                endDialog(0);
            }
            return true;
        case ctlid::Help:
            if (!working_) {
                ShowHelp(state(), this, helpctx::Transfer);
            }
            return true;
        case kOpenLog:
            if (!working_) {
                openLog();
            }
            return true;
        default:
            return false;
    }
}

bool TransferDialog::readRunSettings(TransferRun& run) {
    if (pathResult_ != 0) {
        ShowRefusal(state(), this, pathResult_, {SettingKey::RouterExe, SettingKey::Input});
        return false;
    }
    const RunConfigRead read = RunConfig_Read();
    if (!read.ok()) {
        ShowRefusal(state(), this, read.result, {read.refused});
        return false;
    }
    run.config = read.config;
    return true;
}

bool TransferDialog::confirmDeletes(const TransferRun& run) {
    const DeleteLimit limit = run.config.maxDeletes;
    // The count reads the whole file: on the worker, the database being its own meanwhile.
    UiState& ui = state();
    const std::string path = inputPath_;
    DeleteGuardCheck check;
    ui.transferRunning = true;
    const bool alive = runOnWorker([&](TransferSink&) {
        check = DeleteGuard_Check(ui.database, path.c_str(), run.config.encoding, limit);
    });
    ui.transferRunning = false;
    if (!alive) {
        return false;
    }
    // A file that cannot be opened goes on to the run, which says why.
    if (check.result != msg::Success && check.result != msg::InputOpenFailed) {
        reportFailure(check.result);
        return false;
    }
    if (!check.over) {
        return true;
    }
    const std::string question = DeleteGuard_Text(Ui_Texts(state()), msg::ConfirmManyDeletes, check,
                                                  Settings_KeyName(SettingKey::MaxDeletes));
    return MessageBox::show(this, Ui_Text(state(), msg::TransferTitle),
                            Ui_FromEngine(question.c_str()), MessageBox::Icon::Question,
                            MessageBox::Buttons::YesNo,
                            MessageBox::Answer::No) == MessageBox::Answer::Yes;
}

void TransferDialog::runTransfer() {
    // A refused Input, Router.Exe or run setting (engine/run_config.h) is not guessed at: nothing
    // is read or written.
    UiState& ui = state();
    TransferRun& run = ui.transferRun;
    const bool automatic = Settings_IsAutomatic() && state().automaticRunActive;
    if (!readRunSettings(run)) {
        if (automatic) {
            postCommand(ctlid::Cancel);
        }
        return;
    }
    if (!automatic && !confirmDeletes(run)) {
        return;
    }
    QLabel* status = label(kStatus);
    QLabel* note = label(kNote);
    QListWidget* errors = list(kErrorList);
    QPushButton* abort = button(ctlid::Abort);
    QPushButton* transfer = button(ctlid::Transfer);

    setItemText(kStatus, QString());
    setItemText(kNote, QString());
    status->repaint();
    note->repaint();
    errors->clear();
    errors->repaint();
    showLog(false, "");  // the previous run's log is no longer this run's
    shownLines_ = 0;
    lineTotal_ = 0;
    progressBar(kProgress)->setValue(0);
    setItemText(kFigures, QString());

    // No pointer grab: the other windows on the screen stay usable, and the dialog can be moved
    // while the run goes on. Abort takes its click and key as any button does.
    enableItem(ctlid::Abort, true);
    abort->setFocus();
    setDefaultButton(ctlid::Abort);
    setEscapeCommand(ctlid::Abort);
    enableItem(ctlid::Transfer, false);
    enableItem(ctlid::Cancel, false);
    enableItem(ctlid::Help, false);
    abort->repaint();

    Text_Copy(run.inputPath, sizeof run.inputPath, inputPath_);
    // Only the poll's own run may take a file that it saw unchanged without knowing its holders.
    run.quietStamp = state().automaticRunActive ? state().pickupStamp : FileStamp{};
    // Mode 2 leaves a file that was applied before while it is unchanged; the operator's own
    // Transfer applies it again. A run that may be backed up keeps the file locked until then.
    run.journal = automatic ? JournalUse::SkipApplied : JournalUse::Resume;
    HeldInput held;
    running_ = true;
    abortAsked_ = false;
    ui.transferRunning = true;
    lastFailure_.clear();
    Database& database = ui.database;
    const TextProvider& texts = Ui_Texts(ui);
    const std::string path = inputPath_;
    const TextEncoding encoding = run.config.encoding;
    std::atomic<std::uint64_t>& total = lineTotal_;
    runStart_ = std::chrono::steady_clock::now();
    showsProgress_ = true;
    if (!runOnWorker([&](TransferSink& sink) {
            // The bar's total: one quick pass over the file before the run reads it.
            total = RunProgress_CountLines(path.c_str(), encoding);
            held = Transfer_Run(run, database, sink, texts);
            if (!automatic) {
                held.release();  // no backup follows
            }
        })) {
        ui.transferRunning = false;
        return;
    }
    running_ = false;
    showsProgress_ = false;
    showProgress(true);
    showRunEnd(run);
    showLog(run.started, run.logPath);

    setEscapeCommand(ctlid::Cancel);
    enableItem(ctlid::Transfer, true);
    enableItem(ctlid::Cancel, true);
    enableItem(ctlid::Help, true);
    transfer->setFocus();
    setDefaultButton(ctlid::Transfer);
    enableItem(ctlid::Abort, false);
    transfer->repaint();

    if (automatic) {
        // The flush before the backup may take a while after a long run: the worker does it.
        const bool alive = runOnWorker([&](TransferSink& sink) {
            // Reports its own failure.
            (void)Transfer_ArchiveAndBackUpInput(std::move(held), run, database, sink, texts);
        });
        if (!alive) {
            ui.transferRunning = false;
            return;
        }
        postCommand(ctlid::Cancel);
    }
    held.release();
    ui.transferRunning = false;
}

bool TransferDialog::runOnWorker(const std::function<void(TransferSink&)>& job) {
    WorkerSink sink(
        *this, this, state().transferRun, [this] { return confirmAbort(); }, kListKeep + 1);
    if (pumpHook_) {
        sink.setPumpHook(pumpHook_);
    }
    if (running_) {
        char waiting[kTextRoom];
        Text_Load(Ui_Texts(state()), msg::NoteWaitingForDatabase, waiting);
        sink.setSlowLineNote(waiting, kSlowLine);
    }
    std::atomic<bool> ended{false};
    working_ = true;
    try {
        worker_ = std::thread([&] {
            job(sink);
            sink.workDone();
            ended.store(true);
            // Wakes the loop below, which may be waiting for events.
            QMetaObject::invokeMethod(
                this, [] {}, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the job runs here, through this dialog, which pumps the events
        // between two lines.
        job(*this);
        working_ = false;
        return true;
    }
    workerSink_ = &sink;
    QTimer display;
    display.setInterval(kDisplayEveryMs);
    connect(&display, &QTimer::timeout, this, [this, &sink] {
        sink.flush();
        if (showsProgress_) {
            showProgress(false);
        }
    });
    display.start();
    const QPointer<TransferDialog> alive(this);
    while (!ended.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!alive) {
            return false;  // its destructor stopped and joined the worker
        }
    }
    worker_.join();
    display.stop();
    workerSink_ = nullptr;
    working_ = false;
    sink.flush();  // the last of everything, exactly
    return true;
}

bool TransferDialog::confirmAbort() {
    const MessageBox::Answer answer = MessageBox::show(
        this, Ui_Text(state(), msg::TransferTitle), Ui_Text(state(), msg::ConfirmAbort),
        MessageBox::Icon::Question, MessageBox::Buttons::OkCancel, MessageBox::Answer::Cancel);
    if (answer != MessageBox::Answer::Ok) {
        return false;
    }
    // Asked and answered: a second Abort has nothing left to stop.
    enableItem(ctlid::Abort, false);
    return true;
}

void TransferDialog::showRunEnd(const TransferRun& run) {
    const RunEnd end = Transfer_End(run);
    if (end == RunEnd::Aborted) {
        // The run says that it finished; an aborted run ends by saying that it was aborted, with
        // the counts of its log's summary.
        setItemText(kStatus, msg::RunAborted);
        char summary[kTextRoom];
        Text_FormatMessage(Ui_Texts(state()), msg::SummaryAborted, summary, sizeof summary,
                           run.lineCount, run.errorCount);
        setItemText(kNote, Ui_FromEngine(summary));
    } else if (end == RunEnd::Finished) {
        // The end text is the last status, whatever the run showed after it.
        setItemText(kStatus, msg::RunFinished);
    } else if (end != RunEnd::Skipped) {
        // A run that could not start, or stopped at a read, log or journal failure, did not
        // finish: the status keeps what its error box said. A skipped file keeps its reason.
        setItemText(kStatus, lastFailure_);
    }
    if (run.archivedLog[0] != '\0') {
        // Where the previous log went is an entry of the list, not the run's last word.
        addListEntry(Ui_FromEngine(archiveNote(run).c_str()));
    }
}

std::string TransferDialog::archiveNote(const TransferRun& run) const {
    if (run.archivedLog[0] == '\0') {
        return {};
    }
    return Text_FormatString(Text_Get(Ui_Texts(state()), msg::LogArchived), run.archivedLog);
}

void TransferDialog::showProgress(bool ended) {
    const std::uint64_t total = lineTotal_.load();
    QProgressBar* bar = progressBar(kProgress);
    if (bar->maximum() != kProgressSteps) {
        bar->setRange(0, kProgressSteps);
    }
    const std::uint64_t lines = shownLines_;
    int value = 0;
    if (total > 0) {
        value = static_cast<int>(std::min(lines, total) * kProgressSteps / total);
    } else if (ended && lines > 0) {
        value = kProgressSteps;  // not counted (the file changed under the count): it is read
    }
    if (bar->value() != value) {
        bar->setValue(value);
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - runStart_);
    const std::string figures = RunProgress_Figures(
        Ui_Texts(state()), lines, total,
        static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0)), ended);
    const QString text = Ui_FromEngine(figures.c_str());
    if (itemText(kFigures) != text) {
        setItemText(kFigures, text);
    }
}

void TransferDialog::showLog(bool started, const char* logPath) {
    // A run that got past its start has a log, also when it was aborted or stopped.
    const bool shown = started && logPath[0] != '\0';
    logPath_ = shown ? QFile::decodeName(logPath) : QString();
    setItemText(kLogPath, shown ? Ui_FromEngine(logPath) : QString());
    item(kLogPath)->setToolTip(itemText(kLogPath));
    enableItem(kOpenLog, !logPath_.isEmpty());
    setItemText(kLogNote, logPath_.isEmpty() ? QString() : Ui_Text(state(), msg::NoteLogHoldsAll));
}

void TransferDialog::openLog() {
    if (logPath_.isEmpty()) {
        return;
    }
    const QUrl url = QUrl::fromLocalFile(logPath_);
    const bool opened = state().openUrl ? state().openUrl(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        const std::string text =
            Text_FormatString(Text_Get(Ui_Texts(state()), msg::LogViewerFailed),
                              Ui_ToEngine(itemText(kLogPath)).c_str());
        MessageBox::show(this, Ui_Text(state(), msg::TransferTitle), Ui_FromEngine(text.c_str()),
                         MessageBox::Icon::Stop);
    }
}

void TransferDialog::showCounts(std::uint32_t lineCount, std::uint32_t errorCount) {
    shownLines_ = lineCount;
    edit(kLineCount)->setText(QString::number(lineCount));
    edit(kErrorCount)->setText(QString::number(errorCount));
}

void TransferDialog::showStatus(const char* text) {
    // The last of a run's texts, shown once its worker has ended: where the previous log went is
    // the list's entry (showRunEnd), not a status that would widen the dialog for a moment.
    if (running_ && !working_) {
        const std::string archived = archiveNote(state().transferRun);
        if (!archived.empty() && archived == text) {
            return;
        }
    }
    setItemText(kStatus, Ui_FromEngine(text));
}

void TransferDialog::showNote(const char* text) {
    setItemText(kNote, Ui_FromEngine(text));
}

void TransferDialog::addError(const char* entry) {
    addListEntry(Ui_FromEngine(entry));
}

void TransferDialog::addListEntry(const QString& text) {
    QListWidget* errors = list(kErrorList);
    while (errors->count() > kListKeep) {
        delete errors->takeItem(0);
    }
    errors->addItem(text);
    errors->setCurrentRow(errors->count() - 1);
    errors->scrollToItem(errors->item(errors->count() - 1));
}

void TransferDialog::reportFailure(MessageId id) {
    lastFailure_ = Ui_Text(state(), id);
    MessageBox::show(this, Ui_Text(state(), msg::TransferTitle), lastFailure_,
                     MessageBox::Icon::Stop);
}

void TransferDialog::reportFailureText(MessageId, const char* text) {
    lastFailure_ = Ui_FromEngine(text);
    MessageBox::show(this, Ui_Text(state(), msg::TransferTitle), lastFailure_,
                     MessageBox::Icon::Stop);
}

bool TransferDialog::pumpMessages(int passes) {
    // Only a run on this thread pumps here (one that could not have a worker).
    PumpMessages(passes);
    return abortAsked_;
}
