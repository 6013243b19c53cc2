#pragma once

// TfmOnlineUpgradeCenter: the hidden form that keeps the program and its search-engine
// files up to date. An interval after Start it checks the program's information file
// (stage 0), then the search engines' (stage 1); stage 2 waits for the next interval.
//
// Nothing is checked while the server address (section "OnlineUpgrade", key "ServerUrl")
// is empty or the setting "UpgradeAutomatically" is off. Nothing is installed or run
// without the user's yes: with "AutoUpgradeNoAsk" the download happens unasked and the
// end-of-download prompt is the question (its time-out declines); without it the
// release-notes question before the download is the yes.
//
// Program upgrades replace the program's own files through the restart helper
// "Vizezezi3" beside the executable, and only where that is possible (the program folder
// is the user's and writable, the helper is there); otherwise the download page opens in
// the user's browser. Engine upgrades are staged in a fresh owner-only folder and swapped
// in at once into the per-user engines folder of the active language.
//
// UI thread only.

#include "services/upgrade/AutoUpgrader.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;
class QWebEngineProfile;
class TVynMediaSetGeneral;
class TfmAskUpgrade;
class TfmPromptMsg;
class TUltraTextStore;

class TfmOnlineUpgradeCenter : public QWidget {
public:
  static constexpr char kProgramInfoPath[] = "/upgrade/quorvo/quorvo_upgrade.inf";
  static constexpr char kEnginesInfoPath[] = "/upgrade/quorvo/quorvo_searchengines_upgrade.inf";
  static constexpr char kWhatsNewPath[] = "/upgrade/trundal/upgrademaininfo.html";
  static constexpr char kHelperName[] = "Vizezezi3";

  // Random: Random(n) answers 0 to n - 1 (tests replace it); none: the system's generator.
  explicit TfmOnlineUpgradeCenter(QWidget *owner = nullptr,
                                  std::function<int(int)> random = {});
  ~TfmOnlineUpgradeCenter() override;

  void Start();
  void AbortUpgrade();
  // One tick of tmUpgradeCheck.
  void UpgradeCheckTimer();

  TauAutoUpgrader *updMain;
  QTimer *tmUpgradeCheck;
  QLabel *lbInfo;
  QProgressBar *pbDownProgress;

  int Stage() const { return stage_; }
  qint64 CheckInterval() const { return checkInterval_; }
  bool ProgramMode() const { return programMode_; }
  bool CanClose() const { return canClose_; }
  // No transfer runs, no question is open and no stage change is on its way.
  bool Settled() const { return !updMain->IsBusy() && !nextStagePending_ && !handling_; }

  // Read from the settings file at creation; tests set their own.
  QString ServerUrl;
  QString PublicKey;
  QString CaFile;
  // The running program (its version block and folder); the application's file by default.
  QString ProgramFile;
  // The settings the centre follows; the global resource form's by default.
  TVynMediaSetGeneral *Settings = nullptr;
  // The product's download page ("DownloadHomePage" of the global resource form's texts).
  QString DownloadPage;
  // The web view profile of the release notes (tests); none: the program's.
  QWebEngineProfile *NotesProfile = nullptr;

  // Raised after the engine files were swapped in.
  std::function<void()> OnEnginesUpgraded;
  // Raised when the helper was started: the main window quits.
  std::function<void()> OnCloseProgram;

  TfmAskUpgrade *AskWindow();
  TfmPromptMsg *PromptWindow();

  // The engines folder searches use: the per-user one when it holds "Engines.ini".
  QString UserEnginesFolder() const;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  friend TfmOnlineUpgradeCenter *StartOnlineUpgradeCenter(QWidget *, std::function<void()>);

private:
  void GoStage(int stage);
  void NextStage();
  void PostNextStage();
  void StartCheck();
  bool CanReplaceProgram() const;
  QString ProgramVersion() const;
  QString InstalledEnginesVersion() const;
  void BeginUpgrade(int method, const QStringList &files, bool &canUpgrade);
  void EndUpgrade();
  bool SwapEngines();
  void RemoveStaging();

  std::function<int(int)> random_;
  TUltraTextStore *lang_;
  std::unique_ptr<TfmAskUpgrade> askWindow_;
  std::unique_ptr<TfmPromptMsg> promptWindow_;
  int stage_ = 0;
  qint64 checkInterval_ = 0;
  qint64 startTick_ = 0;
  bool programMode_ = true;
  bool canClose_ = false;
  bool nextStagePending_ = false;
  bool handling_ = false; // inside the component's begin or end event
  QString stagingFolder_; // the engines' staging folder while one exists
  int quittingListener_ = 0;
};

// The program's centre, made by the main window at the end of its start (owner: the main
// window, as a hidden tool window) and started: engine upgrades call EnginesUpgraded, the
// hand-over to the restart helper closes the main window, and the program's quitting flag
// aborts a running transfer.
TfmOnlineUpgradeCenter *StartOnlineUpgradeCenter(QWidget *mainWindow,
                                                 std::function<void()> enginesUpgraded);
