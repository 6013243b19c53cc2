// The scan side of the local manager: the scan lists, the scan modes and the scan thread.

#include "library/VynLocalManager.h"

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/EasySystem/Core/System/UltraDirectory.h"
#include "Components/EasySystem/Core/System/UltraFolderWalk.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/EasySystem/Core/Threads/ThreadEx.h"
#include "Components/Platform/AtomicFile.h"
#include "Components/Platform/FileModes.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "library/scan/UltraScanFrame.h"
#include "library/VynLibrarySaver.h"
#include "library/model/VynMediaManager.h"

#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <unistd.h>

namespace {

// Section of the options settings file under which ScanMode, LastScanPath and SkipLastPath are
// read and written.
const char *const ScanSection = "Scan Local Computer";
// The names of the three editable list files. LoadScanLists and ScanListFiles join each one to
// WorkPath.
const char *const GeneralMusicPathsFile = "GeneralMusicPaths.dat";
const char *const ExcludeRootPathsFile = "ExcludeRootPaths.dat";
const char *const ScanFileExtsFile = "ScanFileExts.dat";

// These are used when GeneralMusicPaths.dat is missing or empty. Each ends in "/", which
// FindFoldersNoCase splits into folder names. QuickScan tries each one below every walked drive
// root and below the personal folder.
const char *const DefaultGeneralMusicPaths[] = {
    "MP3/",      "MP3Z/",      "MY MUSIC/",    "MY MUSICS/",   "MUSIC/",    "MUSICS/",
    "MOVIE/",    "MOVIES/",    "VIDEO/",       "VIDEOS/",      "MY VIDEO/", "MY VIDEOS/",
    "DOWNLOAD/", "DOWNLOADS/", "MY DOWNLOAD/", "MY DOWNLOADS/"};
// These are the default root folder names that BuildExcludeSets looks for on each fixed mount.
// LoadScanLists adds ".Trash-<uid>" to these defaults only, never to a list read from the file.
const char *const DefaultExcludeRootNames[] = {"Inetpub",
                                               "System Volume Information",
                                               "Recycled",
                                               "Recycler",
                                               "Documents and Settings",
                                               "Program Files",
                                               "lost+found",
                                               ".Trash"};
// LoadScanLists appends each of these to ScanFileExts when it is missing, compared with case
// ignored. This happens whatever the file or the formats module supplied.
const char *const PicturePatterns[] = {"*.JPG", "*.JPEG", "*.GIF", "*.PNG", "*.BMP"};
// This system keeps no Windows, system or program-files folder; its own trees stand in.
const char *const SystemTrees[] = {"/bin/", "/boot/", "/etc/",  "/lib/", "/lib32/", "/lib64/",
                                   "/opt/", "/sbin/", "/snap/", "/usr/", "/var/"};

// True only for an existing regular file with at least one byte, so a zero-length list file falls
// back to the defaults just as a missing one does.
bool NonEmptyFile(const QString &fileName) {
  const QFileInfo info(fileName);
  return info.isFile() && info.size() > 0;
}

// N comes from the array type, so every entry is taken without a count being passed; each is
// decoded as UTF-8.
template <std::size_t N> QStringList ListOf(const char *const (&items)[N]) {
  QStringList list;
  for (const char *item : items)
    list << QString::fromUtf8(item);
  return list;
}

// The folders below Base that match Relative ("MY MUSIC/", one or more names) with ASCII
// case ignored, each with a final "/".
QStringList FindFoldersNoCase(const QString &base, const QString &relative) {
  // The set starts as the base alone. For each segment it is replaced by every matching subfolder
  // of every folder found so far, so case variants at one level all survive. Example: base
  // "/data/" with "MY MUSIC/" gives the one segment "MY MUSIC"; entries "My Music" and "my music"
  // both match, giving "/data/My Music/" and "/data/my music/". A segment that matches nothing
  // empties the set.
  QStringList found{base};
  for (const QString &name : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    QStringList next;
    for (const QString &folder : found) {
      QList<TUltraSearchRec> entries;
      UltraReadFolder(folder, entries);
      for (const TUltraSearchRec &e : entries)
        if (e.Kind == TUltraSearchRec::skFolder && UltraCompareTextNoCase(e.Name, name) == 0)
          next << folder + e.Name + QLatin1Char('/');
    }
    found = next;
  }
  // A relative with no segments (empty, or only "/") leaves the set as {base}. That case is
  // answered as nothing found rather than the base itself.
  return found == QStringList{base} ? QStringList() : found;
}

// Each pattern is followed by ";", the last one included: {"*.MP3","*.JPG"} gives "*.MP3;*.JPG;".
QString JoinedExts(const QStringList &patterns) {
  QString exts;
  for (const QString &p : patterns)
    exts += p + QLatin1Char(';');
  return exts;
}

} // namespace

