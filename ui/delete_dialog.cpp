/*
 * Steps through the personnel list with one shared record and deletes from it on request.
 * initialise() asks for the first person; skip(), deleteOne() and deleteRest() then act on whoever
 * Record() holds and move on with Delete_GetNext. deleteResult_ carries the code of the latest
 * database call, where 0 is success and kDeleteListEnd marks a list that has run out. deleteRest()
 * pumps messages inside its own loop, so command() can be entered while it runs and
 * confirmCancel() can raise the flag that the loop tests.
 */
#include "ui/delete_dialog.h"

#include <QGuiApplication>
#include <QPushButton>

#include "database/database_tables.h"
#include "database/line_transaction.h"
#include "database/record_dispatch.h"
#include "settings/message_text.h"
#include "ui/center_dialog.h"
#include "ui/help_viewer.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/pump_messages.h"
#include "ui/ui_state.h"

TransferRecord& DeleteDialog::Record() {
    static TransferRecord record{};
    static bool cleared = false;
    if (!cleared) {
        cleared = true;
        Record_Clear(record);
    }
    return record;
}

DeleteDialog::DeleteDialog(QWidget* owner) : TemplateDialog("dlgDelete", owner) {
    // The record is static and outlives the dialog, so a later dialog starts with the contents the
    // previous one left, until initialise() passes it to Delete_GetFirst.
    Record();
}

