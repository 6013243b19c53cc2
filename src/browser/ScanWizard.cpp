/*
 * Runs the library-scan dialog, which has a simple panel offering a whole-computer scan and an
 * advanced panel that scans one folder with a progress bar. A computer scan is handed to the songs
 * manager and the dialog accepts at once. A folder scan pauses the manager's threads and starts an
 * import. It then follows the ImportListed, ImportingFile and ImportEnded signals until EndScan
 * resumes the threads and accepts. Three flags drive this: scanning_ marks a scan not stopped by
 * the user, importing_ an import not yet ended, and paused_ threads still to resume. The
 * destructor, StopScan and MayClose read these flags to stop and resume in order, and the last
 * folder chosen is kept in the options file.
 */
#include "browser/ScanWizard.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraWindowPlace.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/CommonLib/VynFormatsIntf.h"
#include "library/VynLocalManager.h"
#include "library/VynSongsManager.h"

#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <cmath>


namespace {

// Creates a child owned by parent and gives it the object name.
template <class T> T *Named(QWidget *parent, const char *name) {
  auto *widget = new T(parent);
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// A line edit that reports double clicks.
class TFolderEdit : public QLineEdit {
public:
  using QLineEdit::QLineEdit;
  // Called after the line edit's own double-click handling; when empty, a double click does
  // nothing more.
  std::function<void()> OnDblClick;

protected:
  void mouseDoubleClickEvent(QMouseEvent *event) override {
    QLineEdit::mouseDoubleClickEvent(event);
    if (OnDblClick)
      OnDblClick();
  }
};

} // namespace

TfmScanWizard::TfmScanWizard(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("fmScanWizard"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pnlSimple = Named<QWidget>(this, "pnlSimple");
  // Both panels have fixed heights, so SetAdvanced can size the window as their sum.
  pnlSimple->setFixedHeight(kSimpleHeight);
  auto *simple = new QVBoxLayout(pnlSimple);
  lbReadyTitle = Named<QLabel>(pnlSimple, "lbReadyTitle");
  QFont bold = lbReadyTitle->font();
  bold.setBold(true);
  lbReadyTitle->setFont(bold);
  lbMovedNote = Named<QLabel>(pnlSimple, "lbMovedNote");
  lbHistoryNote = Named<QLabel>(pnlSimple, "lbHistoryNote");
  for (QLabel *label : {lbReadyTitle, lbMovedNote, lbHistoryNote}) {
    label->setWordWrap(true);
    simple->addWidget(label);
  }
  simple->addStretch(1);
  auto *simpleButtons = new QHBoxLayout;
  btnSwitch = Named<QPushButton>(pnlSimple, "btnSwitch");
  btnContinue = Named<QPushButton>(pnlSimple, "btnContinue");
  simpleButtons->addWidget(btnSwitch);
  simpleButtons->addStretch(1);
  simpleButtons->addWidget(btnContinue);
  simple->addLayout(simpleButtons);
  layout->addWidget(pnlSimple);

  pnlAdvanced = Named<QWidget>(this, "pnlAdvanced");
  pnlAdvanced->setFixedHeight(kAdvancedHeight);
  auto *advanced = new QVBoxLayout(pnlAdvanced);
  rgScanMode = Named<QGroupBox>(pnlAdvanced, "rgScanMode");
  auto *modes = new QHBoxLayout(rgScanMode);
  rbScanComputer = Named<QRadioButton>(rgScanMode, "rbScanComputer");
  rbScanFolder = Named<QRadioButton>(rgScanMode, "rbScanFolder");
  modes->addWidget(rbScanComputer);
  modes->addWidget(rbScanFolder);
  advanced->addWidget(rgScanMode);
  auto *folderRow = new QHBoxLayout;
  auto *folderEdit = new TFolderEdit(pnlAdvanced);
  folderEdit->setObjectName(QStringLiteral("edScanFolder"));
  // A double click in the folder box opens the same chooser as btnSelectFolder.
  folderEdit->OnDblClick = [this] { ChooseFolder(); };
  edScanFolder = folderEdit;
  btnSelectFolder = Named<QPushButton>(pnlAdvanced, "btnSelectFolder");
  btnSelectFolder->setText(QStringLiteral("..."));
  folderRow->addWidget(edScanFolder, 1);
  folderRow->addWidget(btnSelectFolder);
  advanced->addLayout(folderRow);
  edScanFileName = Named<QLineEdit>(pnlAdvanced, "edScanFileName");
  edScanFileName->setReadOnly(true);
  advanced->addWidget(edScanFileName);
  labelScanCount = Named<QLabel>(pnlAdvanced, "labelScanCount");
  advanced->addWidget(labelScanCount);
  pbScan = Named<QProgressBar>(pnlAdvanced, "pbScan");
  pbScan->setRange(0, 100);
  pbScan->setFormat(QStringLiteral("%p%"));
  advanced->addWidget(pbScan);
  advanced->addStretch(1);
  auto *buttons = new QHBoxLayout;
  btnBeginScan = Named<QPushButton>(pnlAdvanced, "btnBeginScan");
  btnStopScan = Named<QPushButton>(pnlAdvanced, "btnStopScan");
  btnClose = Named<QPushButton>(pnlAdvanced, "btnClose");
  buttons->addStretch(1);
  for (QPushButton *button : {btnBeginScan, btnStopScan, btnClose})
    buttons->addWidget(button);
  advanced->addLayout(buttons);
  layout->addWidget(pnlAdvanced);
  // With no auto-default button, Enter in a line edit clicks none of these buttons.
  for (QPushButton *button :
       {btnSwitch, btnContinue, btnSelectFolder, btnBeginScan, btnStopScan, btnClose})
    button->setAutoDefault(false);

  connect(btnSwitch, &QPushButton::clicked, this, [this] { SetAdvanced(!advancedShown_); });
  // Continue always scans the whole computer, whatever mode the advanced panel shows.
  connect(btnContinue, &QPushButton::clicked, this, [this] {
    rbScanComputer->setChecked(true);
    BeginScan();
  });
  connect(btnBeginScan, &QPushButton::clicked, this, [this] { BeginScan(); });
  connect(btnStopScan, &QPushButton::clicked, this, [this] { StopScan(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnSelectFolder, &QPushButton::clicked, this, [this] { ChooseFolder(); });
  // The folder box is visible only in folder mode.
  connect(rbScanFolder, &QRadioButton::toggled, this,
          [this](bool on) { edScanFolder->setVisible(on); });

  slMain = UltraNewTextStore(QStringLiteral("fmScanWizard"), this);
  UltraBindTexts(slMain, this, [this] {
    setWindowTitle(slMain->GetText(QStringLiteral("TfmScanWizard")));
  });

  // The box starts with the remembered folder and the computer mode checked. It is hidden
  // explicitly because checking rbScanComputer does not toggle rbScanFolder on.
  edScanFolder->setText(StartFolder());
  rbScanComputer->setChecked(true);
  edScanFolder->setVisible(false);
  SetAdvanced(false);
}

// Disconnecting first keeps an ImportEnded raised by StopImport from reaching this dialog while it
// is being destroyed. Then a running import is stopped and paused threads are resumed.
TfmScanWizard::~TfmScanWizard() {
  if (!songsMan_)
    return;
  disconnect(songsMan_, nullptr, this, nullptr);
  if (importing_)
    songsMan_->StopImport();
  if (paused_)
    songsMan_->ResumeAllThreads();
}

// Signals are reconnected only when the manager changes. A null manager disconnects the old one
// and leaves localMan_ as it was.
void TfmScanWizard::SetSongsManager(TVynSongsManager *songsMan) {
  if (songsMan_ != songsMan) {
    if (songsMan_)
      disconnect(songsMan_, nullptr, this, nullptr);
    songsMan_ = songsMan;
    if (songsMan) {
      connect(songsMan, &TVynSongsManager::ImportListed, this, &TfmScanWizard::ImportListed);
      connect(songsMan, &TVynSongsManager::ImportingFile, this, &TfmScanWizard::ImportingFile);
      connect(songsMan, &TVynSongsManager::ImportEnded, this, &TfmScanWizard::ImportEnded);
    }
  }
  if (songsMan)
    localMan_ = songsMan->LocalMan();
}

void TfmScanWizard::SetAdvanced(bool shown) {
  // An unchanged state returns early, without touching the panel, buttons or height.
  if (shown == advancedShown_)
    return;
  advancedShown_ = shown;
  pnlAdvanced->setVisible(shown);
  btnContinue->setVisible(!shown);
  btnSwitch->setText(shown ? QStringLiteral("<<") : QStringLiteral(">>"));
  // The window height is the simple panel alone, or both panels.
  setFixedHeight(shown ? kSimpleHeight + kAdvancedHeight : kSimpleHeight);
}

void TfmScanWizard::Prepare() {
  // Showing and then hiding gets past SetAdvanced's early return, so the panel, the buttons and
  // the height are applied even when advancedShown_ is already false.
  SetAdvanced(true);
  SetAdvanced(false);
  labelScanCount->clear();
  btnBeginScan->setEnabled(true);
  btnStopScan->setEnabled(false);
  rbScanComputer->setChecked(true);
  pbScan->setValue(0);
  edScanFileName->clear();
}

int TfmScanWizard::Execute() {
  Prepare();
  UltraPlaceCentred(*this);
  return exec();
}

QString TfmScanWizard::DefaultFolder() {
  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  // The user's music folder when it exists, else the home folder.
  return !music.isEmpty() && QDir(music).exists() ? music : QDir::homePath();
}

QString TfmScanWizard::StartFolder() {
  const QString last =
      TUltraIniFile(OptionsIniName).ReadString(kFolderSection, kLastFolderKey, QString());
  // The remembered folder only while it still exists.
  return !last.isEmpty() && QDir(last).exists() ? last : DefaultFolder();
}

void TfmScanWizard::RememberFolder(const QString &folder) {
  TUltraIniFile(OptionsIniName).WriteString(kFolderSection, kLastFolderKey, folder);
}

void TfmScanWizard::ChooseFolder() {
  const QString typed = edScanFolder->text();
  const QString start = !typed.isEmpty() && QDir(typed).exists() ? typed : DefaultFolder();
  const QString folder = TDialogService::Instance().SelectFolder(
      slMain->GetText(QStringLiteral("strChooseScanFolder")), start);
  if (folder.isEmpty())
    return;
  edScanFolder->setText(folder);
  RememberFolder(folder);
}

void TfmScanWizard::BeginScan() {
  // Ignored while a folder scan or its import is still running.
  if (Scanning())
    return;
  if (rbScanComputer->isChecked()) {
    if (localMan_) {
      // A computer scan starts from ScanMode 0 with its position reset, and any running scan is
      // stopped before the rescan.
      localMan_->ScanMode = 0;
      localMan_->ResetScanPosition();
    }
    if (songsMan_) {
      songsMan_->StopScan();
      songsMan_->RescanComputer();
    }
    // The computer scan runs on without the dialog, which closes as accepted at once.
    accept();
    return;
  }
  QString folder = edScanFolder->text();
  // A trailing slash is added: "/home/u/Music" becomes "/home/u/Music/". The text as typed is what
  // gets remembered.
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  // An empty or missing folder does nothing, with no message.
  if (!folder.isEmpty() && QDir(folder).exists()) {
    RememberFolder(edScanFolder->text());
    ScanFolder(folder);
  }
}

void TfmScanWizard::ShowProgress(const QString &count, int gauge) {
  labelScanCount->setText(count);
  pbScan->setValue(gauge);
}

void TfmScanWizard::ScanFolder(const QString &folder) {
  pbScan->setValue(0);
  labelScanCount->clear();
  edScanFileName->clear();
  if (!songsMan_ || !VynMediaFormats)
    return;
  // The manager's threads are paused for the import; paused_ records that EndScan or the
  // destructor must resume them.
  songsMan_->PauseAllThreads();
  paused_ = true;
  scanning_ = true;
  btnBeginScan->setEnabled(false);
  btnStopScan->setEnabled(true);
  // Its start ends an import that ran before, whose end is not this scan's.
  songsMan_->ImportFolder(folder);
  // importing_ is set only after the call, so an ImportEnded delivered during the call for the
  // earlier import meets the check in ImportEnded and is ignored.
  importing_ = true;
}

void TfmScanWizard::ImportListed(int files) {
  // The listed file count shows with an empty gauge.
  if (importing_ && scanning_)
    ShowProgress(QString::number(files), 0);
}

void TfmScanWizard::ImportingFile(const QString &file, int added, int files) {
  // The files check keeps the division below from dividing by zero.
  if (!importing_ || !scanning_ || files <= 0)
    return;
  // The count and the gauge first: whoever follows the file's name sees them with it.
  ShowProgress(QString::number(files - added - 1),
               int(std::lround(double(added) / files * 100)));
  edScanFileName->setText(file);
  // Refreshes are coalesced: while one is queued, later files only update the progress.
  if (refreshQueued_)
    return;
  // One refresh notice per turn of the event loop: the import adds its files in slices.
  refreshQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The flag is cleared before refreshing, so a file added after this point queues a new
        // refresh.
        refreshQueued_ = false;
        if (songsMan_)
          songsMan_->DoRefreshMediaBrowser();
      },
      Qt::QueuedConnection);
}

void TfmScanWizard::ImportEnded() {
  // An end arriving when no import of this dialog runs is ignored.
  if (!importing_)
    return;
  importing_ = false;
  // A stopped scan skips the full gauge but still ends here.
  if (scanning_)
    ShowProgress(labelScanCount->text(), 100);
  EndScan();
}

void TfmScanWizard::EndScan() {
  labelScanCount->clear();
  edScanFileName->clear();
  pbScan->setValue(0);
  btnBeginScan->setEnabled(true);
  btnStopScan->setEnabled(false);
  // Only a scan that was not stopped closes the dialog; after Stop the dialog stays open for
  // another scan.
  const bool finished = scanning_;
  scanning_ = false;
  // Threads are resumed once, and paused_ is cleared so the destructor does not resume them again.
  if (paused_ && songsMan_) {
    paused_ = false;
    songsMan_->ResumeAllThreads();
  }
  if (finished)
    accept();
}

bool TfmScanWizard::Scanning() const {
  return scanning_ || importing_;
}

void TfmScanWizard::StopScan() {
  if (!scanning_)
    return;
  // Clearing scanning_ first makes the coming ImportEnded leave the dialog open.
  scanning_ = false;
  // Ends the import after the file being added; its end (at once, or after the current
  // turn when stopped from inside the adding) ends the scan here.
  if (importing_ && songsMan_)
    songsMan_->StopImport();
}

bool TfmScanWizard::MayClose() {
  // Only a scan not yet stopped asks the user. A Yes stops it and ends it at once, without waiting
  // for the import's end.
  if (!scanning_)
    return true;
  if (TDialogService::Instance().MessageDlg(slMain->GetText(QStringLiteral("strAskStopScan")),
                                            TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
    return false;
  StopScan();
  EndScan();
  return true;
}

void TfmScanWizard::reject() {
  // Esc and the Close button both come here; a No keeps the dialog open.
  if (MayClose())
    QDialog::reject();
}

void TfmScanWizard::closeEvent(QCloseEvent *event) {
  // Closing from the title bar asks the same question; a No ignores the close.
  if (MayClose())
    QDialog::closeEvent(event);
  else
    event->ignore();
}
