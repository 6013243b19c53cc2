#include "app/ZydDownloads.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraShell.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/Platform/FileModes.h"
#include "Components/Platform/Messages.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "app/VynTargetFolderHistory.h"
#include "app/ZydBackgroundSave.h"
#include "app/ZydFailedJobs.h"
#include "app/ZydFinishedDeletes.h"
#include "app/ZydLibraryCatchUp.h"
#include "app/ZydRenamedSongs.h"
#include "app/ZydServices.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "online/download/UltraDownloadFiles.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "online/search/VynSongSearchCaches.h"
#include "playback/VynSimplePlaylistManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kJobListName = QStringLiteral("DownloadingItems.dat");
const QString kCatalogName = QStringLiteral("LocalDownMan.dat");
// A catalog that could not be written is tried again after this long (or at the next change).
constexpr int kCatalogRetryMs = 5000;

QString WithSlash(const QString &folder) {
  return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

int Utf8Length(const QString &text) {
  return int(text.toUtf8().size());
}

// The extension (with its dot) of a song type from the media-formats module; empty
// without the module or for an unknown type.
QString ExtensionOfSongType(int songType) {
  if (!VynMediaFormats)
    return {};
  TVynFormatsLock lock(*VynMediaFormats);
  auto format = VynMediaFormats->GetFormat();
  if (!format)
    return {};
  format->SetFormatIndex(songType);
  return format->Extension();
}

// Copies Source into a new file named Target, or the next free numbered name when Target
// is taken (also when it is taken while the copy runs): the bytes go to a temporary file
// in Target's folder, which is renamed to the free name without ever replacing a file.
// The name the copy got; empty when it failed, with nothing left behind.
QString CopyToFreeName(const QString &source, QString target) {
  QFile in(source);
  QTemporaryFile out(QFileInfo(target).path() + QStringLiteral("/.zyd-copy-XXXXXX"));
  if (!in.open(QIODevice::ReadOnly) || !out.open())
    return {};
  QByteArray block;
  bool ok = true;
  while (ok && !(block = in.read(1 << 16)).isEmpty())
    ok = out.write(block) == block.size();
  ok = ok && in.error() == QFileDevice::NoError && out.flush() &&
       ::fsync(out.handle()) == 0 &&
       // The song is the user's, as a copy the user made: the user's own mask.
       ::fchmod(out.handle(), mode_t(Platform::UserMaskedMode(0666))) == 0;
  if (ok && UltraDownloadFiles::Exists(target))
    target = UltraDownloadFiles::NextFreeName(target);
  while (ok && !target.isEmpty()) {
    if (UltraDownloadFiles::RenameNoReplace(out.fileName(), target)) {
      out.setAutoRemove(false);
      return target;
    }
    target = errno == EEXIST ? UltraDownloadFiles::NextFreeName(target) : QString();
  }
  return {};
}

// A job's title as its row shows it: "<artist> - <title>", or the title alone.
QString JobTitle(const QString &artist, const QString &title) {
  const QString shown = artist.trimmed();
  return (shown.isEmpty() ? QString() : shown + QStringLiteral(" - ")) + title.trimmed();
}

} // namespace

QString DownloadPathComponent(const QString &text, int maxBytes) {
  QString clean;
  clean.reserve(text.size());
  for (QChar c : text)
    clean += c.unicode() < 0x20 || c.unicode() == 0x7F ? QChar(u' ') : c;
  // A direction override would show the name in another order than it is.
  clean = SanitizeFileName(TUltraText::PlainLine(clean));
  // A leading dot would hide the file or folder.
  qsizetype start = 0;
  while (start < clean.size() && (clean[start] == u'.' || clean[start].isSpace()))
    ++start;
  clean.remove(0, start);
  QString cut;
  int bytes = 0;
  for (qsizetype i = 0; i < clean.size();) {
    // One character: a surrogate pair counts as one.
    const qsizetype width =
        clean[i].isHighSurrogate() && i + 1 < clean.size() && clean[i + 1].isLowSurrogate() ? 2 : 1;
    const QString character = clean.mid(i, width);
    bytes += Utf8Length(character);
    if (bytes > maxBytes)
      break;
    cut += character;
    i += width;
  }
  // A name that shows nothing (zero-width spaces, say) names no file a person can find.
  if (!TUltraText::HasVisibleChar(cut) || cut == u"." || cut == u"..")
    return {};
  return cut;
}

