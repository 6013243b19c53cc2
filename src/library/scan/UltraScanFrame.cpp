/*
 * Runs a scan: Start sets Running and calls Scan, which reads the mount points and caches, for
 * that run, the walked drives, the walk roots' real paths and the personal folder, then walks
 * either ScanFolders or the drives through ScanFolder. ScanFolder lists a folder in case-folded
 * name order, passes each file to HandleFile and gathers the subfolders that are neither mount
 * points nor excluded, then descends into them after the listing. HandleFile checks the extension,
 * runs the filter chain and reports the file under ReportedName to the listeners or by message. A
 * stopped run leaves LastPath behind, and the next run catches up to it.
 */
#include "library/scan/UltraScanFrame.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/EasySystem/Core/System/UltraDirectory.h"
#include "Components/EasySystem/Core/System/UltraFolderWalk.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <exception>

namespace {

// The extension of a path's file name with its dot ("" when it has none).
QString ExtensionOf(const QString &path) {
  // A path ending in "/" gives an empty name and so ""; for "/m/x.tar.gz" the answer is ".gz".
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot);
}

bool SameAscii(const QString &a, const QString &b) {
  return UltraCompareTextNoCase(a, b) == 0;
}

bool IsFolder(const QString &path) {
  return !path.isEmpty() && QFileInfo(path).isDir();
}

// The folder Root shows of its device lies inside (or is) the folder Other shows.
bool RootInside(const QString &root, const QString &other) {
  // The separator is appended so that "/mnt/ab" does not count as lying inside "/mnt/a", while
  // "/mnt/a/b" does; "/" holds every root.
  return root == other || other == QLatin1String("/") || root.startsWith(other + QLatin1Char('/'));
}

} // namespace

// ---- the filter chain ----

void TUltraScanFilterItem::SetParam(const QString &value) {
  // Results are cleared before Evaluate, so a previous path's result never survives; Matched is
  // set only when Evaluate answers true.
  param_ = value;
  filterResult_.clear();
  matched_ = false;
  needSkip_ = false;
  if (Evaluate())
    matched_ = true;
}

TUltraScanFileSizeFilter::TUltraScanFileSizeFilter() {
  FilterTypes = {usftFile};
}

bool TUltraScanFileSizeFilter::Evaluate() {
  const QString ext = ExtensionOf(Param());
  for (const QString &exempt : ExemptExts)
    if (SameAscii(ext, exempt))
      return false;
  // stat, not an open for writing: a media file the user may not write still counts.
  if (TUltraSysUtils::FileSize(Param()) >= MinSize)
    return false;
  // Reached only for sizes below MinSize: with the default 102400, a 102399-byte file is dropped
  // and a 102400-byte file passes.
  filterResult_ = Param();
  needSkip_ = true;
  return true;
}

TUltraScanFilters::TUltraScanFilters() {
  auto size = std::make_unique<TUltraScanFileSizeFilter>();
  // The pointer stays valid after the move, because moving the unique_ptr leaves the filter object
  // where it is.
  sizeFilter_ = size.get();
  items_.push_back(std::move(size));
}

TUltraScanFilters::~TUltraScanFilters() = default;

void TUltraScanFilters::SetIncludeFilterTypes(TUltraScanIncludeFilterTypes value) {
  include_ = value;
  sizeFilter_->Enabled = value.Contains(iftLimitFileSize);
}

void TUltraScanFilters::SetParam(const QString &value) {
  param_ = value;
  Execute();
}

void TUltraScanFilters::Execute() {
  // Cleared first, so an exempt path leaves Matched false and HandleFile reports it.
  filterResult_.clear();
  matched_ = false;
  needSkip_ = false;
  if (IsExempt(param_))
    return;
  for (const auto &item : items_) {
    if (!item->Enabled || !item->FilterTypes.Contains(FilterType))
      continue;
    item->SetParam(param_);
    if (!item->Matched())
      continue;
    // The first matching item sets Matched and NeedSkip, and a skip ends the chain at once; later
    // matching items only overwrite FilterResult.
    if (!matched_) {
      matched_ = item->Matched();
      needSkip_ = item->NeedSkip();
      if (needSkip_)
        return;
    } else {
      filterResult_ = item->FilterResult();
    }
  }
}

