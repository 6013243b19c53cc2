#pragma once

// Answers the program's questions from a script and writes down every question, while it
// lives (it installs itself as the dialog service). A question whose kind is not the next
// scripted answer's fails the test and is answered as if cancelled (a message box with its
// Esc answer); answers left over at the end fail the test too.

#include "Components/EasySystem/Controls/DialogService.h"
#include "support/QtPrinters.h"

#include <QList>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace ZydTest {

class FakeDialogService : public TDialogService {
public:
  // One question as the user would have seen it. Detail: a message's type, an input's
  // first value, a file dialog's filter, a folder dialog's start folder.
  struct Question {
    QString Kind; // "message", "input", "open", "folder"
    QString Caption;
    QString Text;    // the message or the prompt; empty for file and folder dialogs
    QString Buttons; // a message's buttons, "Yes No OK Cancel" in that order
    QString Detail;
    bool operator==(const Question &) const = default;
    friend void PrintTo(const Question &q, std::ostream *out) {
      *out << '{' << q.Kind.toStdString() << " | " << q.Caption.toStdString() << " | "
           << q.Text.toStdString() << " | " << q.Buttons.toStdString() << " | "
           << q.Detail.toStdString() << '}';
    }
  };

  FakeDialogService() { previous_ = SetInstance(this); }
  ~FakeDialogService() override {
    SetInstance(previous_);
    for (const Answer &answer : script_)
      ADD_FAILURE() << "a scripted " << answer.kind.toStdString() << " answer was never asked for";
  }
  FakeDialogService(const FakeDialogService &) = delete;
  FakeDialogService &operator=(const FakeDialogService &) = delete;

  // ---- the script, in the order the questions come ----
  void AnswerMessage(int result) { script_.push_back({"message", result, {}, {}}); }
  // No text: cancelled.
  void AnswerInput(std::optional<QString> text) {
    script_.push_back({"input", text ? mrOk : mrCancel, text.value_or(QString()), {}});
  }
  // No files: cancelled.
  void AnswerOpenFiles(const QStringList &files) { script_.push_back({"open", 0, {}, files}); }
  // No folder: cancelled.
  void AnswerFolder(const QString &folder) { script_.push_back({"folder", 0, folder, {}}); }

  const QList<Question> &Transcript() const { return transcript_; }

  // ---- TDialogService ----
  int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) override {
    static const char *const kTypes[] = {"mtWarning", "mtError", "mtInformation", "mtConfirmation",
                                         "mtCustom"};
    QStringList names;
    for (const auto &[button, name] : {std::pair{mbYes, "Yes"}, std::pair{mbNo, "No"},
                                       std::pair{mbOK, "OK"}, std::pair{mbCancel, "Cancel"}})
      if (buttons & button)
        names << name;
    const Answer *answer =
        Ask({"message", CaptionOr({}), text, names.join(' '), kTypes[int(type)]});
    return answer ? answer->result : EscapeResult(buttons);
  }

  bool InputQuery(const QString &caption, const QString &prompt, QString &value) override {
    const Answer *answer = Ask({"input", CaptionOr(caption), prompt, {}, value});
    if (!answer || answer->result != mrOk)
      return false;
    value = answer->text;
    return true;
  }

  QStringList OpenFiles(const TOpenFilesOptions &options) override {
    const Answer *answer = Ask({"open", CaptionOr(options.Title), {}, {}, options.Filter});
    return answer ? answer->files : QStringList();
  }

  QString SelectFolder(const QString &title, const QString &startFolder) override {
    const Answer *answer = Ask({"folder", CaptionOr(title), {}, {}, startFolder});
    return answer ? answer->text : QString();
  }

private:
  struct Answer {
    QString kind;
    int result;
    QString text;
    QStringList files;
  };

  // Records the question and takes the next answer when it is of the question's kind.
  const Answer *Ask(const Question &question) {
    transcript_ << question;
    if (script_.empty() || script_.front().kind != question.Kind) {
      ADD_FAILURE() << "an unscripted question: " << ::testing::PrintToString(question);
      return nullptr;
    }
    last_ = script_.front();
    script_.pop_front();
    return &last_;
  }

  TDialogService *previous_ = nullptr;
  std::deque<Answer> script_;
  Answer last_;
  QList<Question> transcript_;
};

} // namespace ZydTest
