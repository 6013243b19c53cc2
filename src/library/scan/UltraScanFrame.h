#pragma once

// TUltraScanFrame walks the drives, or a list of folders, for media files and hands each
// file it accepts to a receiver by the named message "UltraScanFrameNotifyFindFile"
// (WParam: the frame; the receiver reads FileName). It skips excluded folders, files whose
// extension is not listed and files the filter chain drops (a minimum size), pauses
// 200 ms before each entry and after each reported file unless Accelerated, and keeps
// where a stopped run was (LastPath, SkipLast) so that the next run resumes there.
//
// Drives are mount points: fixed disks, network shares with ScanRemoteDisks, removable
// media with ScanRemovableDisks and a capacity of at least MinRemovableDiskSize, in path
// order, a device mounted at several places once. A walk never enters a folder on which
// another file system is mounted, never follows a folder link, never opens a pipe, socket
// or device, and passes over names that are not UTF-8 (a path is kept as text). Entries of
// a folder are taken in UltraCompareTextNoCase order of their names: the catch-up of a
// resumed run relies on one stable order. A file reached through a symbolic link (the file
// itself, or a walk root that is one) is reported under its real path when that path lies
// below a root of the walk or on a drive a drive walk visits, so the library holds it once
// however it is reached; a link to a file outside all of them is reported as it was found.
//
// Threads: Start runs on the scan thread and fires OnScanFolder there. The
// found-file message is sent, so the walk waits until the receiver has returned; with
// listeners (IUltraScanListener) each accepted file goes to them on the scan thread instead,
// and the walk goes on as soon as the last has returned.
// SetRunning(false) may come from any thread and stops the walk at its next entry;
// everything else is set before Start and read after it.

#include "Components/EasySystem/Core/Text/UltraEnumNames.h"
#include "Components/Platform/Messages.h"
#include "Components/Platform/Mounts.h"
#include "library/scan/TextEngine.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class IVynFormats;

enum TUltraScanFilterType { usftFile, usftPath };
inline constexpr const char *TUltraScanFilterTypeNames[] = {"usftFile", "usftPath"};
using TULtraScanFilterTypes = TUltraSet<TUltraScanFilterType>;

enum TUltraScanIncludeFilterType { iftLimitFileSize };
inline constexpr const char *TUltraScanIncludeFilterTypeNames[] = {"iftLimitFileSize"};
using TUltraScanIncludeFilterTypes = TUltraSet<TUltraScanIncludeFilterType>;

// One filter of the chain: setting Param clears the results and evaluates the path.
class TUltraScanFilterItem {
public:
  TUltraScanFilterItem() = default;
  virtual ~TUltraScanFilterItem() = default;
  TUltraScanFilterItem(const TUltraScanFilterItem &) = delete;
  TUltraScanFilterItem &operator=(const TUltraScanFilterItem &) = delete;

  TULtraScanFilterTypes FilterTypes; // the kinds of path the filter applies to
  bool Enabled = true;

  const QString &Param() const { return param_; }
  void SetParam(const QString &value);
  bool Matched() const { return matched_; }
  const QString &FilterResult() const { return filterResult_; }
  bool NeedSkip() const { return needSkip_; }

protected:
  // True when the filter has something to say about Param (results set).
  virtual bool Evaluate() { return false; }

  QString filterResult_;
  bool needSkip_ = false;

private:
  QString param_;
  bool matched_ = false;
};

// Drops files below MinSize bytes; a file whose size cannot be read counts as empty.
class TUltraScanFileSizeFilter : public TUltraScanFilterItem {
public:
  TUltraScanFileSizeFilter();

  int MinSize = 102400;
  QStringList ExemptExts{QStringLiteral(".CUE")}; // never dropped (ASCII case ignored)

protected:
  bool Evaluate() override;
};

// The chain of filters a candidate file passes; at construction it holds one size filter.
class TUltraScanFilters {
public:
  TUltraScanFilters();
  ~TUltraScanFilters();
  TUltraScanFilters(const TUltraScanFilters &) = delete;
  TUltraScanFilters &operator=(const TUltraScanFilters &) = delete;

  TUltraScanFilterType FilterType = usftFile;
  TUltraScanIncludeFilterTypes IncludeFilterTypes() const { return include_; }
  // Switches the size filter on or off with iftLimitFileSize.
  void SetIncludeFilterTypes(TUltraScanIncludeFilterTypes value);

  const QString &Param() const { return param_; }
  // Stores the path and runs the chain over it.
  void SetParam(const QString &value);
  const QString &FilterResult() const { return filterResult_; }
  bool Matched() const { return matched_; }
  bool NeedSkip() const { return needSkip_; }
  TUltraScanFileSizeFilter *FileSizeFilter() const { return sizeFilter_; }

  // The media-formats module that tells playlists and pictures, which no filter drops; none:
  // nothing is exempt. Taken on the module's thread before a run, used under its lock.
  std::shared_ptr<IVynFormats> Formats;
  bool IsExempt(const QString &path) const;
  // ".JPG", ".JPEG", ".GIF", ".BMP" or ".PNG", ASCII case ignored.
  static bool IsPictureFile(const QString &path);

private:
  void Execute();

