/*
 * Runs a background upgrade check in three stages: stage 0 checks the program, stage 1 the
 * engines, and stage 2 waits for the next round. A one-second timer starts stage 0 once a
 * randomized interval has passed. The upgrade component (updMain) calls back into BeginUpgrade and
 * EndUpgrade, and every path that moves on goes through PostNextStage. A program upgrade either
 * replaces the program in its own folder and restarts through a helper, or opens a download link.
 * Engine downloads wait in an owner-only staging folder and are swapped in with one rename. Start
 * must run after construction; StartOnlineUpgradeCenter does this.
 */
#include "shell/web/OnlineUpgradeCenter.h"

#include "Components/EasySystem/Controls/UltraFileManager.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraFileVersion.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "online/search/VynSongSearchManager.h"
#include "shell/common/GlobalResource.h"
#include "shell/web/UpgradeDialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the parent if needed, then a uniquely named folder from the prefix plus six generated
// characters. Returns its path with a trailing slash, so callers can append file names directly,
// or an empty string on failure.
QString MakeOwnerOnlyFolder(const QString &parent, const QString &prefix) {
  if (!QDir().mkpath(parent))
    return {};
  QByteArray pattern = QFile::encodeName(QDir(parent).filePath(prefix + QStringLiteral("XXXXXX")));
  if (!::mkdtemp(pattern.data())) // mode 0700
    return {};
  return QFile::decodeName(pattern) + u'/';
}

// An empty path counts as success, so a cleared staging folder makes this a no-op.
bool RemoveFolder(const QString &folder) {
  return folder.isEmpty() || QDir(folder).removeRecursively();
}

} // namespace

TfmOnlineUpgradeCenter::TfmOnlineUpgradeCenter(QWidget *owner, std::function<int(int)> random)
    : QWidget(owner), random_(std::move(random)) {
  // Without an injected source, random_(n) is a uniform value in [0, n).
  if (!random_)
    random_ = [](int n) { return int(QRandomGenerator::global()->bounded(n)); };
  setObjectName(QStringLiteral("fmOnlineUpgradeCenter"));
  setWindowFlags(Qt::Tool);
  setFixedSize(200, 160);
  auto *layout = new QVBoxLayout(this);
  lbInfo = new QLabel(this);
  lbInfo->setObjectName(QStringLiteral("lbInfo"));
  lbInfo->setWordWrap(true);
  pbDownProgress = new QProgressBar(this);
  pbDownProgress->setObjectName(QStringLiteral("pbDownProgress"));
  pbDownProgress->setFormat(QStringLiteral("%p%"));
  layout->addWidget(lbInfo);
  layout->addWidget(pbDownProgress);
  lang_ = UltraNewTextStore(QStringLiteral("fmOnlineUpgradeCenter"), this, this);

  updMain = new TauAutoUpgrader(this);
  tmUpgradeCheck = new QTimer(this);
  tmUpgradeCheck->setInterval(1000);
  connect(tmUpgradeCheck, &QTimer::timeout, this, &TfmOnlineUpgradeCenter::UpgradeCheckTimer);

  ServerUrl = Upgrade::ServerUrl(OptionsIniName);
  PublicKey = Upgrade::ReleaseKey();
  ProgramFile = QCoreApplication::applicationFilePath();
  if (fmGlobalResource) {
    DownloadPage = fmGlobalResource->slMain->GetText(QStringLiteral("DownloadHomePage"));
    if (TVynMediaSettings *settings = fmGlobalResource->MediaSettings())
      Settings = settings->GeneralSet;
  }
  // Without the DEBUG switch the interval is 60000 plus random_(180000) ms, between 60 s and just
  // under 240 s; a draw of 30000 gives 90 s.
  checkInterval_ = CommandLine && CommandLine->FindSwitch(QStringLiteral("DEBUG"))
                       ? 10000
                       : qint64(random_(180000)) + 60000;

  // handling_ is true only while BeginUpgrade or EndUpgrade runs, and is restored on return.
  updMain->OnBeginUpgrade = [this](const QString &, int method, const QStringList &files,
                                   bool &canUpgrade) {
    const QScopedValueRollback guard(handling_, true);
    BeginUpgrade(method, files, canUpgrade);
  };
  updMain->OnEndUpgrade = [this] {
    const QScopedValueRollback guard(handling_, true);
    EndUpgrade();
  };
  // Percent is shown only in stage 0; 512 of 2048 bytes gives 25, and an unknown size (0) gives 0.
  updMain->OnProgress = [this](const QString &, qint64 size, qint64 read) {
    if (stage_ == 0)
      pbDownProgress->setValue(size > 0 ? int(qRound(double(read) / double(size) * 100)) : 0);
  };
  // No update, no information file, an unreachable host or a declined upgrade move on;
  // the other failures leave the centre in its stage with the timer off until next start.
  const auto moveOn = [this] { PostNextStage(); };
  updMain->OnNoUpdateAvailable = moveOn;
  updMain->OnNoInfoFile = moveOn;
  updMain->OnHostUnreachable = [moveOn](const QString &, const QString &) { moveOn(); };
  updMain->OnLaterUpgrade = moveOn;
  // Abort and a lost connection only drop the staging folder; no next stage is posted.
  updMain->OnAborted = [this] { RemoveStaging(); };
  updMain->OnConnLost = [this] { RemoveStaging(); };
  updMain->OnDoOwnCloseAppMethod = [this] {
    if (OnCloseProgram)
      OnCloseProgram();
  };
}