// Execute runs the manager's RunScan through a raw pointer, so the manager has to stop and join
// this thread before it goes; the destructor does this through StopScanThread.
class TVynScanFileThread : public TThreadEx {
public:
  explicit TVynScanFileThread(TVynLocalManager *manager) : manager_(manager) {
    // A low priority (nice 15) rather than the idle class: a thread of the idle class gets
    // next to no processor while every core is busy, so on a loaded machine a scan would
    // never end; at nice 15 it still yields to everything else.
    SetPriority(tpLowest);
  }

protected:
  void Execute() override { manager_->RunScan(); }

private:
  TVynLocalManager *manager_;
};

// WorkPath starts at UserDataPath. The frame starts with soCheckFiles alone until a scan step sets
// its own options.
TVynLocalManager::TVynLocalManager()
    : WorkPath(UserDataPath), MediaManager_(std::make_unique<TVynMediaManager>()),
      ScanFrame_(std::make_unique<TUltraScanFrame>()) {
  ScanFrame_->Options = TUltraScanFrame::soCheckFiles;
}

TVynLocalManager::~TVynLocalManager() {
  // alive_ is released first, so an end-of-run event already posted finds its weak pointer expired
  // and returns. Only then is the thread stopped and joined.
  alive_.reset();
  StopScanThread();
}

// ---- the lists ----

QStringList TVynLocalManager::LoadLines(const QString &fileName) {
  QFile file(fileName);
  // A file that cannot be opened gives an empty list.
  if (!file.open(QIODevice::ReadOnly))
    return {};
  // Lines are split on "\n" only. The empty piece after a final "\n" is dropped, so "a\nb\n" and
  // "a\nb" both give {"a","b"}. An empty file gives {}. A trailing "\r" is then cut from each
  // line, so "\r\n" files read the same.
  QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  if (lines.last().isEmpty())
    lines.removeLast();
  for (QString &line : lines)
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
  return lines;
}

QByteArray TVynLocalManager::LinesBytes(const QStringList &lines) {
  QByteArray bytes;
  for (const QString &line : lines)
    bytes += line.toUtf8() + '\n';
  return bytes;
}

bool TVynLocalManager::SaveLines(const QString &fileName, const QStringList &lines) {
  const QByteArray bytes = LinesBytes(lines);
  Platform::MakeUserOnly(fileName);
  Platform::AtomicFile file(fileName, Platform::UserOnlyFileMode);
  // True only when open, write and commit all succeed; the && chain stops at the first failure.
  return file.open() && file.write(bytes.constData(), bytes.size()) && file.commit();
}

