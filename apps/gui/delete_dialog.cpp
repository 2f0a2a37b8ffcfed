/*
 * Walks the personnel list with one record, which the list calls fill with the person on show, and
 * deletes that person or the whole remainder. Button presses arrive in command(), and the single
 * steps finish before it returns. Delete Rest instead hands the dialog to DeleteRest_Run as its
 * sink: the run reports through the show functions and polls stopRequested(), which pumps
 * messages. A Cancel press can therefore enter command() again while deleteRest() is still on the
 * stack, and deleteRestRunning_ tells that nested call to ask about stopping instead of ending the
 * dialog.
 */
#include "apps/gui/delete_dialog.h"

#include <QGuiApplication>
#include <QPushButton>

#include "apps/gui/center_dialog.h"
#include "apps/gui/help_viewer.h"
#include "apps/gui/main_window.h"
#include "apps/gui/message_box.h"
#include "apps/gui/pump_messages.h"
#include "apps/gui/ui_state.h"
#include "database/database_tables.h"
#include "database/line_transaction.h"
#include "database/personnel_count.h"
#include "database/record_dispatch.h"
#include "engine/delete_rest.h"
#include "text/message_text.h"

namespace {
// Event passes between two persons of Delete Rest: the Cancel button stays alive.
constexpr int kPassesPerPerson = 100;
}  // namespace

DeleteDialog::DeleteDialog(UiState& state, QWidget* owner)
    : TemplateDialog("dlgDelete", state, owner) {
    // Escape and the title bar's Close press Cancel.
    setEscapeCommand(ctlid::Cancel);
}

// Returns a reference into the shared state, not a copy: each Delete_GetFirst or Delete_GetNext
// changes what later calls of record() see.
TransferRecord& DeleteDialog::record() const {
    return state().deleteRecord;
}

void DeleteDialog::initialise() {
    CenterDialog(state(), this);
    setWindowTitle(Ui_Text(state(), msg::DeleteTitle));
    setItemText(2081, msg::LabelUserName);
    setItemText(kName, QString());
    setItemText(kStatus, QString());
    setItemText(ctlid::Skip, msg::ButtonSkip);
    setItemText(ctlid::Delete, msg::ButtonDelete);
    setItemText(ctlid::DeleteRest, msg::ButtonDeleteRest);
    setItemText(ctlid::Cancel, msg::ButtonCancel);
    setItemText(ctlid::Help, msg::ButtonHelp);

    // The name is called by its label, the status line by its own name.
    item(kName)->setAccessibleName(NameFromLabel(Ui_Text(state(), msg::LabelUserName)));
    setItemName(kStatus, msg::NameStatusLine);

    // A successful read leaves the first person in record(). On the list's end or another failure
    // there is nobody to act on, so the walk buttons go off; only the list's end gets a status
    // text.
    deleteResult_ = Delete_GetFirst(state().database, record());
    if (deleteResult_ != msg::Success) {
        disableWalk();
        if (deleteResult_ == kDeleteListEnd) {
            setItemText(kStatus, msg::DeleteNoneLeft);
        }
    } else {
        setItemText(kName, Ui_FromEngine(record().name));
    }
    deleteRestRunning_ = false;
}

bool DeleteDialog::command(std::uint16_t id) {
    switch (id) {
        case ctlid::Skip:
            skip();
            return true;
        case ctlid::Delete:
            deleteOne();
            return true;
        case ctlid::DeleteRest:
            // While a run pumps messages this command could arrive again; the flag keeps a second
            // run from starting inside the first.
            if (!deleteRestRunning_) {
                deleteRest();
            }
            return true;
        case ctlid::Cancel:
            if (deleteRestRunning_) {
                confirmCancel();
            } else {
                endDialog(0);
            }
            return true;
        case ctlid::Help:
            ShowHelp(state(), this, helpctx::Delete);
            return true;
        default:
            return false;
    }
}

