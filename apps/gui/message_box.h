// Every message box of the program goes through this class, so that tests can answer a box in
// advance instead of waiting for an operator (setNextAnswer), and can see what was shown.
#pragma once

#include <deque>
#include <vector>

#include <QString>

class QWidget;

class MessageBox {
  public:
    enum class Icon { Stop, Information, Question };
    enum class Buttons { Ok, OkCancel, YesNo };
    enum class Answer { Ok, Cancel, Yes, No };

    // Captions that name what the two buttons do (mnemonic marks allowed); an empty one keeps the
    // standard caption (OK or Yes, Cancel or No). The answers stay Ok/Yes and Cancel/No.
    struct Captions {
        QString accept;
        QString reject;
    };

    // One box as it was asked for.
    struct Shown {
        QWidget* owner;
        QString caption;
        QString text;
        Icon icon;
        Buttons buttons;
        Answer defaultAnswer;
        bool answeredInAdvance;  // false: the test had queued no answer for it
        QString details;         // the box's details area; empty: none
        bool onGuiThread;        // asked for on the program's GUI thread, as every box must be
        Captions captions;       // the buttons' own captions, where they have them
    };

    // Shows the box modally over `owner` and returns the operator's answer. A queued answer is
    // taken instead, without showing anything. A mouse capture that some window still holds is
    // released, so that the box receives the clicks; none is taken again. `details`, when not
    // empty, go into the box's details area, below the text.
    static Answer show(QWidget* owner, const QString& caption, const QString& text, Icon icon,
                       Buttons buttons = Buttons::Ok, Answer defaultAnswer = Answer::Ok,
                       const QString& details = QString(), const Captions& captions = {});

    // Tests: the answer to the next box. Answers are used in the order queued.
    static void setNextAnswer(Answer answer);
    // Tests: when on, a box with no queued answer is not shown either; it returns its default
    // answer and is recorded with answeredInAdvance false, so a test never hangs on a box.
    static void setTestMode(bool on);
    static const std::vector<Shown>& history();
    static void clearHistory();  // also drops queued answers
    static int pendingAnswers();

  private:
    static std::deque<Answer>& queue();
    static std::vector<Shown>& shown();
    static bool& testMode();
};
