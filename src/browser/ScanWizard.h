#pragma once

// The scan wizard: a fresh background scan of the whole computer by the library's scan
// engine, or a scan of one folder now, whose media files are added one by one while the
// dialog shows the progress.
//
// The folder scan is the songs manager's folder import: its worker lists the folder and
// reads the files' tags, and the window's thread adds them in short slices, so the window
// stays free from Begin on. The dialog follows the import's events: the count once listed,
// then the file being added, the count left and the gauge before each file; the stop
// button, Esc and the close question act between files (and end a listing between two
// folders). The library threads are paused for the whole folder scan and resumed on every
// path. UI thread only.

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
  // The import's events, while it is this dialog's.
  void ImportListed(int files);
  void ImportingFile(const QString &file, int added, int files);
  void ImportEnded();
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
  QPointer<TVynSongsManager> songsMan_;
  bool scanning_ = false;
  bool advancedShown_ = true;
  bool paused_ = false;
  bool importing_ = false;       // the songs manager's import is this dialog's folder scan
  bool refreshQueued_ = false;   // the library window's refresh asked for after this turn
};