void DeleteDialog::disableWalk() {
    enableItem(ctlid::Skip, false);
    enableItem(ctlid::Delete, false);
    enableItem(ctlid::DeleteRest, false);
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. busy_ makes
// repeated calls with the same value harmless.
void DeleteDialog::setBusy(bool on) {
    // The hourglass only: the pointer is never grabbed, so other windows stay usable.
    if (on && !busy_) {
        busy_ = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (!on && busy_) {
        busy_ = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

// Names the person now in record(), so it has to be called before Delete_GetNext moves the record
// on.
QString DeleteDialog::doneText() {
    char text[kTextRoom];
    Text_FormatMessage(Ui_Texts(state()), msg::DeleteDone, text, sizeof text, record().name);
    return Ui_FromEngine(text);
}

// Moves on without deleting. On success the old status is cleared, as it spoke of an earlier
// person; on any failure the walk is over.
void DeleteDialog::skip() {
    setBusy(true);
    deleteResult_ = Delete_GetNext(state().database, record());
    if (deleteResult_ == msg::Success) {
        setItemText(kName, Ui_FromEngine(record().name));
        setItemText(kStatus, QString());
    } else {
        setItemText(kName, QString());
        setItemText(kStatus, deleteResult_ == kDeleteListEnd ? Ui_Text(state(), msg::DeleteNoneLeft)
                                                             : QString());
        disableWalk();
    }
    setBusy(false);
}

void DeleteDialog::deleteOne() {
    setBusy(true);
    // Built before the delete and shown only after the next person is loaded: with Anna deleted
    // and Bert next, the name field says Bert and the status still speaks of Anna.
    const QString done = doneText();
    deletedCount_ = 0;
    deleteResult_ = Record_ApplyLine(state().database, Record_Delete, record());
    if (deleteResult_ == msg::Success) {
        deleteResult_ = Delete_GetNext(state().database, record());
        if (deleteResult_ == msg::Success) {
            setItemText(kName, Ui_FromEngine(record().name));
            setItemText(kStatus, done);
        } else if (deleteResult_ == kDeleteListEnd) {
            setItemText(kName, QString());
            setItemText(kStatus, msg::DeleteNoneLeft);
            disableWalk();
            // Reaching the end after a successful delete is a normal finish, so the result is set
            // back to Success and the failure box below is skipped.
            deleteResult_ = msg::Success;
        }
    }
    // Both a failed delete and a failed read of the next person arrive here. The walk buttons stay
    // enabled, so the operator can try again or skip.
    if (deleteResult_ != msg::Success) {
        char format[kTextRoom];
        std::string text;
        if (Ui_Texts(state()).loadString(deleteResult_, format, kTextRoom) > 0) {
            text = Text_FormatString(format, deletedCount_, record().name);
        } else {
            // No text for the failure: its number stands in the middle field.
            text = Text_FormatString("%lu\t%u\t%s", static_cast<unsigned long>(deletedCount_),
                                     static_cast<unsigned>(deleteResult_), record().name);
        }
        // Keeps at most kTextRoom - 1 characters, the same limit that a text buffer of kTextRoom
        // bytes with its closing zero has.
        text.resize(std::min<std::size_t>(text.size(), kTextRoom - 1));
        MessageBox::show(state().mainWindow ? static_cast<QWidget*>(state().mainWindow) : this,
                         Ui_Text(state(), msg::DeleteTitle), Ui_FromEngine(text.c_str()),
                         MessageBox::Icon::Stop);
    }
    setBusy(false);
}

bool DeleteDialog::confirmDeleteRest() {
    std::uint32_t remaining = 0;
    // A list that cannot be counted was reported; the question then says what was counted.
    (void)Personnel_CountFrom(state().database, record().name, remaining);
    char text[kTextRoom];
    Text_FormatMessage(Ui_Texts(state()), msg::ConfirmDeleteRest, text, sizeof text,
                       static_cast<unsigned long>(remaining));
    // Only Yes starts the run.
    const MessageBox::Answer answer = MessageBox::show(
        this, Ui_Text(state(), msg::DeleteTitle), Ui_FromEngine(text), MessageBox::Icon::Question,
        MessageBox::Buttons::YesNo, MessageBox::Answer::No);
    return answer == MessageBox::Answer::Yes;
}

void DeleteDialog::deleteRest() {
    // Deleting every remaining person is asked for first; No (the default) changes nothing.
    if (!confirmDeleteRest()) {
        return;
    }
    // Cancel takes the focus before the pressed button is disabled, since Qt moves the focus away
    // from a widget that becomes disabled. repaint() draws it at once, without waiting for the
    // event loop.
    QPushButton* cancel = button(ctlid::Cancel);
    cancel->setFocus();
    setDefaultButton(ctlid::Cancel);
    disableWalk();
    enableItem(ctlid::Help, false);
    cancel->repaint();

    // All run state is set before DeleteRest_Run, because the first message pump inside it can
    // already deliver a Cancel press. A cancel request left from an earlier run would stop this
    // one.
    deletedCount_ = 0;
    deleteRestRunning_ = true;
    state().deleteRestRunning = true;
    cancelRequested_ = false;

    const DeleteRestOutcome outcome =
        DeleteRest_Run(state().database, record(), *this, Ui_Texts(state()));

    deleteRestRunning_ = false;
    state().deleteRestRunning = false;
    setItemText(kName, QString());
    disableWalk();
    // Help comes back only after a stopped run; after a completed one Cancel is the sole enabled
    // button.
    if (outcome.stopped()) {
        enableItem(ctlid::Help, true);
    }
    // Skip is disabled now: the focus and the default button go to Cancel in both cases.
    cancel->setFocus();
    setDefaultButton(ctlid::Cancel);
}

void DeleteDialog::showDeleted(const char* doneText, std::uint32_t deletedCount) {
    deletedCount_ = deletedCount;
    setItemText(kStatus, Ui_FromEngine(doneText));
}

// Puts the name and the reason in one status line, parted by a tab, such as "Anna", tab, and the
// text of the message id.
void DeleteDialog::showDeleteFailure(const char* name, MessageId id) {
    char text[kTextRoom];
    Text_Format(text, sizeof text, "%s\t%s", name, Text_Get(Ui_Texts(state()), id).c_str());
    setItemText(kStatus, Ui_FromEngine(text));
}

void DeleteDialog::showNext(const char* name) {
    setItemText(kName, Ui_FromEngine(name));
}

bool DeleteDialog::endAfterListFailure(MessageId) {
    // The operator can cancel: the same person is tried again on the next pass.
    return false;
}

// Pumping comes first, so that a Cancel press waiting in the queue is handled, question included,
// before the flag is read. The answer then counts for this very poll.
bool DeleteDialog::stopRequested() {
    PumpMessages(kPassesPerPerson);
    return cancelRequested_;
}

void DeleteDialog::showEnd(const char* text) {
    setItemText(kStatus, Ui_FromEngine(text));
}

void DeleteDialog::confirmCancel() {
    // The buttons say what they do; Enter stops.
    const MessageBox::Answer answer = MessageBox::show(
        this, Ui_Text(state(), msg::DeleteTitle), Ui_Text(state(), msg::ConfirmStopDeleteRest),
        MessageBox::Icon::Question, MessageBox::Buttons::OkCancel, MessageBox::Answer::Ok,
        QString(),
        {Ui_Text(state(), msg::ButtonStopDeleting), Ui_Text(state(), msg::ButtonContinueDeleting)});
    // Only a flag is set: the run ends when stopRequested() next returns it, not in the middle of
    // a person. Any other answer leaves the run going.
    if (answer == MessageBox::Answer::Ok) {
        cancelRequested_ = true;
    }
}