TZydDownloads::TZydDownloads(TZydServices &services, const QString &dataFolder, QObject *parent)
    : QObject(parent),
      DataFolder(WithSlash(!dataFolder.isEmpty()    ? dataFolder
                           : !UserDataPath.isEmpty() ? UserDataPath
                                                     : UserDataFolder())),
      services_(services) {
  // The catalog's titles are the download centre's texts.
  lang_ = std::make_unique<TUltraTextStore>(
      QStringLiteral("fmDownloadCenter"),
      fmUltraGlobalRes ? fmUltraGlobalRes->LangDispatcher : nullptr, nullptr);

  man_ = std::make_unique<TUltraMultiDownloadMan>();
  man_->OnLoadUserData = [this](TUltraMultiDownloadItem *job, TUltraStream &stream) {
    DoLoadUserData(job, stream);
  };
  man_->OnSaveUserData = [this](TUltraMultiDownloadItem *job, TUltraStream &stream) {
    DoSaveUserData(job, stream);
  };
  man_->OnItemDownloadComplete = [this](auto *, TUltraMultiDownloadItem *job) {
    ItemDownloadComplete(job);
  };
  man_->OnItemDownloadFailed = [this](auto *, auto *) {
    failedJobs_->Changed();
    SpeedChanged();
  };
  man_->OnItemDownloadProgress = [this](auto *, auto *, qint64) {
    const qint64 now = UltraTickCount();
    if (now - progressTick_ > kProgressIntervalMs) {
      progressTick_ = now;
      emit DownloadProgress();
    }
  };
  const auto repaint = [this] {
    emit DownloadProgress();
    SpeedChanged();
  };
  man_->OnItemDownloadNotifySpeed = [repaint](auto *, auto *) { repaint(); };
  man_->OnListWritten = [this](auto *, quint64 list) { JobListWritten(list); };
  man_->OnListNotSaved = [this](auto *, int error) {
    emit JobListNotSaved(WriteFailure(error));
    emit DownloadProgress(); // the rows of the jobs held for the list say why they wait
  };
  failedJobs_ =
      std::make_unique<TZydFailedJobs>(*man_, WithSlash(DataFolder) + TZydFailedJobs::FileName());
  man_->OnItemDownloadStateChanged = [this, repaint](auto *, auto *, auto) {
    failedJobs_->Changed(); // a start ends a failure
    repaint();
  };

  catalog_ = std::make_unique<TVynLocalDownloadManager>();
  catalog_->slMain = lang_.get();
  catalog_->OnLoadUserData = [this](TUltraComponent *sender, TUltraStream &stream) {
    DoLoadUserData(dynamic_cast<TUltraLinkObject *>(sender), stream);
  };
  catalog_->OnSaveUserData = [this](TUltraComponent *sender, TUltraStream &stream) {
    DoSaveUserData(dynamic_cast<TUltraLinkObject *>(sender), stream);
  };
  LoadCatalog();

  msgDeleteJob_ =
      Platform::RegisterWindowMessage(QStringLiteral("ZydDownloader_DeleteDownloadingItem"));
  catalogSave_ = std::make_unique<TZydBackgroundSave>(
      CatalogFile(),
      TZydBackgroundSave::TSource{
          .MakeAhead = [this](qint64 untilTick) { return catalog_->MakeSaveAhead(untilTick); },
          .Take = [this] { return catalog_->TakeSaveBytes(); }},
      kCatalogRetryMs);
  catalogSave_->OnWritten = [this](quint64 save, bool ok, bool now) {
    CatalogWritten(save, ok, now);
  };
  catalogSave_->OnNotSaved = [this](int error) { emit CatalogNotSaved(WriteFailure(error)); };
  window_ = std::make_unique<Platform::MessageTarget>(
      [this](Platform::Message &m) { OnMessage(m); });
  history_ = std::make_unique<TVynTargetFolderHistoryItem>();
  renames_ =
      std::make_unique<TZydRenamedSongs>(WithSlash(DataFolder) + TZydRenamedSongs::FileName());
  // A delete a kill interrupted: its catalog entries go now, its jobs at StartUp and its
  // queue entries once the queue is loaded.
  deletes_ = std::make_unique<TZydFinishedDeletes>(
      *this, services_, WithSlash(DataFolder) + TZydFinishedDeletes::ListName());
  deletes_->FinishInterrupted();
  libraryCatchUp_ = std::make_unique<TZydLibraryCatchUp>(*this);
}

TZydDownloads::~TZydDownloads() {
  window_.reset();
  catalogSave_.reset(); // what it holds is written first
  if (man_) {
    man_->StopAll();
    for (int i = 0; i < man_->ItemList()->Count(); ++i)
      FreeJobData(man_->ItemList()->GetItem(i));
  }
  man_.reset();
}

TVynMediaSettings *TZydDownloads::Settings() const {
  const IVynGlobalResource *resource = VynGlobalResource();
  return resource ? resource->MediaSettings() : nullptr;
}

QString TZydDownloads::JobListFile() const {
  return WithSlash(DataFolder) + kJobListName;
}

QString TZydDownloads::CatalogFile() const {
  return WithSlash(DataFolder) + kCatalogName;
}

// A catalog that loads without its finished node is none the program wrote: it is damaged
// too, and kept aside whole rather than saved over by an empty one.
void TZydDownloads::LoadCatalog() {
  const QString file = CatalogFile();
  const TUltraSetAside aside = UltraLoadFileOrSetAside(*catalog_, file);
  catalogAside_ = aside.Name;
  catalogHeld_ = aside.Held;
  if (!catalog_->LoadDamaged() && !catalog_->CompleteNode && QFileInfo(file).size() > 0) {
    catalogAside_ = UltraMoveDamagedFileAside(file);
    catalogHeld_ = catalogAside_.isEmpty() && UltraDamagedFileHeld(file);
    if (catalogHeld_)
      catalogAside_ = UltraDamagedFileAsideName(file);
  }
  if (catalog_->LoadDamaged() || !catalog_->CompleteNode)
    catalog_->InitCatalog();
}

TUltraSetAside TZydDownloads::CatalogSetAside() const {
  return {catalogAside_, catalogHeld_};
}

// ---- operations -----------------------------------------------------------------------------

TUltraSetAside TZydDownloads::StartUp() {
  const TUltraSetAside setAside = UltraLoadFileOrSetAside(*man_, JobListFile());
  SettleFinishedJobs();
  failedJobs_->Restore();
  libraryCatchUp_->Start();
  return setAside;
}