void TVynLocalManager::LoadScanLists() {
  const QString generalFile = WorkPath + QLatin1String(GeneralMusicPathsFile);
  GeneralMusicPaths =
      NonEmptyFile(generalFile) ? LoadLines(generalFile) : ListOf(DefaultGeneralMusicPaths);
  const QString excludeFile = WorkPath + QLatin1String(ExcludeRootPathsFile);
  if (NonEmptyFile(excludeFile)) {
    ExcludeRootNames = LoadLines(excludeFile);
  } else {
    ExcludeRootNames = ListOf(DefaultExcludeRootNames);
    // For uid 1000 this adds ".Trash-1000".
    ExcludeRootNames << QStringLiteral(".Trash-%1").arg(::getuid());
  }

  const QString extsFile = WorkPath + QLatin1String(ScanFileExtsFile);
  ScanFileExts.clear();
  // Unlike the other two lists, this file counts even at zero bytes. An empty file then gives an
  // empty list, which only the picture patterns below fill.
  if (QFileInfo(extsFile).isFile()) {
    ScanFileExts = LoadLines(extsFile);
  } else {
    // With no file, the already loaded formats module is used, or else one is created from
    // VynFormatsProgId. Its ";"-separated list is split with empty parts dropped. With neither
    // available, only the picture patterns end up in the list.
    std::shared_ptr<IVynFormats> formats = VynMediaFormats;
    if (!formats)
      formats = Platform::CreateModuleAs<IVynFormats>(QString::fromLatin1(VynFormatsProgId));
    if (formats)
      ScanFileExts = formats->GetScanExts().split(QLatin1Char(';'), Qt::SkipEmptyParts);
  }
  for (const QString &pattern : ListOf(PicturePatterns))
    if (!ScanFileExts.contains(pattern, Qt::CaseInsensitive))
      ScanFileExts << pattern;
}

std::vector<TVynSaveFile> TVynLocalManager::ScanListFiles() const {
  // An empty list is written as one line holding a single space, so the file never has zero bytes.
  // LoadLines reads it back as {" "}.
  const QStringList exts = ScanFileExts.isEmpty() ? QStringList{QStringLiteral(" ")} : ScanFileExts;
  // The bytes are built at this moment, so edits to the lists after the call do not change what is
  // written.
  return {{WorkPath + QLatin1String(GeneralMusicPathsFile), LinesBytes(GeneralMusicPaths)},
          {WorkPath + QLatin1String(ExcludeRootPathsFile), LinesBytes(ExcludeRootNames)},
          {WorkPath + QLatin1String(ScanFileExtsFile), LinesBytes(exts)}};
}

bool TVynLocalManager::SaveScanLists() {
  WaitForSave(); // its older lists must not land after these
  // Each file has its own atomic save. The first failure returns false and leaves the later files
  // unwritten, while the earlier ones stay saved.
  for (const TVynSaveFile &file : ScanListFiles()) {
    Platform::MakeUserOnly(file.FileName);
    Platform::AtomicFile out(file.FileName, Platform::UserOnlyFileMode);
    if (!out.open() || !out.write(file.Bytes->constData(), file.Bytes->size()) || !out.commit())
      return false;
  }
  return true;
}

QStringList TVynLocalManager::LoadLibrary() {
  // The wait lets a background save finish its files before they are read. The result is the media
  // manager's list of damaged library files.
  WaitForSave();
  LoadScanLists();
  return MediaManager_->LoadAll();
}

bool TVynLocalManager::SaveLibrary() {
  WaitForSave();
  // While a save on this thread is under way, a nested call answers false. The rollback clears
  // saving_ on every exit.
  if (saving_)
    return false;
  const QScopedValueRollback<bool> saving(saving_, true);
  // The lists are saved first, and the library is saved even when they failed. The result is true
  // only when both succeeded.
  const bool listsSaved = SaveScanLists();
  return MediaManager_->SaveAll().Saved && listsSaved;
}

bool TVynLocalManager::StartSaveLibrary(std::vector<TVynSaveFile> otherFiles,
                                        std::function<void(bool)> done) {
  // Nothing is started while a save on this thread holds saving_ or a background save is still
  // running.
  if (saving_ || SaveRunning())
    return false;
  if (!saver_)
    saver_ = std::make_unique<TVynLibrarySaver>();
  TVynLibrarySaveJob job;
  // The job carries the scan lists first, then the caller's files moved in after them.
  job.OtherFiles = ScanListFiles();
  for (TVynSaveFile &file : otherFiles)
    job.OtherFiles.push_back(std::move(file));
  std::shared_ptr<const TVynMediaManager::TSaveSnapshot> snapshot =
      MediaManager_->TakeSaveSnapshot(true);
  job.Library = snapshot;
  // The manager outlives its saver, whose completion runs on this thread.
  return saver_->Start(std::move(job), [this, snapshot, done = std::move(done)](bool saved) {
    if (saved)
      MediaManager_->SnapshotSaved(*snapshot);
    if (done)
      done(saved);
  });
}

