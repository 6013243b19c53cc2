#include "app/ZydLibraryCatchUp.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "app/ZydDownloads.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"

#include <QFileInfo>
#include <exception>

namespace {

qint64 MsecsOf(const QDateTime &time) {
  return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

} // namespace

TZydLibraryCatchUp::TZydLibraryCatchUp(TZydDownloads &downloads) : downloads_(downloads) {
  next_.setSingleShot(true);
  next_.setInterval(0);
  QObject::connect(&next_, &QTimer::timeout, [this] { Slice(); });
}

void TZydLibraryCatchUp::Start() {
  songs_.clear();
  next_.stop();
  const TVynLocalDownItemObject *done = downloads_.DownloadCatalog()->CompleteNode;
  if (!downloads_.Library || !done)
    return;
  saved_ = MsecsOf(downloads_.Library->LibrarySaveTime());
  songs_.reserve(size_t(done->Count()));
  // The newest entry, at the top, comes last and is asked first: a kill loses the newest.
  for (int i = done->Count() - 1; i >= 0; --i) {
    const TUltraMultiDownloadItem *job = done->GetItem(i)->DownloadItem();
    const TVynSongDownloadItemExData *data = TZydDownloads::ExDataOf(job);
    songs_.push_back({job->GetFinalFileName(), data ? data->SongData()->MediaType : mctAudio,
                      job->DownloadedTime});
  }
  if (!songs_.empty())
    next_.start();
}

bool TZydLibraryCatchUp::NewerThanSave(const TSong &song) const {
  // A local time is converted here, in the slices, rather than every entry's at Start.
  if (saved_ == 0 || MsecsOf(song.Entered) >= saved_)
    return true;
  // Its file came (back) after the save.
  return MsecsOf(QFileInfo(song.File).lastModified()) >= saved_;
}

void TZydLibraryCatchUp::Slice() {
  const qint64 start = UltraTickCount();
  while (!songs_.empty()) {
    IVynDownloadLibrary *library = downloads_.Library;
    if (!library) {
      songs_.clear();
      return;
    }
    const TSong song = std::move(songs_.back());
    songs_.pop_back();
    // A file the library cannot take is left out; the others go on.
    try {
      if (!song.File.isEmpty() && !library->HoldsLibraryFile(song.File) && NewerThanSave(song))
        library->FindOrAddLibrarySong(song.File, song.MediaClass);
    } catch (const std::exception &e) {
      DebugTrace(QStringLiteral("TZydLibraryCatchUp: %1 not added: %2")
                     .arg(song.File, QString::fromLocal8Bit(e.what())));
    }
    if (UltraTickCount() - start >= SliceMs)
      break;
  }
  if (!songs_.empty())
    next_.start();
}
