#pragma once

// The two small windows of the upgrade centre.
//
// TfmAskUpgrade shows the release notes (over https only) in one of the program's web
// views and asks whether to upgrade; it never answers by itself. A pop-up of the page opens in the
// user's browser only when the user started it and it is http or https.
//
// TfmPromptMsg is the count-down prompt: its OK button counts the remaining seconds down
// (UltraTickCount()); when the time is over the window closes with OK or with Cancel, as
// its caller asks.
//
// UI thread only.

#include <QDialog>
#include <QList>
#include <QUrl>
#include <QString>

class QLabel;
class QPushButton;
class QTimer;
class QWebEngineProfile;
class TUltraTextStore;
class TVynWebView;

class TfmAskUpgrade : public QDialog {
public:
  // Profile: the web view's profile; none: the program's.
  explicit TfmAskUpgrade(QWidget *parent = nullptr, QWebEngineProfile *profile = nullptr);

  // False at once for an empty address; else shows the page modally and answers whether
  // the user pressed OK.
  bool AskUpgrade(const QString &pageUrl);
  // Shows the page without waiting (the gallery).
  void ShowPage(const QString &pageUrl);

  TUltraTextStore *Lang() const { return lang_; }
  // The addresses of the pop-ups the page asked for, in order (also the refused ones).
  const QList<QUrl> &PopupRequests() const { return popupRequests_; }

  QLabel *lbVersionInfo;
  TVynWebView *wbInfo;
  QPushButton *btnYes;
  QPushButton *btnNo;

private:
  void PlaceAtBottomRight();
  TUltraTextStore *lang_;
  QList<QUrl> popupRequests_;
};

class TfmPromptMsg : public QDialog {
public:
  static constexpr int kDefaultDuration = 15000;

  explicit TfmPromptMsg(QWidget *parent = nullptr);

  // Shows the prompt modally. True when the user pressed OK, or when the time ran out
  // and TimeoutAccepts is set; false when it was closed otherwise or timed out without it.
  // Duration 0 is kDefaultDuration.
  bool ShowCountdownPrompt(const QString &text, bool atBottomRight, int duration,
                           bool timeoutAccepts);
  // Sets the prompt up without showing it (the gallery, the count-down).
  void Prepare(const QString &text, bool atBottomRight, int duration, bool timeoutAccepts);
  // One tick of the count-down timer.
  void CountDown();

  TUltraTextStore *Lang() const { return lang_; }

  QLabel *lbPrompt;
  QPushButton *btnOk;
  QTimer *tmAutoDone;

private:
  TUltraTextStore *lang_;
  qint64 startTick_ = 0;
  int duration_ = kDefaultDuration;
  bool timeoutAccepts_ = false;
};