namespace {

bool WholeFile(const QString &file) {
  return UltraDownloadFiles::Exists(file) && !UltraDownloadFiles::IsFolder(file) &&
         !UltraDownloadFiles::Exists(file + UltraDownloadFiles::PartialSuffix);
}

// The files of the folders asked for, by folder and base name ("<base>.<suffix>"), each
// folder read once.
class TFolderNames {
public:
  QStringList Named(const QString &folder, const QString &base) {
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
      QHash<QString, QStringList> names;
      for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        names[QFileInfo(name).completeBaseName()] << name;
      it = folders_.insert(folder, names);
    }
    return it->value(base);
  }

private:
  QHash<QString, QHash<QString, QStringList>> folders_;
};

// The file a finished job's song took when its name took the extension of its real format
// (TZydServices::FinishDownloadedFile) and a crash came before a list naming it was
// written: the job's own name is gone with no partial file or record of it, and
// "<base>.<ext>" beside it holds a song whose real format has that extension that no other
// job names, and that is the job's own: the name its rename gave it (Renamed, from
// TZydRenamedSongs), or the job's size when that is known. Empty when none is.
QString RenamedFinishedFile(const TUltraMultiDownloadItem &job, const QString &final,
                            const QString &renamed, const QSet<QString> &listed,
                            TFolderNames &folders) {
  if (!VynMediaFormats || (renamed.isEmpty() && job.TargetFileSize <= 0))
    return {};
  const QFileInfo info(final);
  // The folder's names first: a waiting job has no file beside it, and asks no more.
  QStringList names = folders.Named(info.path(), info.completeBaseName());
  names.removeIf([&](const QString &name) {
    return QFileInfo(name).suffix().compare(info.suffix(), Qt::CaseInsensitive) == 0;
  });
  if (names.isEmpty() || UltraDownloadFiles::Exists(final) ||
      UltraDownloadFiles::Exists(final + UltraDownloadFiles::PartialSuffix) ||
      UltraDownloadFiles::Exists(job.ResumeFileName()))
    return {};
  for (const QString &name : names) {
    const QString file = info.path() + u'/' + name;
    const QFileInfo candidate(file);
    if (listed.contains(file) || UltraDownloadFiles::IsFolder(file) ||
        (file != renamed && candidate.size() != job.TargetFileSize))
      continue;
    const TVynFileTags tags = VynMediaFormats->ReadFileTags(file);
    if (tags.RealFormat >= 0 &&
        ('.' + candidate.suffix()).compare(ExtensionOfSongType(tags.RealFormat),
                                           Qt::CaseInsensitive) == 0)
      return file;
  }
  return {};
}

} // namespace

// A crash can come after a finished song's catalog entry reached the disk and before a
// list without its job did: such a job leaves the list now, with no second entry or play;
// its song enters the queue once the queue is loaded if the queue on disk lacks it (the
// crash came before the queue holding it was written). A job whose finished file is not in
// the catalog yet finishes again at its Start (its song then enters the catalog once); it
// remembers that, so that a song the queue on disk holds already is not queued twice. A job
// whose song the user deleted before the crash leaves the list, and is never fetched again.
void TZydDownloads::SettleFinishedJobs() {
  renames_->Load();
  QSet<QString> catalogued, listed, renamedUsed;
  for (int i = 0; catalog_->CompleteNode && i < catalog_->CompleteNode->Count(); ++i)
    if (const TVynLocalDownItemObject *entry = catalog_->CompleteNode->GetItem(i))
      catalogued.insert(entry->DownloadItem()->GetFinalFileName());
  const TUltraMultiDownloadItem *list = man_->ItemList();
  for (int i = 0; i < list->Count(); ++i)
    listed.insert(list->GetItem(i)->GetFinalFileName());
  TFolderNames folders;
  std::vector<quint64> settled, deleted;
  for (int i = 0; i < list->Count(); ++i) {
    TUltraMultiDownloadItem *job = list->GetItem(i);
    QString final = job->GetFinalFileName();
    if (job->SourceItemType() != dsitWeb || final.isEmpty())
      continue;
    // Only a whole song: no partial file of the job's stands beside it.
    if (!WholeFile(final)) {
      const QString renamed = renames_->Renamed(final);
      if ((deletes_->Deleted(final) || deletes_->Deleted(renamed)) &&
          !UltraDownloadFiles::Exists(final + UltraDownloadFiles::PartialSuffix)) {
        deleted.push_back(IdOf(job));
        continue;
      }
      final = RenamedFinishedFile(*job, final, renamed, listed, folders);
      if (final.isEmpty())
        continue;
      if (final == renamed)
        renamedUsed.insert(job->GetFinalFileName());
      job->SetTargetPath(final); // the job's own file, by the name it took
    }
    if (catalogued.contains(final))
      settled.push_back(IdOf(job));
    else
      foundFinished_.insert(IdOf(job));
  }
  const TVynMediaSettings *settings = Settings();
  const bool queue = !settings || settings->DownloadSet->PlayWhenDownloadComplete;
  const auto drop = [this](quint64 id) {
    const QString record = JobOf(id)->ResumeFileName();
    man_->RecordTakenOver(record);
    UltraDownloadFiles::DeleteRecord(record);
    DropJob(id);
  };
  for (const quint64 id : settled) {
    if (queue)
      settledSongs_ << JobOf(id)->GetFinalFileName();
    drop(id);
  }
  for (const quint64 id : deleted)
    drop(id);
  // A list without the jobs whose songs wait for the queue is saved once the queue holds
  // them (QueueSettledSongs); else one without the settled and deleted songs' jobs, naming
  // the songs found by their new names, now. Either is the next list begun.
  const bool now =
      settledSongs_.isEmpty() && (!settled.empty() || !deleted.empty() || !renamedUsed.isEmpty());
  const quint64 next = now ? SaveJobListInBackground() : man_->ListsBegun() + 1;
  if (!settled.empty())
    leftList_ = next;
  deletes_->JobsSettled(deleted.empty() ? 0 : next);
  renames_->Settled(renamedUsed, next);
}

