/*
 * Answers a request for a message box from one of three sources, tried in a fixed order: the front
 * of the answer queue, the default answer in test mode, and last a real modal QMessageBox. Each
 * path records the request in the history before it returns. The queue, the history and the test
 * switch are statics shared by all callers, so they last from one call to the next; clearHistory()
 * empties the first two and leaves the switch as it was.
 */
#include "apps/gui/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWidget>

std::deque<MessageBox::Answer>& MessageBox::queue() {
    static std::deque<Answer> answers;
    return answers;
}

std::vector<MessageBox::Shown>& MessageBox::shown() {
    static std::vector<Shown> boxes;
    return boxes;
}

bool& MessageBox::testMode() {
    static bool on = false;
    return on;
}

MessageBox::Answer MessageBox::show(QWidget* owner, const QString& caption, const QString& text,
                                    Icon icon, Buttons buttons, Answer defaultAnswer,
                                    const QString& details, const Captions& captions) {
    // Stays false when no application object exists yet, since there is then no GUI thread to
    // compare with.
    const bool onGuiThread = QCoreApplication::instance() != nullptr &&
                             QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!queue().empty()) {
        const Answer answer = queue().front();
        queue().pop_front();
        shown().push_back({owner, caption, text, icon, buttons, defaultAnswer, true, details,
                           onGuiThread, captions});
        return answer;
    }
    if (testMode()) {
        shown().push_back({owner, caption, text, icon, buttons, defaultAnswer, false, details,
                           onGuiThread, captions});
        return defaultAnswer;
    }
    // Recorded before exec() blocks, so the history already lists this box while it is still open.
    shown().push_back({owner, caption, text, icon, buttons, defaultAnswer, false, details,
                       onGuiThread, captions});

    const QMessageBox::Icon shownIcon = icon == Icon::Stop       ? QMessageBox::Critical
                                        : icon == Icon::Question ? QMessageBox::Question
                                                                 : QMessageBox::Information;
    QMessageBox box(shownIcon, caption, text, QMessageBox::NoButton, owner);
    // Without this Qt guesses the format, and a text that looks like markup would be rendered
    // instead of shown literally.
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
    }
    const bool yesNo = buttons == Buttons::YesNo;
    QPushButton* ok = box.addButton(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
    QPushButton* cancel = nullptr;
    if (buttons != Buttons::Ok) {
        cancel = box.addButton(yesNo ? QMessageBox::No : QMessageBox::Cancel);
    }
    if (!captions.accept.isEmpty()) {
        ok->setText(captions.accept);
    }
    if (cancel && !captions.reject.isEmpty()) {
        cancel->setText(captions.reject);
    }
    // A Cancel or No default only counts if such a button was added; with Buttons::Ok the default
    // falls back to the one button.
    const bool cancelIsDefault = defaultAnswer == Answer::Cancel || defaultAnswer == Answer::No;
    box.setDefaultButton(cancelIsDefault && cancel ? cancel : ok);
    // Escape and the title bar's Close answer Cancel (or No) where there is one, as a Windows box
    // does.
    box.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel) : ok);

    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    box.exec();
    // Escape reports the escape button as clicked, so a YesNo box closed that way returns No. With
    // a single button `cancel` is null and the answer is Ok however the box was closed.
    const bool cancelled = cancel && box.clickedButton() == static_cast<QAbstractButton*>(cancel);
    if (yesNo) {
        return cancelled ? Answer::No : Answer::Yes;
    }
    return cancelled ? Answer::Cancel : Answer::Ok;
}

void MessageBox::setNextAnswer(Answer answer) {
    queue().push_back(answer);
}
void MessageBox::setTestMode(bool on) {
    testMode() = on;
}
// This is the live list, not a copy: a later show() may reallocate it, so references to its
// entries must not be kept across calls.
const std::vector<MessageBox::Shown>& MessageBox::history() {
    return shown();
}
void MessageBox::clearHistory() {
    shown().clear();
    queue().clear();
}
int MessageBox::pendingAnswers() {
    return static_cast<int>(queue().size());
}