void DeleteDialog::initialise() {
    CenterDialog(this);
    setWindowTitle(Ui_Text(msg::DeleteTitle));
    setItemText(2081, msg::LabelUserName);
    setItemText(kName, QString());
    setItemText(kStatus, QString());
    setItemText(ctlid::Skip, msg::ButtonSkip);
    setItemText(ctlid::Delete, msg::ButtonDelete);
    setItemText(ctlid::DeleteRest, msg::ButtonDeleteRest);
    setItemText(ctlid::Cancel, msg::ButtonCancel);
    setItemText(ctlid::Help, msg::ButtonHelp);

    deleteResult_ = Delete_GetFirst(Record());
    // Any result but 0 leaves nobody to act on: the name stays empty and only Cancel and Help
    // remain usable.
    if (deleteResult_ != 0) {
        disableWalk();
    } else {
        setItemText(kName, Ui_FromEngine(Record().name));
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
            if (!deleteRestRunning_) {
                deleteRest();
            }
            return true;
        case ctlid::Cancel:
            // During a run the loop of deleteRest() is still on the stack, so Cancel may only ask
            // for a stop here; ending the dialog is left for when no run is active.
            if (deleteRestRunning_) {
                confirmCancel();
            } else {
                endDialog(0);
            }
            return true;
        case ctlid::Help:
            ShowHelp(this, helpctx::Delete);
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

void DeleteDialog::setBusy(bool on) {
    // busy_ makes repeated calls harmless. Qt stacks override cursors, so a second set without its
    // own restore would leave the wait cursor on.
    if (on && !busy_) {
        busy_ = true;
        grabMouse();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (!on && busy_) {
        busy_ = false;
        QGuiApplication::restoreOverrideCursor();
        releaseMouse();
    }
}

QString DeleteDialog::doneText() {
    char text[kTextRoom];
    Text_FormatMessage(Ui_Texts(), msg::DeleteDone, text, sizeof text, Record().name);
    return Ui_FromEngine(text);
}

void DeleteDialog::skip() {
    setBusy(true);
    deleteResult_ = Delete_GetNext(Record());
    // The end of the list and a failed read are handled alike: both fields are emptied and the
    // walk is over.
    if (deleteResult_ == 0) {
        setItemText(kName, Ui_FromEngine(Record().name));
        setItemText(kStatus, QString());
    } else {
        setItemText(kName, QString());
        setItemText(kStatus, QString());
        disableWalk();
    }
    setBusy(false);
}

void DeleteDialog::deleteOne() {
    setBusy(true);
    // The text names the person about to be deleted, so it must be built before Delete_GetNext
    // moves the shared record on to the next one.
    const QString done = doneText();
    deletedCount_ = 0;
    // If the deletion fails, the record is not advanced: the same person stays on display and the
    // buttons stay enabled, so the operator can try again or skip.
    deleteResult_ = Record_ApplyLine(Record_Delete, Record());
    if (deleteResult_ == 0) {
        deleteResult_ = Delete_GetNext(Record());
        if (deleteResult_ == 0) {
            setItemText(kName, Ui_FromEngine(Record().name));
            setItemText(kStatus, done);
        } else if (deleteResult_ == kDeleteListEnd) {
            setItemText(kName, QString());
            setItemText(kStatus, QString());
            disableWalk();
            deleteResult_ = 0;
        }
    }
    if (deleteResult_ != 0) {
        char format[kTextRoom];
        std::string text;
        // The count passed to the format is 0 on this path, since it was reset above. For code 5
        // without a text and a record named A, the fallback gives 0, 5 and A separated by tabs.
        if (Ui_Texts().loadString(deleteResult_, format, kTextRoom) > 0) {
            text = Text_FormatString(format, deletedCount_, Record().name);
        } else {
            // No text for the failure: its number stands in the middle field.
            text = Text_FormatString("%lu\t%u\t%s", static_cast<unsigned long>(deletedCount_),
                                     static_cast<unsigned>(deleteResult_), Record().name);
        }
        text.resize(std::min<std::size_t>(text.size(), kTextRoom - 1));
        MessageBox::show(
            Ui_State().mainWindow ? static_cast<QWidget*>(Ui_State().mainWindow) : this,
            Ui_Text(msg::DeleteTitle), Ui_FromEngine(text.c_str()), MessageBox::Icon::Stop);
    }
    setBusy(false);
}

void DeleteDialog::deleteRest() {
    QPushButton* cancel = button(ctlid::Cancel);
    cancel->setFocus();
    setDefaultButton(ctlid::Cancel);
    disableWalk();
    enableItem(ctlid::Help, false);
    // While the button holds the grab, Qt sends it all mouse events of the program, so clicks
    // meant for other widgets do not reach them during the run.
    cancel->grabMouse();
    // Paints the new state at once; an update() would wait until events are next processed.
    cancel->repaint();

    deletedCount_ = 0;
    deleteResult_ = 0;
    deleteRestRunning_ = true;
    Ui_State().deleteRestRunning = true;
    cancelRequested_ = false;
    endReached_ = false;

    while (!endReached_ && !cancelRequested_) {
        const QString done = doneText();
        deleteResult_ = Record_ApplyLine(Record_Delete, Record());
        if (deleteResult_ == 0) {
            ++deletedCount_;
            setItemText(kStatus, done);
        } else {
            // A failed deletion is reported with the person's name and the error text but is
            // neither counted nor a reason to stop. Its code is overwritten by Delete_GetNext just
            // below.
            char text[kTextRoom];
            Text_Format(text, sizeof text, "%s\t%s", Record().name,
                        Text_Get(Ui_Texts(), deleteResult_).c_str());
            setItemText(kStatus, Ui_FromEngine(text));
        }
        deleteResult_ = Delete_GetNext(Record());
        if (deleteResult_ == 0) {
            setItemText(kName, Ui_FromEngine(Record().name));
        } else if (deleteResult_ == kDeleteListEnd) {
            deleteResult_ = 0;
            endReached_ = true;
        }
        // Cancel is noticed only here, between two persons, so a deletion is never interrupted
        // halfway.
        PumpMessages(100);
    }

    deleteRestRunning_ = false;
    Ui_State().deleteRestRunning = false;
    cancel->releaseMouse();
    setItemText(kName, QString());

    char text[kTextRoom];
    // A confirmed cancel wins even if the end was reached in the same pass. With three persons of
    // whom the second cannot be deleted, an uncancelled run reports 2 as finished.
    if (cancelRequested_ || deleteResult_ != 0) {
        Text_FormatMessage(Ui_Texts(), msg::DeleteRestStopped, text, sizeof text, deletedCount_);
        setItemText(kStatus, Ui_FromEngine(text));
        disableWalk();
        enableItem(ctlid::Help, true);
    } else {
        Text_FormatMessage(Ui_Texts(), msg::DeleteRestFinished, text, sizeof text, deletedCount_);
        setItemText(kStatus, Ui_FromEngine(text));
        disableWalk();
    }
    // Skip is disabled now: the focus and the default button go to Cancel in both cases.
    cancel->setFocus();
    setDefaultButton(ctlid::Cancel);
}

void DeleteDialog::confirmCancel() {
    const MessageBox::Answer answer = MessageBox::show(
        this, Ui_Text(msg::DeleteTitle), Ui_Text(msg::ConfirmStopDeleteRest),
        MessageBox::Icon::Information, MessageBox::Buttons::OkCancel, MessageBox::Answer::Cancel);
    if (answer == MessageBox::Answer::Ok) {
        // Only sets the flag; the loop sees it once PumpMessages returns, and the person then
        // shown is not deleted.
        cancelRequested_ = true;
    }
}