void TZydDownloads::QueueSettledSongs() {
  deletes_->SettleQueue();
  const QStringList songs = std::exchange(settledSongs_, {});
  if (songs.isEmpty())
    return;
  bool queued = false;
  for (const QString &song : songs) {
    const int index = catalog_->IndexOfCompletedFile(song);
    if (index >= 0 && services_.Queue().IndexOfFileName(song) < 0)
      queued = services_.AddDownloadedItem(
                   catalog_->CompleteNode->GetItem(index)->DownloadItem()) >= 0 ||
               queued;
  }
  if (queued)
    services_.SaveQueue();
  SaveJobList();
}

quint64 TZydDownloads::LeftJobsList() const {
  return leftList_ > man_->ListOnDisk() ? leftList_ : 0;
}

bool TZydDownloads::Finishing(quint64 id) const {
  return std::any_of(finished_.begin(), finished_.end(),
                     [id](const TFinishedJob &job) { return job.Job == id; });
}

void TZydDownloads::ApplySettings() {
  const TVynMediaSettings *settings = Settings();
  if (!settings)
    return;
  man_->SetMaxDownloadJobCount(settings->DownloadSet->MaxDownloadJobCount);
  man_->MaxDownloadThreadCount = settings->DownloadSet->MaxDownloadThreadCount;
  man_->MaxRetryCount = settings->DownloadSet->MaxDownloadRetryCount;
}

QString TZydDownloads::BuildDefaultPath(const TVynOnlineSongLinkDataItem &record) const {
  const TVynMediaSettings *settings = Settings();
  const QString folder = settings ? settings->DownloadSet->DownloadTargetFolder : QString();
  const TVynOnlineSongMultiUrlItem *link = record.SongUrls()->GetItem(0);
  if (folder.isEmpty() || !link)
    return {};
  QString url = link->Url;
  url.replace(u'\\', u'/');
  return WithSlash(folder) + url.section(u'/', -1);
}

QString TZydDownloads::BuildTargetPath(const QString &defaultPath, int songType) {
  const TVynMediaSettings *settings = Settings();
  const QString folder = settings ? settings->DownloadSet->DownloadTargetFolder : QString();
  if (folder.isEmpty())
    return {};
  QString artist = NextArtist;
  const IVynLibraryTexts *texts = VynLibraryTexts();
  if (texts && artist.compare(texts->Text(QStringLiteral("UntitledArtist")),
                              Qt::CaseInsensitive) == 0)
    artist.clear();
  const QString extension = ExtensionOfSongType(songType);
  // The name and its extension together are one file name of at most 255 bytes; a title
  // that cleans to nothing gives way to the address's name.
  QString fileName = DownloadPathComponent(NextTitle, 255 - Utf8Length(extension));
  if (fileName.isEmpty())
    fileName = DownloadPathComponent(QFileInfo(defaultPath).completeBaseName(),
                                     255 - Utf8Length(extension));
  if (fileName.isEmpty())
    return {};
  QStringList components;
  // An artist that cleans to nothing usable files the song into the download folder.
  const QString artistFolder = DownloadPathComponent(artist);
  if (!artistFolder.isEmpty())
    components << artistFolder;
  components << fileName + SanitizeFileName(extension);
  const std::optional<QString> path = SafeJoinPath(folder, components);
  return path.value_or(QString());
}

TUltraMultiDownloadItem *
TZydDownloads::AddSearchResult(const TVynOnlineSongLinkDataItem &record) {
  // Nothing joins the list for a song that has no place: the caller hears of no job.
  const QFileInfo defaultPath(BuildDefaultPath(record));
  if (defaultPath.fileName().isEmpty() || !Platform::MakeUserMaskedPath(defaultPath.path()))
    return nullptr;
  TUltraMultiDownloadItem *job = man_->AddNewItem();
  job->OnStop = [this](TUltraMultiDownloadItem *sender) { DoItemStop(sender); };
  auto *data = new TVynSongDownloadItemExData();
  data->SongData()->Assign(record);
  data->DownloadItem = job;
  data->SetCatalogItem(catalog_->CompleteNode);
  data->SetUrlItemCount(record.SongUrls()->Count());
  job->Data = static_cast<TUltraComponent *>(data);
  AddMirrors(*job, record);
  job->Title = JobTitle(NextArtist, NextTitle);
  job->TargetFileSize = record.SongFileSize;
  emit DownloadAdded(IdOf(job));
  return job;
}

// Two connections to each of the first two links, one to each later link; one to each
// link when the record allows one.
void TZydDownloads::AddMirrors(TUltraMultiDownloadItem &job, const TVynOnlineSongLinkDataItem &record) {
  const TVynOnlineSongMultiUrlItem *links = record.SongUrls();
  for (int i = 0; i < links->Count(); ++i) {
    const TVynOnlineSongMultiUrlItem *link = links->GetItem(i);
    const int connections = record.AloneThreadDownloadLimited || i >= 2 ? 1 : 2;
    for (int c = 0; c < connections; ++c) {
      TUltraMultiDownloadUrlItem *mirror = job.AddUrl(link->Url);
      mirror->Connection()->Referer = link->Referer;
      mirror->Connection()->Cookie = link->Cookie;
    }
  }
}