bool TUltraScanFilters::IsExempt(const QString &path) const {
  // Without a formats module, pictures are not exempt either, because the picture test is reached
  // only past this return.
  if (!Formats)
    return false;
  // The lock spans both calls because SetExtension changes the shared format object that
  // FormatIndex and IsPlaylist then read.
  TVynFormatsLock lock(*Formats);
  const auto format = Formats->GetFormat();
  if (format) {
    format->SetExtension(ExtensionOf(path));
    if (format->FormatIndex() >= 0 && format->IsPlaylist())
      return true;
  }
  return IsPictureFile(path);
}

bool TUltraScanFilters::IsPictureFile(const QString &path) {
  static const char *const pictures[] = {".JPG", ".JPEG", ".GIF", ".BMP", ".PNG"};
  const QString ext = ExtensionOf(path);
  return std::any_of(std::begin(pictures), std::end(pictures),
                     [&](const char *p) { return SameAscii(ext, QLatin1String(p)); });
}

// ---- the frame ----

TUltraScanFrame::TUltraScanFrame()
    : Wait([](int milliseconds) { TfmUltraGlobalRes::Wait(milliseconds, false); }),
      PersonalFolder([] { return TUltraDirectories::Personal(); }),
      findFileMsg_(Platform::RegisterWindowMessage(QStringLiteral("UltraScanFrameNotifyFindFile"))),
      folderMsg_(Platform::RegisterWindowMessage(QStringLiteral("UltraScanFrameNotifyPath"))) {
  // Both start empty in memory; ScanFolder consults them only once they hold keys.
  ExcludePaths.CreateNew(QStringLiteral("ScanExcludePaths"));
  ExcludeRootPaths.CreateNew(QStringLiteral("ScanExcludeRootPaths"));
}

TUltraScanFrame::~TUltraScanFrame() = default;

void TUltraScanFrame::TakeFormatsModule() {
  Filters.Formats = VynMediaFormats;
}

QString TUltraScanFrame::UsableFolder(const QString &folder) {
  // Both sides go through the same call, so a home folder given with or without its final
  // separator is still refused.
  const QString path = TUltraSysUtils::IncludeTrailingBackslash(folder);
  if (path.isEmpty() || path == QLatin1String("/") ||
      path == TUltraSysUtils::IncludeTrailingBackslash(QDir::homePath()))
    return QString();
  return path;
}

QList<Platform::MountPoint>
TUltraScanFrame::WalkedDrives(const QList<Platform::MountPoint> &mounts) const {
  QList<Platform::MountPoint> candidates;
  for (const Platform::MountPoint &m : mounts) {
    // Other kinds are never walked; a removable disk also needs its capacity, e.g. a 8 GiB stick
    // is below the 10 GiB default and is left out.
    switch (Platform::DriveKindOf(m)) {
    case Platform::DriveKind::Fixed:
      break;
    case Platform::DriveKind::Remote:
      if (!ScanRemoteDisks)
        continue;
      break;
    case Platform::DriveKind::Removable:
      if (!ScanRemovableDisks || Platform::MountCapacity(m.Path) < MinRemovableDiskSize)
        continue;
      break;
    case Platform::DriveKind::Other:
      continue;
    }
    candidates << m;
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto &a, const auto &b) { return a.Path < b.Path; });
  // A device mounted at several places is walked once: a mount is left out when another
  // mount of its device shows a folder its own folder lies in; of two mounts showing the
  // same folder the first in path order stays.
  QList<Platform::MountPoint> drives;
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    const Platform::MountPoint &m = candidates[i];
    bool covered = false;
    for (qsizetype j = 0; j < candidates.size() && !covered; ++j) {
      const Platform::MountPoint &o = candidates[j];
      // Example: one device at /a with root "/" and at /b with root "/sub": /b's root lies inside
      // "/", so /b is left out. Two mounts /a and /c that both show "/": j < i keeps /a.
      covered = j != i && o.Device == m.Device && RootInside(m.Root, o.Root) &&
                (m.Root != o.Root || j < i);
    }
    if (!covered)
      drives << m;
  }
  return drives;
}

void TUltraScanFrame::Start() {
  running_ = true;
  Scan();
}

void TUltraScanFrame::Scan() {
  interrupted_ = false;
  resumeRecorded_ = false;
  // A resume folder that no longer exists cancels the resume.
  if (SkipLast && !IsFolder(LastPath))
    SkipLast = false;
  mounts_ = Platform::ReadMountPoints();
  mountPaths_.clear();
  for (const Platform::MountPoint &m : mounts_)
    mountPaths_.insert(m.Path);
  personal_ = UsableFolder(PersonalFolder ? PersonalFolder() : QString());
  walkedDrives_.clear();
  for (const Platform::MountPoint &drive : WalkedDrives(mounts_))
    walkedDrives_.insert(drive.Path);
  realRoots_.clear();
  if (Options & soFolderList)
    for (const QString &root : ScanFolders)
      if (const QString real = QFileInfo(root).canonicalFilePath(); !real.isEmpty())
        realRoots_ << TUltraSysUtils::IncludeTrailingBackslash(real);
  if (Options & soFolderList)
    ScanFolderList();
  else
    ScanDrives();
  // Only an interrupted run whose LastPath still exists arms the resume for the next run.
  if (interrupted_ && IsFolder(LastPath))
    SkipLast = true;
}

