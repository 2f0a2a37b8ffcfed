#include "apps/gui/message_box.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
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
                                    Icon icon, Buttons buttons, Answer defaultAnswer) {
    if (!queue().empty()) {
        const Answer answer = queue().front();
        queue().pop_front();
        shown().push_back({owner, caption, text, icon, buttons, defaultAnswer, true});
        return answer;
    }
    if (testMode()) {
        shown().push_back({owner, caption, text, icon, buttons, defaultAnswer, false});
        return defaultAnswer;
    }
    shown().push_back({owner, caption, text, icon, buttons, defaultAnswer, false});

    QMessageBox box(icon == Icon::Stop ? QMessageBox::Critical : QMessageBox::Information, caption,
                    text, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* cancel = nullptr;
    if (buttons == Buttons::OkCancel) {
        cancel = box.addButton(QMessageBox::Cancel);
    }
    box.setDefaultButton(defaultAnswer == Answer::Cancel && cancel ? cancel : ok);
    // Escape and the title bar's Close answer Cancel where there is one, as a Windows box does.
    box.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel) : ok);

    QPointer<QWidget> grabber = QWidget::mouseGrabber();
    if (grabber) {
        grabber->releaseMouse();
    }
    box.exec();
    if (grabber && grabber->isVisible()) {
        grabber->grabMouse();
    }
    return cancel && box.clickedButton() == static_cast<QAbstractButton*>(cancel) ? Answer::Cancel
                                                                                  : Answer::Ok;
}

void MessageBox::setNextAnswer(Answer answer) {
    queue().push_back(answer);
}
void MessageBox::setTestMode(bool on) {
    testMode() = on;
}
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
