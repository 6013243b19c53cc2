/*
 * TVynSongRefsCatalog answers song lookups by resolving its song references by index; each search
 * walks the list in order through IndexOfSong. TVynCoveredSongsCatalog remembers whether a cover
 * file exists and keeps a copied cover picture. SetCoverFileName and SetCoverLoaded reset that
 * state so that both are asked for again. TVynSongEntryObject owns one song reference and writes
 * it inside its own block when StoresSong allows.
 */
#include "library/model/VynSongCatalogs.h"

#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynRefItems.h"
#include "library/model/VynSongItem.h"

#include <QImage>

// ---- TVynSongRefsCatalog ----

TVynSongItem *TVynSongRefsCatalog::GetSongItem(int index) const {
  // A child that is not a song reference gives nullptr; GetSongItem resolves the reference and
  // caches the result.
  auto *ref = UltraCast<TVynRefSongItem>(Items(index));
  return ref ? ref->GetSongItem() : nullptr;
}

template <class F> int TVynSongRefsCatalog::IndexOfSong(F test) const {
  for (int i = 0; i < Count(); ++i)
    if (TVynSongItem *song = GetSongItem(i); song && test(*song))
      return i;
  return -1;
}

int TVynSongRefsCatalog::IndexOfSongId(qint32 songId) const {
  return IndexOfSong([&](const TVynSongItem &song) { return song.SongId == songId; });
}

TVynSongItem *TVynSongRefsCatalog::FindSong(qint32 songId) const {
  // A -1 from IndexOfSongId is out of range, so GetSongItem answers nullptr.
  return GetSongItem(IndexOfSongId(songId));
}

int TVynSongRefsCatalog::IndexOfTitle(const QString &title) const {
  return IndexOfSong(
      [&](const TVynSongItem &song) { return UltraCompareTextNoCase(song.Title, title) == 0; });
}

int TVynSongRefsCatalog::IndexOfTitleAndType(const QString &title, TVynSongType songType) const {
  return IndexOfSong([&](const TVynSongItem &song) {
    return song.SongType == songType && UltraCompareTextNoCase(song.Title, title) == 0;
  });
}

std::unique_ptr<TVynRefSongItem> TVynSongRefsCatalog::NewSongRef() {
  return std::make_unique<TVynRefSongItem>(this);
}

int TVynSongRefsCatalog::AddSongRef(std::unique_ptr<TVynRefSongItem> &ref) {
  return Add(ref);
}

// ---- TVynCoveredSongsCatalog ----

void TVynCoveredSongsCatalog::SetCoverFileName(const QString &name) {
  // An unchanged name keeps CoverChecked, so the file is not checked again.
  if (name == coverFileName_)
    return;
  coverFileName_ = name;
  CoverChecked = false;
}

void TVynCoveredSongsCatalog::SetCoverLoaded(bool value) {
  coverLoaded_ = value;
  if (!value) {
    CoverChecked = false;
    CoverImage = QImage();
  }
}

bool TVynCoveredSongsCatalog::IsCoverValid() {
  if (CoverChecked)
    return CoverValided;
  CoverValided = false;
  // The name is resolved first. An empty name means the default cover of CoverAlbumId(); a name
  // that does not exist as given is taken inside the covers folder, for example "a.jpg" becomes
  // AlbumCoversPath() + "a.jpg".
  QString name = coverFileName_;
  if (name.isEmpty())
    name = TVynMediaManager::GetAlbumCoverFileName(CoverAlbumId());
  else if (!TUltraSysUtils::FileExists(name))
    name = TVynMediaManager::AlbumCoversPath() + name;
  CoverValided = TUltraSysUtils::FileExists(name);
  CoverChecked = true;
  return CoverValided;
}

const QImage *TVynCoveredSongsCatalog::GetCoverImage() {
  if (!coverLoaded_ && IsCoverValid()) {
    if (CoverImage.isNull()) {
      TVynMediaManager *manager = GetMediaManager();
      // Any missing link (manager, Res or cover cache) leaves the picture null.
      IVynMediaShowResource *res = manager ? manager->Res : nullptr;
      IVynMediaCoverImages *covers = res ? res->CoverImages() : nullptr;
      // A copy: the cache's picture lives only as long as the cache.
      if (const QImage *picture = covers ? covers->GetCover(coverFileName_) : nullptr)
        CoverImage = *picture;
    }
    // With no picture, the name is cleared, which also clears CoverChecked, so the next check
    // falls back to the default cover file.
    if (!CoverImage.isNull())
      coverLoaded_ = true;
    else
      SetCoverFileName(QString());
  }
  // Points at the catalogue's own copy, so the pointer does not depend on the cache.
  return CoverImage.isNull() ? nullptr : &CoverImage;
}

// ---- TVynSongEntryObject ----

TVynSongEntryObject::TVynSongEntryObject(TUltraLinkObject *owner)
    : TVynMediaItemObject(owner), songItem_(this) {
  // Entries are kept sorted.
  SetSorted(true);
}

TVynSongItem *TVynSongEntryObject::GetSong() const {
  // Resolving fills the reference's cache only.
  return const_cast<TVynRefSongItem &>(songItem_).GetSongItem();
}

std::optional<qint32> TVynSongEntryObject::CompareTitles(const TVynSongEntryObject &other) const {
  TVynSongItem *mine = GetSong();
  TVynSongItem *theirs = other.GetSong();
  // nullopt lets a caller choose its own order when either song does not resolve.
  if (mine == nullptr || theirs == nullptr)
    return std::nullopt;
  return UltraCompareTextNoCase(mine->Title, theirs->Title);
}

void TVynSongEntryObject::AssignTo(TUltraComponent &dest) const {
  TVynMediaItemObject::AssignTo(dest);
  auto *to = dynamic_cast<TVynSongEntryObject *>(&dest);
  // A subclass whose StoresSong is false copies only the base part.
  if (to && StoresSong())
    to->songItem_.Assign(songItem_);
}

void TVynSongEntryObject::SaveToStream(TUltraStream &stream) {
  // The version integer is always written, even without the reference block; LoadFromStream reads
  // in this same order.
  stream.WriteInteger(1);
  if (StoresSong())
    songItem_.SaveToStream(stream);
  TVynMediaItemObject::SaveToStream(stream);
}

void TVynSongEntryObject::LoadFromStream(TUltraStream &stream) {
  // A version other than 1 skips the reference block.
  if (stream.ReadInteger() == 1 && StoresSong())
    songItem_.LoadFromStream(stream);
  TVynMediaItemObject::LoadFromStream(stream);
}