bool TVynLocalManager::SaveRunning() const {
  return saver_ && saver_->Running();
}

void TVynLocalManager::WaitForSave() {
  // With no saver, nothing was ever started in the background, so there is nothing to wait for.
  if (saver_)
    saver_->Wait();
}

// ---- the scan thread ----

void TVynLocalManager::InitScanMode() {
  TUltraRegIniFile ini;
  ini.SetPath(OptionsIniName);
  // The mode is read afresh at every start; it is 0 when the key is absent.
  ScanMode = ini.ReadInteger(QLatin1String(ScanSection), QStringLiteral("ScanMode"), 0);
}

void TVynLocalManager::StartScan() {
  InitScanMode();
  // Any earlier thread is stopped and joined before the MyComputerScanned check, so even a call
  // that starts nothing ends a running scan.
  StopScanThread();
  if (MyComputerScanned)
    return;
  ScanFrame_->TakeFormatsModule();
  // Moving scanRun_ on makes an end event posted by the previous run drop out.
  ++scanRun_;
  ScanThread_ = std::make_unique<TVynScanFileThread>(this);
  // The frame calls SuspendPoint at its checks, which is where PauseScan's Suspend takes hold. The
  // captured raw pointer is cleared in StopScanThread once the thread is gone.
  ScanFrame_->SuspendPoint = [thread = ScanThread_.get()] { thread->WaitWhileSuspended(); };
  scanning_ = true;
  ScanThread_->Resume();
}

void TVynLocalManager::StopScanThread() {
  if (!ScanThread_)
    return;
  // Moving scanRun_ on drops any end event the run has already posted.
  ++scanRun_;
  // A held thread is resumed before Terminate, so WaitFor below does not wait on a thread that is
  // suspended.
  if (ScanThread_->Suspended())
    ScanThread_->Resume();
  ScanThread_->Terminate();
  // This clears scanning_ and the frame's running flag, and those are what RunScan's steps and the
  // frame's walk look at to end.
  SetScanning(false);
  // Keeps handling what the thread sends meanwhile, so a file in hand-over is delivered.
  ScanThread_->WaitFor();
  ScanThread_.reset();
  // The thread it pointed at no longer exists.
  ScanFrame_->SuspendPoint = nullptr;
}

void TVynLocalManager::StopScan() {
  // stopping_ stays set for the whole stop, so a RunScan ending meanwhile returns without posting
  // its end. TClear resets the flag on every exit from this function.
  stopping_ = true;
  struct TClear {
    std::atomic<bool> &flag;
    ~TClear() { flag = false; }
  } clear{stopping_};
  StopScanThread();
  // With the thread gone, this picks up files still on their way, before the end mark.
  if (OnTakeFoundFiles)
    OnTakeFoundFiles(this);
  FireEndMark();
}

void TVynLocalManager::PauseScan() {
  // Only a live, unterminated thread that is not already held is suspended; ResumeScan is the
  // mirror case.
  if (scanning_ && ScanThread_ && !ScanThread_->Terminated() && !ScanThread_->Suspended())
    ScanThread_->Suspend();
}

void TVynLocalManager::ResumeScan() {
  if (scanning_ && ScanThread_ && !ScanThread_->Terminated() && ScanThread_->Suspended())
    ScanThread_->Resume();
}

void TVynLocalManager::SetScanning(bool value) {
  scanning_ = value;
  // Setting true leaves the frame alone, because RunFrame sets the frame's running flag itself.
  if (!value)
    ScanFrame_->SetRunning(false);
}

void TVynLocalManager::SetLastPath(const QString &path) {
  LastPath = path;
  ScanFrame_->LastPath = path;
}

void TVynLocalManager::SetSkipLast(bool value) {
  SkipLast = value;
  ScanFrame_->SkipLast = value;
}