// OnAborted is cleared before the abort so the abort cannot call back into this object; the
// staging folder is then removed directly.
TfmOnlineUpgradeCenter::~TfmOnlineUpgradeCenter() {
  if (quittingListener_)
    TfmUltraGlobalRes::RemoveQuittingListener(quittingListener_);
  updMain->OnAborted = nullptr;
  if (updMain->IsBusy())
    updMain->Abort();
  RemoveStaging();
}

// Made on first use and kept for the centre's lifetime.
TfmAskUpgrade *TfmOnlineUpgradeCenter::AskWindow() {
  if (!askWindow_)
    askWindow_ = std::make_unique<TfmAskUpgrade>(nullptr, NotesProfile);
  return askWindow_.get();
}

TfmPromptMsg *TfmOnlineUpgradeCenter::PromptWindow() {
  if (!promptWindow_)
    promptWindow_ = std::make_unique<TfmPromptMsg>();
  return promptWindow_.get();
}

void TfmOnlineUpgradeCenter::Start() {
  // Back-dating by 0 to 119 s brings the first check forward. With a 90 s interval and a draw of
  // 30, the first check comes once just over 60 s have passed.
  startTick_ = UltraTickCount() - qint64(random_(120)) * 1000;
  tmUpgradeCheck->start();
}

void TfmOnlineUpgradeCenter::AbortUpgrade() {
  tmUpgradeCheck->stop();
  if (updMain->IsBusy())
    updMain->Abort();
}

// With no server or automatic upgrade switched off, the timer keeps ticking, so a later settings
// change takes effect. The check needs strictly more than checkInterval_ ms since startTick_.
void TfmOnlineUpgradeCenter::UpgradeCheckTimer() {
  if (ServerUrl.isEmpty() || (Settings && !Settings->UpgradeAutomatically))
    return;
  const qint64 now = UltraTickCount();
  if (now - startTick_ <= checkInterval_)
    return;
  tmUpgradeCheck->stop();
  GoStage(0);
  StartCheck();
  startTick_ = now;
}

// Stage 2 only records the stage and copies the key and CA file; only stages 0 and 1 point the
// component at an information file and a version.
void TfmOnlineUpgradeCenter::GoStage(int stage) {
  stage_ = stage;
  updMain->CaFile = CaFile;
  updMain->PublicKey = PublicKey;
  if (stage == 0) {
    updMain->InfoFileURL = ServerUrl + QLatin1String(kProgramInfoPath);
    updMain->VersionNumber = ProgramVersion();
  } else if (stage == 1) {
    updMain->InfoFileURL = ServerUrl + QLatin1String(kEnginesInfoPath);
    updMain->VersionNumber = InstalledEnginesVersion();
  }
}

// After the component has finished its own event.
void TfmOnlineUpgradeCenter::PostNextStage() {
  // nextStagePending_ stays true until the deferred call runs; the zero timer is bound to this
  // object, so it is dropped if the centre is destroyed first.
  nextStagePending_ = true;
  QTimer::singleShot(0, this, [this] {
    nextStagePending_ = false;
    NextStage();
  });
}