bool TZydDownloads::SaveJobList() {
  return man_->SaveInBackground(JobListFile());
}

quint64 TZydDownloads::SaveJobListInBackground() {
  // A list begun after this moment holds it: the one waiting for its moment, or the next.
  const quint64 list = man_->ListsBegun() + 1;
  return SaveJobList() ? list : 0;
}

void TZydDownloads::JobListWritten(quint64 list) {
  deletes_->ListWritten(list);
  renames_->ListWritten(list);
}

// Told as a download's failure on its disk is.
QString TZydDownloads::WriteFailure(int error) const {
  const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
  return lang_->GetText(full ? QStringLiteral("DownloadFailed_DiskFull")
                             : QStringLiteral("DownloadFailed_FolderNotWritable"));
}

bool TZydDownloads::WaitForSaves() {
  return man_->WaitForSaves();
}

bool TZydDownloads::SaveCatalog() {
  catalog_->MarkAllChanged();
  catalogSave_->Ask();
  return catalogSave_->Finish();
}

quint64 TZydDownloads::SaveCatalogInBackground() {
  // The changes of this turn of the event loop make one save; while one is written, the
  // next waits for its report.
  catalogSave_->Ask();
  return catalogSave_->NextSave();
}

void TZydDownloads::CatalogWritten(quint64 save, bool ok, bool now) {
  // A failed write keeps the finished jobs listed until a catalog holding them is on disk.
  if (!ok)
    return;
  catalogOnDisk_ = std::max(catalogOnDisk_, save);
  LeaveFinished(now);
  deletes_->CatalogWritten(save);
}

void TZydDownloads::QueueWritten(quint64 save, bool ok, bool now) {
  if (!ok)
    return;
  queueOnDisk_ = std::max(queueOnDisk_, save);
  LeaveFinished(now);
  deletes_->QueueWritten(save);
}

void TZydDownloads::LeaveFinished(bool now) {
  std::vector<quint64> done;
  for (TFinishedJob &job : finished_)
    if (!job.Leaving && job.CatalogSave <= catalogOnDisk_ && job.QueueSave <= queueOnDisk_) {
      job.Leaving = true;
      done.push_back(job.Job);
    }
  for (const quint64 id : done)
    if (now)
      RemoveFinishedJob(id);
    else
      Platform::PostMessage(window_->Id(), msgDeleteJob_, quintptr(id), 0);
}

bool TZydDownloads::FinishCatalogSave() {
  return catalogSave_->Finish();
}

void TZydDownloads::DeleteFinished(const QList<TVynLocalDownItemObject *> &entries) {
  deletes_->Delete(entries);
}

bool TZydDownloads::DeletingFinished() const {
  return deletes_->Busy();
}

void TZydDownloads::SaveAll() {
  // The finished songs' entries (in the queue and the catalog) reach the disk before their
  // jobs leave the list.
  services_.FinishQueueSave();
  catalogSave_->Ask();
  catalogSave_->Finish();
  SaveJobList();
  WaitForSaves();
  JobListWritten(man_->ListOnDisk());
  failedJobs_->WriteNow();
}

void TZydDownloads::StopAll() {
  failedJobs_->Stop();
  if (man_->ItemList()->Count() > 0)
    StopReason = 3;
  man_->StopAll();
  man_->StopSpeedTimer();
}

void TZydDownloads::RemoveFinishedJob(quint64 id) {
  try {
    if (!JobOf(id))
      return;
    DropJob(id);
    emit DownloadRemoved(id);
    leftList_ = std::max(leftList_, SaveJobListInBackground());
  } catch (...) {
    // A failed removal leaves the job to the next save and start.
  }
}

void TZydDownloads::PauseJob(quint64 id) {
  TUltraMultiDownloadItem *job = JobOf(id);
  if (!job || job->Finishing() || Finishing(id))
    return;
  StopReason = 1;
  job->Stop();
  StopReason = 0;
  SpeedChanged();
}

// The signal goes out once a turn of the event loop: the states of a whole batch of jobs
// come in one turn, and each sum walks the list.
void TZydDownloads::SpeedChanged() {
  if (speedPending_)
    return;
  speedPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        speedPending_ = false;
        emit DownloadSpeedChanged();
      },
      Qt::QueuedConnection);
}

float TZydDownloads::TotalSpeed() const {
  float sum = 0;
  const TUltraMultiDownloadItem *jobs = man_->ItemList();
  for (int i = 0; i < jobs->Count(); ++i)
    if (const TUltraMultiDownloadItem *job = jobs->GetItem(i); job->DownloadState == mldsDownloading)
      sum += job->DownloadSpeed;
  return sum;
}

// A job whose resume record never reached the disk (a crash came between the list and the
// record of a new job) takes its links from its search record, as its add did. A job no
// list on disk names yet waits for one, as at its first start.
void TZydDownloads::ResumeJob(quint64 id) {
  if (TUltraMultiDownloadItem *job = JobOf(id); job && !Finishing(id)) {
    job->LoadResumeFile();
    if (const TVynSongDownloadItemExData *data = ExDataOf(job); data && job->Urls()->Count() == 0)
      AddMirrors(*job, *data->SongData());
    man_->StartWhenListed(job, JobListFile());
  }
}

