#pragma once

// The small question that the user can tell not to be asked again: a prompt, a "do not
// ask me again" check box and the Yes and No buttons.
//
//   bool askAgain = settings->MsgPrompts->ExitProgram;
//   if (!askAgain || TfmAskProblem::Ask(text, askAgain, TfmAskProblem::abYes | TfmAskProblem::abNo) == mrYes)
//     ...
//
// Ask answers mrYes (6) or mrNo (7, also for Esc); closing the window otherwise answers
// mrCancel (2). AskAgain comes back as "the box is not ticked"; when it comes back false,
// a tray notice says that the question can be switched on again in the options. The
// caller decides whether it keeps the new AskAgain.
//
// UI thread only.

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TUltraTextStore;

class TfmAskProblem : public QDialog {
public:
  // The buttons to show.
  enum : unsigned { abYes = 1, abNo = 2 };
  static constexpr int kClientWidth = 508;
  static constexpr int kClientHeight = 148;
  static constexpr int kButtonWidth = 80;
  static constexpr int kButtonStep = 104; // the width and the gap of 24 pixels

  // Made for one question, without owner, and freed afterwards.
  static int Ask(const QString &text, bool &askAgain, unsigned buttons);

  explicit TfmAskProblem(QWidget *parent = nullptr);

  // Sets the dialog up for a question: caption, prompt, buttons, check box.
  void Prepare(const QString &text, bool askAgain, unsigned buttons);
  // After the run: the new AskAgain; shows the notice when it is false.
  bool Finish();

  TUltraTextStore *Lang() const { return lang_; }

  QLabel *lbPrompt;
  QFrame *Bevel1;
  QCheckBox *cbDonotAskNext;
  QPushButton *btnYes;
  QPushButton *btnNo;

  void done(int result) override;
  // Esc: the No button's answer.
  void reject() override;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  TUltraTextStore *lang_;
  bool answered_ = false;
};