// The stage is raised before the test: from stage 0 the engines check starts. From stage 1 the
// stage is clamped to 2, startTick_ is reset and the timer restarted, so the next round waits a
// full interval.
void TfmOnlineUpgradeCenter::NextStage() {
  RemoveStaging();
  GoStage(stage_ + 1);
  if (stage_ >= 2) {
    stage_ = 2;
    startTick_ = UltraTickCount();
    tmUpgradeCheck->start();
    return;
  }
  StartCheck();
}

// While the component is busy nothing starts, and this call brings no callback.
void TfmOnlineUpgradeCenter::StartCheck() {
  if (!updMain->IsBusy())
    updMain->CheckForUpdate();
}

QString TfmOnlineUpgradeCenter::ProgramVersion() const {
  TUltraVersion version;
  version.SetFileName(ProgramFile);
  return QStringLiteral("%1.%2.%3.%4")
      .arg(version.MainVersion)
      .arg(version.SubVersion)
      .arg(version.SubVersionIndex)
      .arg(version.BuildNumber);
}

QString TfmOnlineUpgradeCenter::UserEnginesFolder() const {
  return VynEnginesFolder(QStringLiteral("Engines/"));
}

// Empty when no Engines.ini exists; GoStage passes that as the installed version.
QString TfmOnlineUpgradeCenter::InstalledEnginesVersion() const {
  const QString file = UserEnginesFolder() + QStringLiteral("Engines.ini");
  if (!QFileInfo(file).isFile())
    return {};
  TUltraRegIniFile ini;
  ini.SetPath(file);
  return ini.ReadString(QStringLiteral("Engines"), QStringLiteral("Version"), {});
}

// In-place replacement needs the program folder to be owned by the effective user and writable,
// with the helper present and executable beside the program.
bool TfmOnlineUpgradeCenter::CanReplaceProgram() const {
  const QFileInfo program(ProgramFile);
  const QString folder = program.absolutePath();
  struct stat st {};
  if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || st.st_uid != ::geteuid() ||
      ::access(QFile::encodeName(folder).constData(), W_OK) != 0)
    return false;
  const QFileInfo helper(folder + u'/' + QLatin1String(kHelperName));
  return helper.isFile() && helper.isExecutable();
}

void TfmOnlineUpgradeCenter::BeginUpgrade(int method, const QStringList &files, bool &canUpgrade) {
  if (stage_ == 1) {
    // Engines are staged in a fresh owner-only folder; the upgrade is accepted only if that folder
    // could be made.
    stagingFolder_ = MakeOwnerOnlyFolder(UserDataPath, QStringLiteral(".UpgradeStaging-"));
    updMain->StagingFolder = stagingFolder_;
    updMain->RestartNeeded = false;
    canUpgrade = !stagingFolder_.isEmpty();
    return;
  }
  if (stage_ != 0) {
    canUpgrade = false;
    return;
  }
  // If the first file is not the program itself (for example a differently named setup program),
  // that file becomes the link. With no files the download page is used.
  QString link = DownloadPage;
  const QFileInfo program(ProgramFile);
  // Only method 0 replaces files; a setup program is a link like any other address.
  const bool ownProgram =
      method == umSelfUpgrade && !files.isEmpty() && Upgrade::FileNameOfUrl(files.first()) == program.fileName();
  if (!files.isEmpty() && !ownProgram)
    link = files.first();
  programMode_ = ownProgram && CanReplaceProgram();
  updMain->RestartNeeded = programMode_;
  // The user is asked only when AutoUpgradeNoAsk is off; the setting short-circuits the question.
  const bool accept =
      (Settings && Settings->AutoUpgradeNoAsk) ||
      AskWindow()->AskUpgrade(ServerUrl + QLatin1String(kWhatsNewPath));
  canUpgrade = false;
  if (!accept)
    return;
  if (!programMode_) {
    UltraOpenUrlOrSay(link);
    return;
  }
  // The window refuses to close while files are replaced, and staging goes into the program folder
  // itself.
  canClose_ = false;
  updMain->StagingFolder = program.absolutePath() + u'/';
  updMain->ProgramFile = program.absoluteFilePath();
  updMain->RestartProgram = program.absolutePath() + u'/' + QLatin1String(kHelperName);
  hide();
  canUpgrade = true;
}