  std::vector<std::unique_ptr<TUltraScanFilterItem>> items_;
  TUltraScanFileSizeFilter *sizeFilter_ = nullptr; // owned by items_
  TUltraScanIncludeFilterTypes include_{iftLimitFileSize};
  QString param_;
  QString filterResult_;
  bool matched_ = false;
  bool needSkip_ = false;
};

class TUltraScanFrame;

// Hears the files a walk accepts, on the scan thread, in the order the walk meets them.
class IUltraScanListener {
public:
  virtual ~IUltraScanListener() = default;
  // FileName: the accepted file's reported name (the frame's FileName while this runs).
  virtual void ReportFile(TUltraScanFrame &frame, const QString &fileName) = 0;
};

class TUltraScanFrame {
public:
  // Sender: the frame, or its owner for the end mark (an empty path) the owner fires.
  using TPathEvent = std::function<void(void *sender, const QString &path)>;

  // Options bits.
  static constexpr quint8 soCheckFiles = 2; // test files and report the accepted ones
  static constexpr quint8 soFolderList = 4; // walk ScanFolders instead of the drives
  static constexpr quint8 soSubFolders = 8; // descend into subfolders
  static constexpr qint64 DefaultMinRemovableDiskSize = 10737418240; // 10 GiB
  static constexpr int PauseMs = 200;

  TUltraScanFrame();
  ~TUltraScanFrame();
  TUltraScanFrame(const TUltraScanFrame &) = delete;
  TUltraScanFrame &operator=(const TUltraScanFrame &) = delete;

  QString FileName; // the file being reported
  quint8 Options = soSubFolders;
  QString ScanExts;             // ".MP3;*.JPG;...": a file's upper-case ".EXT;" must occur in it
  QStringList ScanFolders;      // the roots of a folder-list walk
  QString LastPath;             // the resume folder, with a final "/"
  bool SkipLast = false;        // the next run skips everything before LastPath
  TTextEngine ExcludePaths;     // folder paths (keys; a key excludes the paths it starts)
  TTextEngine ExcludeRootPaths; // folder names below a drive's root (keys)
  TUltraScanFilters Filters;
  bool ScanRemoteDisks = false;
  bool ScanRemovableDisks = true;
  qint64 MinRemovableDiskSize = DefaultMinRemovableDiskSize;
  Platform::TargetId NotifyWnd = 0; // the receiver of the found-file message
  bool Accelerated = false;
  TPathEvent OnScanFolder; // a folder is about to be listed
  // Each accepted file goes to the listeners, called in the order they were added, in place
  // of the found-file message. Shared: a walk still running may call one whose adder is
  // gone. Added and removed while no walk runs.
  void AddListener(std::shared_ptr<IUltraScanListener> listener);
  void RemoveListener(const IUltraScanListener *listener);

  // What the walk asks of the machine; tests replace them. Wait pauses (by default the
  // global resources' plain sleep); PersonalFolder answers the user's documents folder;
  // SuspendPoint runs at each check of Running, where a paused scan thread holds.
  std::function<void(int milliseconds)> Wait;
  std::function<QString()> PersonalFolder;
  std::function<void()> SuspendPoint;

  quint32 FindFileMessage() const { return findFileMsg_; }
  quint32 FolderMessage() const { return folderMsg_; }

  // Running := true, then one run; returns when it has ended.
  void Start();
  void Scan();
  void SetRunning(bool value) { running_ = value; }
  bool IsRunning() const { return running_; }
  bool Interrupted() const { return interrupted_; }

  // Takes the connected media-formats module for the filters; call it on the module's
  // thread before the run.
  void TakeFormatsModule();

  // The drives a drive walk visits, chosen from a mount list, in path order.
  QList<Platform::MountPoint> WalkedDrives(const QList<Platform::MountPoint> &mounts) const;

  // A folder (with a final "/") that serves as a user folder, else "": "/", the home
  // folder and an empty text are none.
  static QString UsableFolder(const QString &folder);

  bool IsExcludedPath(const QString &path);
  bool IsExcludedRoot(const QString &path);

private:
  void ScanDrives();
  void ScanFolderList();
  void ScanFolder(const QString &path);
  // RealFolder: the canonical name of the file's folder, with a final "/", when the file is
  // no link (its own canonical name is then that and its name); empty, the disk is asked.
  void HandleFile(const QString &fileName, const QString &realFolder = QString());
  // The name a found file is reported under (see the top of the file).
  QString ReportedName(const QString &fileName, const QString &realFolder) const;
  // Passes the suspend point and answers Running.
  bool CheckRunning();
  void Pause();

  std::vector<std::shared_ptr<IUltraScanListener>> listeners_;
  std::atomic<bool> running_{false};
  bool interrupted_ = false;
  bool resumeRecorded_ = false;
  quint32 findFileMsg_ = 0;
  quint32 folderMsg_ = 0; // registered for receivers; never sent
  // Read at the start of each run.
  QList<Platform::MountPoint> mounts_;
  QSet<QString> mountPaths_;
  QSet<QString> walkedDrives_; // the paths of the drives a drive walk visits
  QStringList realRoots_;      // the walk roots' real paths, each with a final "/"
  QString personal_;
};