void TUltraScanFrame::ScanDrives() {
  // Drives whose path sorts before the drive holding LastPath were finished already; e.g. with
  // LastPath "/mnt/b/x/", the drive "/" is passed over and the walk resumes in "/mnt/b".
  const QString resumeAt =
      SkipLast && !LastPath.isEmpty() ? Platform::MountPointOf(LastPath, mounts_) : QString();
  for (const Platform::MountPoint &drive : WalkedDrives(mounts_)) {
    if (drive.Path < resumeAt)
      continue;
    ScanFolder(TUltraSysUtils::IncludeTrailingBackslash(drive.Path));
    if (!CheckRunning())
      break;
  }
}

void TUltraScanFrame::ScanFolderList() {
  const QStringList roots = ScanFolders;
  for (const QString &root : roots) {
    ScanFolder(TUltraSysUtils::IncludeTrailingBackslash(root));
    if (!CheckRunning())
      break;
  }
}

void TUltraScanFrame::ScanFolder(const QString &path) {
  if (OnScanFolder)
    OnScanFolder(this, path);
  // A run stopped in a walk root's own listing resumes with that whole listing.
  if (SkipLast && path == LastPath)
    SkipLast = false;
  QList<TUltraSearchRec> entries;
  UltraReadFolderKinds(path, entries);
  std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
    return UltraCompareTextNoCase(a.Name, b.Name) < 0;
  });
  QStringList subfolders;
  // A file that is no link has its folder's canonical name: one look at the disk per folder,
  // not one per file and part of its path.
  QString realFolder;
  // Kept apart from realFolder, so a folder whose canonical name came back empty is still asked
  // only once.
  bool realFolderKnown = false;
  for (const TUltraSearchRec &entry : entries) {
    if (!CheckRunning()) {
      interrupted_ = true;
      break;
    }
    // Folder links, dangling links, pipes, sockets and devices, and names that are not
    // UTF-8 (their text names no file, so lstat answers nothing) are passed over.
    const bool isFolder = entry.Kind == TUltraSearchRec::skFolder;
    if (!isFolder && entry.Kind != TUltraSearchRec::skFile)
      continue;
    const QString fullName = path + entry.Name;
    // While catching up, files are passed over and each folder is listed in turn until one at or
    // below LastPath is met; e.g. with LastPath "/m/b/", "/m/a" is listed with nothing reported,
    // and "/m/b" ends the catch-up.
    if (SkipLast) {
      if (!isFolder)
        continue;
      if (!(fullName + QLatin1Char('/')).startsWith(LastPath)) {
        Pause();
        ScanFolder(fullName + QLatin1Char('/'));
        if (!CheckRunning()) {
          interrupted_ = true;
          break;
        }
        continue;
      }
      SkipLast = false;
    }
    if (!CheckRunning()) {
      interrupted_ = true;
      break;
    }
    Pause();
    if (isFolder) {
      const QString folder = fullName + QLatin1Char('/');
      // Another file system is walked as its own drive, or not at all.
      if (mountPaths_.contains(fullName))
        continue;
      if (ExcludePaths.GetCount() > 0 && IsExcludedPath(folder))
        continue;
      if (ExcludeRootPaths.GetCount() > 0 && IsExcludedRoot(folder))
        continue;
      subfolders << entry.Name;
    } else {
      if (!CheckRunning()) {
        interrupted_ = true;
        break;
      }
      // Links get an empty folder, so ReportedName asks the disk for each of them.
      if (!entry.Link && !realFolderKnown) {
        realFolder = QFileInfo(path).canonicalFilePath();
        if (!realFolder.isEmpty() && !realFolder.endsWith(QLatin1Char('/')))
          realFolder += QLatin1Char('/');
        realFolderKnown = true;
      }
      HandleFile(fullName, entry.Link ? QString() : realFolder);
    }
  }
  // Subfolders are walked only after every file of this folder, in the sorted order.
  if (Options & soSubFolders) {
    for (const QString &name : subfolders) {
      if (!CheckRunning()) {
        interrupted_ = true;
        break;
      }
      ScanFolder(path + name + QLatin1Char('/'));
    }
  }
  // The deepest folder that sees the stop returns first and records itself; its ancestors find
  // resumeRecorded_ set and leave LastPath alone.
  if (interrupted_ && !resumeRecorded_) {
    LastPath = path;
    resumeRecorded_ = true;
  }
}