void TfmOnlineUpgradeCenter::EndUpgrade() {
  if (stage_ == 0) {
    const bool noAsk = Settings && Settings->AutoUpgradeNoAsk;
    // Unasked downloads make this prompt the question: only OK restarts.
    // Asked before: the prompt only counts down to the restart, however it closes.
    const bool restart = PromptWindow()->ShowCountdownPrompt(
                             lang_->GetText(QStringLiteral("Prompt_UpgradeDoneToRestartProgram")),
                             true, TfmPromptMsg::kDefaultDuration, !noAsk) ||
                         !noAsk;
    updMain->RestartNeeded = restart;
    if (restart) {
      // On restart no next stage is posted and the program is marked as terminating.
      canClose_ = true;
      if (fmUltraGlobalRes)
        fmUltraGlobalRes->SetTerminating(true);
      return; // the program ends with the hand-over
    }
  } else if (stage_ == 1) {
    updMain->RestartNeeded = false;
    // The callback runs only after a successful swap; the next stage is posted either way and
    // removes the staging folder.
    if (SwapEngines() && OnEnginesUpgraded)
      OnEnginesUpgraded();
  }
  PostNextStage();
}

// The new set (the current files and the verified downloads) is made beside the per-user
// engines folder and exchanged with it in one rename, so a search never sees a mixed set.
bool TfmOnlineUpgradeCenter::SwapEngines() {
  const QString target = QDir::cleanPath(VynUserEnginesFolder(QStringLiteral("Engines/")));
  const QString parent = QFileInfo(target).path();
  const QString current = UserEnginesFolder();
  const QString fresh = MakeOwnerOnlyFolder(parent, QStringLiteral(".Engines-"));
  if (fresh.isEmpty())
    return false;
  bool ok = true;
  // Regular files of the current set, hidden ones included and symlinks skipped, are copied first.
  // Each staged download, named with the staged suffix, is then renamed over its own name, so it
  // replaces a copied file of the same name. After the first failure no further steps run.
  const QFileInfoList entries = QDir(current).entryInfoList(QDir::Files | QDir::Hidden);
  for (const QFileInfo &entry : entries)
    if (!entry.isSymLink())
      ok = ok && QFile::copy(entry.absoluteFilePath(), fresh + entry.fileName());
  for (const Upgrade::TUpgradeFile &file : updMain->Info().Files) {
    const QString staged = stagingFolder_ + file.Name + QLatin1String(Upgrade::kStagedSuffix);
    ok = ok && std::rename(QFile::encodeName(staged).constData(),
                           QFile::encodeName(fresh + file.Name).constData()) == 0;
  }
  const QByteArray from = QFile::encodeName(QDir::cleanPath(fresh));
  const QByteArray to = QFile::encodeName(target);
  if (ok) {
    // A dangling symlink also counts as existing. RENAME_EXCHANGE needs both names present and
    // swaps them atomically; otherwise a plain rename moves the new set into place.
    const bool exists = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
    ok = exists ? ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0
                : std::rename(from.constData(), to.constData()) == 0;
  }
  // After an exchange the old set lies in Fresh; after a failure the unfinished new one.
  RemoveFolder(fresh);
  return ok;
}

void TfmOnlineUpgradeCenter::RemoveStaging() {
  // The member is cleared before removal, so a second call does nothing.
  RemoveFolder(std::exchange(stagingFolder_, QString()));
}

void TfmOnlineUpgradeCenter::closeEvent(QCloseEvent *event) {
  // While a program upgrade is running, close requests are ignored; an accepted close only hides
  // the window.
  if (!canClose_) {
    event->ignore();
    return;
  }
  event->accept();
  hide();
}

// The centre is a child of the main window. Both callbacks hold guarded pointers, so they do
// nothing once their window is gone. The timer starts here.
TfmOnlineUpgradeCenter *StartOnlineUpgradeCenter(QWidget *mainWindow,
                                                 std::function<void()> enginesUpgraded) {
  auto *centre = new TfmOnlineUpgradeCenter(mainWindow);
  centre->OnEnginesUpgraded = std::move(enginesUpgraded);
  centre->OnCloseProgram = [mainWindow = QPointer<QWidget>(mainWindow)] {
    if (mainWindow)
      mainWindow->close();
  };
  // Runs on the thread that sets the flag, which is the UI thread of this program.
  centre->quittingListener_ = TfmUltraGlobalRes::AddQuittingListener(
      [centre = QPointer<TfmOnlineUpgradeCenter>(centre)] {
        if (centre && fmUltraGlobalRes && fmUltraGlobalRes->Terminating())
          centre->AbortUpgrade();
      });
  centre->Start();
  return centre;
}