void TVynLocalManager::ResetScanPosition() {
  TUltraRegIniFile ini;
  ini.SetPath(OptionsIniName);
  // The three writes are batched between BeginUpdate and EndUpdate. The manager's LastPath and
  // SkipLast are left as they were.
  ini.BeginUpdate();
  ini.WriteInteger(QLatin1String(ScanSection), QStringLiteral("ScanMode"), ScanMode);
  ini.WriteString(QLatin1String(ScanSection), QStringLiteral("LastScanPath"), QString());
  ini.WriteBool(QLatin1String(ScanSection), QStringLiteral("SkipLastPath"), false);
  ini.EndUpdate();
  ScanFrame_->LastPath.clear();
  ScanFrame_->SkipLast = false;
}

// ---- the scan, on the scan thread ----

void TVynLocalManager::RunScan() {
  // Scanning was set by StartScan; setting it here again would undo a stop that came
  // before the thread got going.
  if (ScanMode == 0) {
    // The general-folder step runs once per manager. QuickSearched is set only when no stop cut it
    // short, so a stopped quick scan is done again on the next start.
    if (!QuickSearched)
      QuickScan();
    if (scanning_) {
      QuickSearched = true;
      ScanMyComputer();
      if (scanning_)
        MyComputerScanned = true;
    }
  } else if (ScanMode == 1) {
    // A ScanMode other than 0 or 1 runs no step and goes straight to the end below.
    ScanStandardFolders();
    if (scanning_)
      MyComputerScanned = true;
  }
  scanning_ = false;
  // StopScan fires its own end mark and takes the found files itself, so a run it ends posts
  // nothing.
  if (stopping_)
    return;
  // Posted to the thread that made the manager, as the end of an import comes there: a
  // handler never runs on two threads, and may start the next scan. A stop or a new run
  // since (each moves scanRun_ on) and a manager that went drop it.
  const auto fire = [alive = std::weak_ptr<TVynLocalManager *>(alive_),
                     run = scanRun_.load()](bool onManagersThread) {
    const auto self = alive.lock();
    // A stop or a new start since this run, or a destroyed manager, makes the event do nothing.
    if (!self || (*self)->scanRun_ != run)
      return;
    TVynLocalManager &manager = **self;
    // When called on the scan thread (onManagersThread false), OnTakeFoundFiles is skipped and
    // only OnScanDone runs.
    if (onManagersThread && manager.OnTakeFoundFiles)
      manager.OnTakeFoundFiles(&manager);
    if (manager.OnScanDone)
      manager.OnScanDone(&manager);
  };
  // With no thread object or a failed post, the event runs at once on the scan thread with false.
  if (!ScanThread_ || !ScanThread_->Synchronizer().CreatorQueue()->Post([fire] { fire(true); }))
    fire(false);
}

void TVynLocalManager::RunFrame() {
  // The extensions are joined again each run, so edits to ScanFileExts apply from the next step.
  ScanFrame_->ScanExts = JoinedExts(ScanFileExts);
  // Running is set before Scanning is looked at, so a stop in between clears it again.
  ScanFrame_->SetRunning(true);
  // If a stop came before this point, the frame is switched off again and does not walk.
  if (!scanning_)
    ScanFrame_->SetRunning(false);
  else
    ScanFrame_->Scan();
  // The resume point is copied back even when the frame did not run.
  LastPath = ScanFrame_->LastPath;
  SkipLast = ScanFrame_->SkipLast;
}

void TVynLocalManager::FireEndMark() {
  // The end mark is OnScanFolder with an empty path; it is skipped when no handler is set.
  if (ScanFrame_->OnScanFolder)
    ScanFrame_->OnScanFolder(this, QString());
}