void TUltraScanFrame::AddListener(std::shared_ptr<IUltraScanListener> listener) {
  if (listener)
    listeners_.push_back(std::move(listener));
}

void TUltraScanFrame::RemoveListener(const IUltraScanListener *listener) {
  // Every entry holding this pointer is removed; a pointer that is not held changes nothing.
  std::erase_if(listeners_, [listener](const auto &kept) { return kept.get() == listener; });
}

void TUltraScanFrame::HandleFile(const QString &fileName, const QString &realFolder) {
  // A failure on one file is traced and the walk goes on with the next entry.
  try {
    if (!(Options & soCheckFiles))
      return;
    const QString ext = ExtensionOf(fileName).toUpper();
    // The ";" keeps ".MP" from matching inside ".MP3;"; files without an extension are never
    // reported.
    if (ext.isEmpty() || !ScanExts.contains(ext + QLatin1Char(';')))
      return;
    Filters.FilterType = usftFile;
    Filters.SetParam(fileName);
    // A match that does not ask for a skip still lets the file through.
    if (Filters.Matched() && Filters.NeedSkip())
      return;
    // Set before reporting, because listeners and the message receiver read FileName.
    FileName = ReportedName(fileName, realFolder);
    for (const std::shared_ptr<IUltraScanListener> &listener : listeners_)
      listener->ReportFile(*this, FileName);
    if (listeners_.empty() && NotifyWnd)
      Platform::SendMessage(NotifyWnd, findFileMsg_, reinterpret_cast<quintptr>(this), 0);
    Pause();
  } catch (const std::exception &e) {
    DebugTrace(QStringLiteral("TUltraScanFrame: %1 skipped: %2")
                   .arg(fileName, QString::fromLocal8Bit(e.what())));
  } catch (...) {
    DebugTrace(QStringLiteral("TUltraScanFrame: %1 skipped after a failure").arg(fileName));
  }
}

QString TUltraScanFrame::ReportedName(const QString &fileName, const QString &realFolder) const {
  // With a known folder, only the base name is appended: "/music/link/a.mp3" with "/data/music/"
  // gives "/data/music/a.mp3", without asking the disk.
  const QString real = realFolder.isEmpty()
                           ? QFileInfo(fileName).canonicalFilePath()
                           : realFolder + fileName.mid(fileName.lastIndexOf(u'/') + 1);
  if (real.isEmpty() || real == fileName)
    return fileName;
  for (const QString &root : realRoots_)
    if (real.startsWith(root))
      return real;
  // A real path outside every root is kept only when its mount point is a walked drive; a link
  // into an unwalked "/mnt/usb" is reported as it was found.
  return walkedDrives_.contains(Platform::MountPointOf(real, mounts_)) ? real : fileName;
}

bool TUltraScanFrame::CheckRunning() {
  // The suspend point runs before Running is read, so a stop set while the thread was held there
  // is seen at once.
  if (SuspendPoint)
    SuspendPoint();
  return running_;
}

void TUltraScanFrame::Pause() {
  if (!Accelerated && Wait)
    Wait(PauseMs);
}

bool TUltraScanFrame::IsExcludedPath(const QString &path) {
  // The prefix test compares bytes exactly: the key "/a/b/" excludes "/a/b/c/" but not "/A/B/c/".
  const QByteArray bytes = path.toUtf8();
  QByteArray key;
  for (qint32 i = 0; i < ExcludePaths.GetCount(); ++i)
    if (ExcludePaths.GetKey(i, key) && !key.isEmpty() && bytes.startsWith(key))
      return true;
  return false;
}

bool TUltraScanFrame::IsExcludedRoot(const QString &path) {
  // The personal folder and everything below it counts as an excluded root, whatever keys the list
  // holds.
  if (!personal_.isEmpty() && path.startsWith(personal_))
    return true;
  const QString top = TUltraSysUtils::TopFolderName(path, mounts_);
  // Find folds ASCII letters and answers 0 or more only for a present key.
  return !top.isEmpty() && ExcludeRootPaths.Find(top.toUtf8()) >= 0;
}