// A finished job's song is in the catalog already (or on its way there): it stays.
void TZydDownloads::DeleteJob(quint64 id) {
  TUltraMultiDownloadItem *job = JobOf(id);
  if (!job || job->Finishing() || Finishing(id))
    return;
  job->Stop();
  job->DeleteFiles(false);
  const QString fileName = job->GetFinalFileName();
  DropJob(id);
  RemoveEmptyArtistFolder(fileName);
}

void TZydDownloads::RemoveEmptyArtistFolder(const QString &fileName) const {
  const TVynMediaSettings *settings = Settings();
  if (!settings || fileName.isEmpty())
    return;
  const QString folder = QFileInfo(fileName).absolutePath();
  const QString downloads = QDir::cleanPath(settings->DownloadSet->DownloadTargetFolder);
  if (downloads.isEmpty() || QFileInfo(folder).absolutePath() != QFileInfo(downloads).absoluteFilePath())
    return;
  const TUltraMultiDownloadItem *list = man_->ItemList();
  for (int i = 0; i < list->Count(); ++i)
    if (QFileInfo(list->GetItem(i)->GetFinalFileName()).absolutePath() == folder)
      return;
  QDir().rmdir(folder); // only an empty folder goes
}

void TZydDownloads::DropJob(quint64 id) {
  TUltraMultiDownloadItem *job = JobOf(id);
  if (!job)
    return;
  jobs_.remove(id);
  ids_.remove(job);
  std::erase_if(finished_, [id](const TFinishedJob &finished) { return finished.Job == id; });
  FreeJobData(job);
  man_->RemoveItem(job);
  failedJobs_->Changed();
  SpeedChanged(); // its speed leaves the total
}

bool TZydDownloads::DropFinishedJobOf(const QString &fileName) {
  const int index = fileName.isEmpty() ? -1 : man_->IndexOfFinalName(fileName, nullptr);
  const quint64 id = index >= 0 ? IdOf(man_->ItemList()->GetItem(index)) : 0;
  if (id == 0 || !Finishing(id))
    return false;
  DropJob(id);
  emit DownloadRemoved(id);
  return true;
}

bool TZydDownloads::DeleteCompletedFiles(const QStringList &fileNames) {
  QList<TVynLocalDownItemObject *> entries;
  QSet<QString> named; // two queue entries of one file name one entry
  for (const QString &fileName : fileNames) {
    const int index = named.contains(fileName) ? -1 : catalog_->IndexOfCompletedFile(fileName);
    if (index >= 0)
      entries << catalog_->CompleteNode->GetItem(index);
    named.insert(fileName);
  }
  DeleteFinished(entries);
  return false;
}

bool TZydDownloads::TrashSongFile(const QString &fileName) {
  const QFileInfo file(fileName);
  if (!file.exists())
    return true;
  const qint64 bytes = file.size();
  if (!TUltraShell::DeleteToRecycleBin(nullptr, fileName, 1 | 2 | 4))
    return false;
  if (Library)
    Library->DropLibrarySongs(fileName, bytes);
  return true;
}

bool TZydDownloads::PlayCompleted(int index) {
  const TVynLocalDownItemObject *done = catalog_->CompleteNode;
  const TVynLocalDownItemObject *entry = done && index >= 0 ? done->GetItem(index) : nullptr;
  if (!entry)
    return false;
  const int queued = services_.AddDownloadedItem(entry->DownloadItem());
  if (queued >= 0) {
    services_.Queue().Play(queued);
    emit DownloadQueued(queued, true);
  }
  return false;
}

void TZydDownloads::CopyCachedSong(const TVynDownloadedSongData &song, QString &newPath) {
  newPath.clear();
  if (song.CachedFileName.isEmpty())
    return;
  int songType = 0;
  if (VynMediaFormats) {
    TVynFormatsLock lock(*VynMediaFormats);
    VynMediaFormats->Open(song.CachedFileName);
    if (std::shared_ptr<IVynFormatTag> tag = VynMediaFormats->GetTag())
      songType = tag->SongType();
    VynMediaFormats->Open(QString());
  }
  SetNextDownloadNames(song.ArtistTitle, song.AlbumTitle, song.SongTitle);
  const QString target = BuildTargetPath(song.CachedFileName, songType);
  if (target.isEmpty())
    return;
  Platform::MakeUserMaskedPath(QFileInfo(target).path());
  const QString copy = CopyToFreeName(song.CachedFileName, target);
  if (copy.isEmpty()) {
    RemoveEmptyArtistFolder(target);
    return;
  }
  newPath = copy;
  std::unique_ptr<TVynLocalDownCompleteItem> entry = catalog_->CreateCompleteNode();
  TUltraMultiDownloadItem *job = entry->DownloadItem();
  job->SetTargetPath(copy);
  job->Title = JobTitle(song.ArtistTitle, song.SongTitle);
  job->DownloadedTime = UltraNow();
  job->TargetFileSize = QFileInfo(copy).size();
  auto data = std::make_unique<TVynSongDownloadItemExData>();
  TVynOnlineSongLinkDataItem *record = data->SongData();
  record->SongTitle = song.SongTitle;
  record->ArtistTitle = song.ArtistTitle;
  record->AlbumTitle = song.AlbumTitle;
  record->SearchKeyText = song.SearchKeyText;
  // One entry per address: the sorted list would keep only one of links of equal speed.
  TVynOnlineSongMultiUrlItem *links = record->SongUrls();
  const bool sorted = links->Sorted();
  links->SetSorted(false);
  for (const QString &url : song.DownloadUrls) {
    std::unique_ptr<TVynOnlineSongMultiUrlItem> link = links->CreateItem();
    link->Url = link->DirectUrl = url;
    links->Insert(links->Count(), link);
  }
  links->SetSorted(sorted);
  data->DownloadItem = job;
  data->SetCatalogItem(catalog_->CompleteNode);
  job->Data = static_cast<TUltraComponent *>(data.release());
  catalog_->CompleteNode->Insert(0, entry);
  SaveCatalogInBackground();
  emit CatalogChanged();
}