void TVynLocalManager::QuickScan() {
  if (QuickSearched)
    return;
  TUltraScanFrame &frame = *ScanFrame_;
  const QString personal = TUltraSysUtils::IncludeTrailingBackslash(frame.PersonalFolder());
  QStringList folders;
  // Order: each walked drive with each general path, then "My Musics" under personal, MyMusic,
  // Desktop, personal itself, and personal with each general path. Example: drive "/" with
  // "MUSIC/" may add "/Music/". Duplicates are kept; only empty entries are removed.
  for (const Platform::MountPoint &drive : frame.WalkedDrives(Platform::ReadMountPoints()))
    for (const QString &general : GeneralMusicPaths)
      folders << FindFoldersNoCase(TUltraSysUtils::IncludeTrailingBackslash(drive.Path), general);
  if (!personal.isEmpty())
    folders << personal + QStringLiteral("My Musics");
  folders << TUltraDirectories::MyMusic() << TUltraDirectories::Desktop();
  if (!personal.isEmpty()) {
    folders << personal;
    for (const QString &general : GeneralMusicPaths)
      folders << FindFoldersNoCase(personal, general);
  }
  folders.removeAll(QString());
  frame.ScanFolders = folders;
  frame.Options =
      TUltraScanFrame::soCheckFiles | TUltraScanFrame::soFolderList | TUltraScanFrame::soSubFolders;
  RunFrame();
}

void TVynLocalManager::ScanMyComputer() {
  if (MyComputerScanned)
    return;
  // Unlike the two folder-list steps, soFolderList is left out here. The exclude sets are rebuilt
  // before every whole-computer walk.
  ScanFrame_->Options = TUltraScanFrame::soCheckFiles | TUltraScanFrame::soSubFolders;
  BuildExcludeSets();
  RunFrame();
  FireEndMark();
}

void TVynLocalManager::ScanStandardFolders() {
  if (MyComputerScanned)
    return;
  TUltraScanFrame &frame = *ScanFrame_;
  const QString personal = TUltraSysUtils::IncludeTrailingBackslash(frame.PersonalFolder());
  // Desktop comes first here, and no general paths are searched.
  QStringList folders{TUltraDirectories::Desktop()};
  if (!personal.isEmpty())
    folders << personal + QStringLiteral("My Musics");
  folders << TUltraDirectories::MyMusic();
  if (!personal.isEmpty())
    folders << personal;
  folders.removeAll(QString());
  frame.ScanFolders = folders;
  frame.Options =
      TUltraScanFrame::soCheckFiles | TUltraScanFrame::soFolderList | TUltraScanFrame::soSubFolders;
  RunFrame();
  FireEndMark();
}

void TVynLocalManager::BuildExcludeSets() {
  TUltraScanFrame &frame = *ScanFrame_;
  frame.ExcludePaths.Reset();
  QStringList paths = ListOf(SystemTrees);
  paths << TUltraDirectories::TempPath() << TUltraDirectories::ApplicationData()
        << TUltraDirectories::Cache() << TUltraDirectories::Cookies()
        << TUltraDirectories::Favorites() << TUltraDirectories::History()
        << TUltraDirectories::Programs() << TUltraDirectories::Templates();
  for (const QString &path : paths) {
    // Each system tree and user special folder passes through UsableFolder; an empty answer is
    // skipped. Keys are UTF-8 bytes with an empty value.
    const QString folder = TUltraScanFrame::UsableFolder(path);
    if (!folder.isEmpty())
      frame.ExcludePaths.AddOrSet(folder.toUtf8(), {});
  }

  frame.ExcludeRootPaths.Reset();
  for (const Platform::MountPoint &mount : Platform::ReadMountPoints()) {
    // Only fixed mounts are checked.
    if (Platform::DriveKindOf(mount) != Platform::DriveKind::Fixed)
      continue;
    const QString root = TUltraSysUtils::IncludeTrailingBackslash(mount.Path);
    // A name is added when at least one folder of that name, in any case, exists below the mount
    // root. The key is the name as listed, not as found.
    for (const QString &name : ExcludeRootNames)
      if (!name.isEmpty() && !FindFoldersNoCase(root, name).isEmpty())
        frame.ExcludeRootPaths.AddOrSet(name.toUtf8(), {});
  }
  // Each system tree loses its first and last "/", so "/usr/" adds "usr". These are added whatever
  // the mounts hold.
  for (const char *tree : SystemTrees)
    frame.ExcludeRootPaths.AddOrSet(QByteArray(tree).mid(1).chopped(1), {});
}
