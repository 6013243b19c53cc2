#pragma once

// The scan wizard: a fresh background scan of the whole computer by the library's scan
// engine, or a scan of one folder now, whose media files are added one by one while the
// dialog shows the progress.
//
// The folder scan is a job that the event loop steps one file per turn while the modal
// dialog is open; the stop button, Esc and the close question act between files. The
// library threads are paused for the whole folder scan and resumed on every path. No
// media-formats lock is held across the scan: the extension test keeps no state, and
// TVynSongsManager::AddFile locks the module itself, per file. UI thread only.

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class TUltraTextStore;
class TVynLocalManager;
class TVynSongsManager;

class TfmScanWizard : public QDialog {
public:
  static constexpr int kSimpleHeight = 210;
  static constexpr int kAdvancedHeight = 268;

  explicit TfmScanWizard(QWidget *parent = nullptr);
  ~TfmScanWizard() override;

  void SetLocalManager(TVynLocalManager *localMan) { localMan_ = localMan; }
  // Also takes the songs manager's local manager.
  void SetSongsManager(TVynSongsManager *songsMan);

  // The small dialog, the whole computer chosen, the progress cleared; then shown modally.
  int Execute();
  // Execute's preparation without the modal loop.
  void Prepare();
  void SetAdvanced(bool shown);
  bool AdvancedShown() const { return advancedShown_; }
  // The chosen mode: the whole computer (rescan, dialog closes) or the folder in the box.
  void BeginScan();
  // Ends a folder scan after the current file.
  void StopScan();
  // A folder scan runs (also while a stopped one finishes its current file).
  bool Scanning() const;
  // The folder offered at first: the last folder chosen or scanned (section "ScanWizard",
  // key "LastFolder" of the options file) while it exists, else DefaultFolder.
  static QString StartFolder();
  // The user's music folder when it exists, else the home folder.
  static QString DefaultFolder();

  TUltraTextStore *slMain;
  QWidget *pnlSimple, *pnlAdvanced;
  QLabel *lbReadyTitle, *lbMovedNote, *lbHistoryNote, *labelScanCount;
  QPushButton *btnSwitch, *btnContinue, *btnSelectFolder, *btnBeginScan, *btnStopScan, *btnClose;
  QGroupBox *rgScanMode;
  QRadioButton *rbScanComputer, *rbScanFolder;
  QLineEdit *edScanFolder, *edScanFileName;
  QProgressBar *pbScan;

protected:
  void reject() override;
  void closeEvent(QCloseEvent *event) override;

private:
  void ScanFolder(const QString &folder);
  void ScanStep();
  void EndScan();
  void ShowProgress(const QString &count, int gauge);
  // The folder dialog, titled with its purpose, opens at the folder in the box (when it
  // exists) or at DefaultFolder; the folder chosen is remembered.
  void ChooseFolder();
  static void RememberFolder(const QString &folder);
  static inline const QString kFolderSection = QStringLiteral("ScanWizard");
  static inline const QString kLastFolderKey = QStringLiteral("LastFolder");
  // While a folder scan runs: the stop question; true when the dialog may close.
  bool MayClose();

  TVynLocalManager *localMan_ = nullptr;
  TVynSongsManager *songsMan_ = nullptr;
  bool scanning_ = false;
  bool advancedShown_ = true;
  bool paused_ = false;
  QStringList files_;
  int next_ = 0;
  QTimer *stepper_;
};