int TZydDownloads::IndexOfJobKeyword(const QString &keyword) const {
  const TUltraMultiDownloadItem *list = man_->ItemList();
  for (int i = 0; i < list->Count(); ++i) {
    const TVynSongDownloadItemExData *data = ExDataOf(list->GetItem(i));
    if (data && data->SongData()->SearchKeyText.compare(keyword, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

int TZydDownloads::IndexOfCompletedKeyword(const QString &keyword) const {
  const TVynLocalDownItemObject *node = catalog_->CompleteNode;
  for (int i = 0; node && i < node->Count(); ++i) {
    const TVynSongDownloadItemExData *data = ExDataOf(node->GetItem(i)->DownloadItem());
    if (data && data->SongData()->SearchKeyText.compare(keyword, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

int TZydDownloads::FindCachedSong(const TVynSongSearchCacheItem *item) {
  const TVynSongSearchSongLinksGroupItem *groups = item ? item->LinkGroups() : nullptr;
  const TVynSongSearchSongLinksGroupItem *group = groups ? groups->GetItem(0) : nullptr;
  const TVynOnlineSongLinkDataItem *record = group ? group->LinkData() : nullptr;
  if (!record || record->SongUrls()->Count() == 0)
    return -1;
  SetNextDownloadNames(record->ArtistTitle, record->AlbumTitle, record->SongTitle);
  const QString target = TargetPathFor(*record);
  if (target.isEmpty())
    return -1;
  const quint64 job = AddDownloadJob(*record);
  if (!job)
    return -1;
  SetJobTargetPath(job, target);
  SaveJobList();
  StartJob(job);
  return man_->IndexOfItem(JobOf(job));
}

// ---- job identities ------------------------------------------------------------------------

// An address may come again for another job once the first has gone: an identity holds
// only while its job is the one it names.
quint64 TZydDownloads::IdOf(TUltraMultiDownloadItem *job) {
  if (!job)
    return 0;
  if (const quint64 id = ids_.value(job); id && jobs_.value(id).Get() == job)
    return id;
  const quint64 id = nextId_++;
  jobs_[id] = job;
  ids_[job] = id;
  return id;
}

// The jobs of the list are its children; a job that left it was freed.
TUltraMultiDownloadItem *TZydDownloads::JobOf(quint64 id) const {
  const auto it = jobs_.constFind(id);
  TUltraMultiDownloadItem *job = it == jobs_.cend() ? nullptr : it.value().Get();
  return job && job->Parent == man_->ItemList() ? job : nullptr;
}

TVynSongDownloadItemExData *TZydDownloads::ExDataOf(const TUltraMultiDownloadItem *job) {
  return job ? dynamic_cast<TVynSongDownloadItemExData *>(static_cast<TUltraComponent *>(job->Data))
             : nullptr;
}

void TZydDownloads::FreeJobData(TUltraMultiDownloadItem *job) {
  if (!job)
    return;
  delete static_cast<TUltraComponent *>(job->Data);
  job->Data = nullptr;
}

// ---- the start of a download -----------------------------------------------------------------

void TZydDownloads::SetNextDownloadNames(const QString &artist, const QString &album,
                                             const QString &title) {
  NextArtist = artist;
  NextAlbum = album;
  NextTitle = title;
}

QString TZydDownloads::TargetPathFor(const TVynOnlineSongLinkDataItem &record) {
  return BuildTargetPath(BuildDefaultPath(record), record.SongType);
}

quint64 TZydDownloads::AddDownloadJob(const TVynOnlineSongLinkDataItem &record) {
  return IdOf(AddSearchResult(record));
}

void TZydDownloads::SetJobTargetPath(quint64 id, const QString &path) {
  TUltraMultiDownloadItem *job = JobOf(id);
  if (!job || path.isEmpty())
    return;
  // A new download never takes an existing file: the engine's new-target form.
  const QFileInfo info(path);
  Platform::MakeUserMaskedPath(info.path());
  job->SetTargetPath(info.path(), info.fileName());
  // A song deleted a moment ago and downloaded again: the new job stays after a kill.
  deletes_->TakenAgain(job->GetFinalFileName());
}

void TZydDownloads::StartJob(quint64 id) {
  if (TUltraMultiDownloadItem *job = JobOf(id); job && !Finishing(id))
    man_->StartWhenListed(job, JobListFile());
}

// ---- the engine's and the jobs' events -----------------------------------------------------

void TZydDownloads::DoLoadUserData(TUltraLinkObject *sender, TUltraStream &stream) {
  auto *job = dynamic_cast<TUltraMultiDownloadItem *>(sender);
  if (!job)
    return;
  FreeJobData(job);
  auto *data = new TVynSongDownloadItemExData();
  job->Data = static_cast<TUltraComponent *>(data);
  data->DownloadItem = job;
  job->OnStop = [this](TUltraMultiDownloadItem *stopped) { DoItemStop(stopped); };
  data->LoadFromStream(stream);
  // A node of another language's title (the language changed since the list was written)
  // is not found: the finished node takes the song.
  TVynLocalDownItemObject *node = catalog_->FindCatalogByTitle(data->CatalogName);
  data->SetCatalogItem(node ? node : catalog_->CompleteNode);
}

void TZydDownloads::DoSaveUserData(TUltraLinkObject *sender, TUltraStream &stream) {
  auto *job = dynamic_cast<TUltraMultiDownloadItem *>(sender);
  if (TVynSongDownloadItemExData *data = ExDataOf(job))
    data->SaveToStream(stream);
}

// A paused job's record is written at once when a list on disk names the job; else the
// list save that names it makes the record and writes it after the list, so a crash never
// leaves a record no list names.
void TZydDownloads::DoItemStop(TUltraMultiDownloadItem *job) {
  if (StopReason == 1) {
    StopReason = 0;
    if (man_->Unlisted(job))
      SaveJobList();
    else
      job->SaveResumeFile();
  } else if (StopReason == 3) {
    FreeJobData(job);
    man_->RemoveItem(job);
    if (man_->ItemList()->Count() == 0)
      StopReason = 0;
  }
}

void TZydDownloads::ItemDownloadComplete(TUltraMultiDownloadItem *job) {
  const quint64 id = IdOf(job);
  if (Finishing(id))
    return; // a Start found the file its finish made: the song has its entries
  // The file takes the extension of its real format; its tags are read here, once. The
  // rename is on disk before the file moves, until a list naming its new name is, and no
  // list of a delete names the file any more (it may leave this name).
  const QString named = job->GetFinalFileName();
  deletes_->TakenAgain(named);
  QString renaming;
  const TVynFileTags tags = TZydServices::FinishDownloadedFile(*job, [&](const QString &to) {
    renaming = to;
    renames_->Renaming(named, to, man_->ListsBegun() + 1);
  });
  if (!renaming.isEmpty() && job->GetFinalFileName() != renaming)
    renames_->NotRenamed(named);
  const TVynMediaSettings *settings = Settings();
  // A song found finished at the start that the queue on disk holds already was queued
  // (and played) when it finished.
  const bool queued = foundFinished_.remove(id) &&
                      services_.Queue().IndexOfFileName(job->GetFinalFileName()) >= 0;
  quint64 queueSave = 0;
  if ((!settings || settings->DownloadSet->PlayWhenDownloadComplete) && !queued &&
      QueueDownloaded(job, &tags) >= 0)
    queueSave = services_.SaveQueueInBackground();
  const bool entered = AddCompletedEntry(job);
  job->MediaItem = AddToLibrary(job);
  emit DownloadFinished(id);
  // The job leaves the list once a catalog holding its entry is on disk (the next save),
  // and the queue holding its queue entry; a job whose song has no entry stays listed.
  if (entered)
    finished_.push_back({id, SaveCatalogInBackground(), queueSave});
  SpeedChanged();
}

int TZydDownloads::QueueDownloaded(TUltraMultiDownloadItem *job, const TVynFileTags *tags) {
  const int row = services_.AddDownloadedItem(job, tags);
  if (row >= 0) {
    const TVynMediaSettings *settings = Settings();
    TVynSimplePlaylistManager &queue = services_.Queue();
    const bool play = (settings && settings->DownloadSet->PlayCompleteMode == 2) || !queue.Playing();
    if (play)
      queue.Play(row);
    emit DownloadQueued(row, play);
  }
  services_.SaveQueueInBackground();
  return row;
}

bool TZydDownloads::AddCompletedEntry(TUltraMultiDownloadItem *job) {
  const TVynSongDownloadItemExData *data = ExDataOf(job);
  TVynLocalDownItemObject *node = data ? data->CatalogItem() : nullptr;
  if (!node || node == catalog_->TrashNode)
    node = catalog_->CompleteNode;
  if (!node)
    return false;
  std::unique_ptr<TVynLocalDownCompleteItem> entry = catalog_->CreateCompleteNode();
  TUltraMultiDownloadItem *copy = entry->DownloadItem();
  copy->Assign(*job);
  copy->Data = nullptr; // the entry frees its own record
  // The job's own time is its rename's, a turn of the event loop before this one: a library
  // save taken in between lacks the song although the entry's time came before it.
  copy->DownloadedTime = UltraNow();
  // The copy of a new job would pick a free name beside the finished file: it is that file.
  copy->SetTargetPath(job->GetFinalFileName());
  if (data) {
    auto record = std::make_unique<TVynSongDownloadItemExData>();
    record->Assign(*data);
    record->DownloadItem = copy;
    copy->Data = static_cast<TUltraComponent *>(record.release());
  }
  node->Insert(0, entry);
  if (node == catalog_->CompleteNode)
    emit CatalogChanged();
  return true;
}

void *TZydDownloads::AddToLibrary(TUltraMultiDownloadItem *job) {
  const TVynSongDownloadItemExData *data = ExDataOf(job);
  const TVynMediaClassifiedType mediaClass = data ? data->SongData()->MediaType : mctAudio;
  const QString file = job->GetFinalFileName();
  if (!Library || !QFileInfo::exists(file))
    return nullptr;
  return Library->FindOrAddLibrarySong(file, mediaClass);
}

void TZydDownloads::OnMessage(Platform::Message &m) {
  if (m.Msg == msgDeleteJob_)
    RemoveFinishedJob(quint64(m.WParam));
}
