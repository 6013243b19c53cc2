#include "library/model/VynSongItem.h"

#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"
#include "Components/EasySystem/Core/System/VynTransmitAdapter.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynRefItems.h"
#include "library/model/VynSongData.h"
#include "library/model/VynSongSearcher.h"

#include <QSet>

// The folded search text and its parts. Those parts are shared copies of the
// texts they came from: a text changed in place detaches from its copy, and one assigned
// anew has other data, so comparing the data pointers tells whether a part changed. The
// entities and their names are taken as they were while no file, artist or album has left
// the library or been renamed since (VynEntityGeneration); the album's genres and date, which
// are open fields, are compared on every use; an entity not found is looked for again on
// every use.
struct TVynSongItem::TSearchTextCache {
  TFoldedSearchText Folded;
  QString Title, ArtistName, AlbumName, AlbumGenres, FileName;
  QDate ReleaseDate;
  TVynArtistItem *Artist = nullptr;
  TVynAlbumItem *Album = nullptr;
  TVynFileItem *File = nullptr;
  quint64 Generation = 0;
};

struct TVynSongItem::TRest {
  std::unique_ptr<TVynSongExtendedInfo> ExtendedInfo;
  bool SearchTextMade = false;
  TSearchTextCache SearchText;
};

namespace {

constexpr qint32 SongVersion = 3;

bool SameText(const QString &kept, const QString &now) {
  return kept.constData() == now.constData() && kept.size() == now.size();
}

const QString &NoText() {
  static const QString empty;
  return empty;
}

// The copy of a genre text that this thread loaded before, so the songs of one genre
// share one block instead of a block each. The table keeps at most 1,024 texts; a full
// one starts again empty.
QString SharedGenres(QString text) {
  if (text.isEmpty())
    return text;
  thread_local QSet<QString> seen;
  const auto it = seen.constFind(text);
  if (it != seen.cend())
    return *it;
  if (seen.size() >= 1024)
    seen.clear();
  seen.insert(text);
  return text;
}

} // namespace

TVynSongItem::TVynSongItem(TUltraLinkObject *owner) : TVynMediaItemObject(owner) {
  SetSorted(true);
}

TVynSongItem::~TVynSongItem() {
  // A song freed with its list leaves it without the list's removal step.
  if (Parent)
    VynNoteSongGone();
  backRefs_.Release();
}

void TVynSongItem::SetFileId(qint32 id) {
  fileId_ = id;
  DropSearchText();
}

void TVynSongItem::SetArtistId(qint32 id) {
  artistId_ = id;
  DropSearchText();
}

void TVynSongItem::SetAlbumId(qint32 id) {
  albumId_ = id;
  DropSearchText();
}

TVynFileItem *TVynSongItem::GetFileItem() {
  return fileId_ > 0 ? FindInGroup(fileId_, &TVynMediaManager::GetFiles) : nullptr;
}

TVynArtistItem *TVynSongItem::GetArtistItem() {
  return artistId_ > 0 ? FindInGroup(artistId_, &TVynMediaManager::GetArtists) : nullptr;
}

TVynAlbumItem *TVynSongItem::GetAlbumItem() {
  return albumId_ > 0 ? FindInGroup(albumId_, &TVynMediaManager::GetAlbums) : nullptr;
}

QString TVynSongItem::GetArtistName() {
  TVynArtistItem *artist = GetArtistItem();
  return artist ? artist->ArtistName() : QString();
}

QString TVynSongItem::GetAlbumName() {
  TVynAlbumItem *album = GetAlbumItem();
  return album ? album->AlbumName() : QString();
}

QString TVynSongItem::GetFileName() {
  TVynFileItem *file = GetFileItem();
  return file ? file->FileName() : QString();
}

QString TVynSongItem::GetSearchText() {
  QString text = Title + u' ' + GetArtistName() + u' ' + GetAlbumName();
  if (TVynAlbumItem *album = GetAlbumItem())
    text += u' ' + album->Genres + u' ' + VynFormatReleaseDate(album->ReleaseDate);
  return text;
}

bool TVynSongItem::SearchTextCurrent() {
  TSearchTextCache &c = *SearchText();
  if ((c.Artist == nullptr && artistId_ > 0) || (c.Album == nullptr && albumId_ > 0) ||
      (c.File == nullptr && fileId_ > 0) || !SameText(c.Title, Title))
    return false;
  if (c.Generation != VynEntityGeneration()) {
    // An entity left or a name changed somewhere: this song's entities (compared as
    // pointers before any is used) and names are looked at again; when they are as they
    // were, the text stays.
    if (c.Artist != GetArtistItem() || c.Album != GetAlbumItem() || c.File != GetFileItem())
      return false;
    if ((c.Artist && !SameText(c.ArtistName, c.Artist->ArtistName())) ||
        (c.Album && !SameText(c.AlbumName, c.Album->AlbumName())) ||
        (c.File && !SameText(c.FileName, c.File->FileName())))
      return false;
    c.Generation = VynEntityGeneration();
  }
  // The album's genres and date are public fields, so they are compared on every use.
  return c.Album == nullptr ||
         (SameText(c.AlbumGenres, c.Album->Genres) && c.ReleaseDate == c.Album->ReleaseDate);
}

const TVynSongItem::TFoldedSearchText &TVynSongItem::FoldedSearchText() {
  if (SearchText() && SearchTextCurrent())
    return SearchText()->Folded;
  Rest().SearchTextMade = true;
  TSearchTextCache &c = Rest().SearchText;
  c.Generation = VynEntityGeneration();
  c.Artist = GetArtistItem();
  c.Album = GetAlbumItem();
  c.File = GetFileItem();
  c.Title = Title;
  c.ArtistName = c.Artist ? c.Artist->ArtistName() : NoText();
  c.AlbumName = c.Album ? c.Album->AlbumName() : NoText();
  c.AlbumGenres = c.Album ? c.Album->Genres : NoText();
  c.ReleaseDate = c.Album ? c.Album->ReleaseDate : QDate();
  c.FileName = c.File ? c.File->FileName() : NoText();
  QString text = c.Title + u' ' + c.ArtistName + u' ' + c.AlbumName;
  if (c.Album)
    text += u' ' + c.AlbumGenres + u' ' + VynFormatReleaseDate(c.ReleaseDate);
  c.Folded.PathStart = text.size();
  text += c.FileName;
  c.Folded.Text = VynUpperAscii(text);
  return c.Folded;
}

void TVynSongItem::PrefetchSearchText(const TUltraLinkObject *object, int step) {
  const auto fetch = [](const void *address, size_t bytes) {
    for (size_t at = 0; at < bytes; at += 64)
      __builtin_prefetch(static_cast<const char *>(address) + at);
  };
  if (step == 0) {
    if (object)
      fetch(object, sizeof(TVynSongItem));
    return;
  }
  const auto *song = UltraCast<const TVynSongItem>(object);
  const TSearchTextCache *made = song ? song->SearchText() : nullptr;
  if (made == nullptr)
    return;
  const TSearchTextCache &cache = *made;
  if (step == 1) {
    fetch(&cache, sizeof(cache));
    return;
  }
  fetch(cache.Folded.Text.constData(), size_t(cache.Folded.Text.size()) * sizeof(QChar));
  if (cache.Album)
    fetch(cache.Album, 64);
  // The title's first characters, which a search compares to place a song it found.
  __builtin_prefetch(song->Title.constData());
}

void TVynSongItem::AssignToSongData(TVynSongData &data) {
  data.SongName = Title;
  data.AlbumName = GetAlbumName();
  data.ArtistName = GetArtistName();
  data.SongType = SongType;
  data.SongLength = quint32(SongLength);
  data.Rate = Rate;
  data.Genres = Genres;
}

bool TVynSongItem::GetTransmitInfo(std::span<char, 1024> buffer) {
  const QString texts[] = {Title, GetArtistName(), GetAlbumName(), GetFileName()};
  constexpr int slotSize = TVynTransmitAdapter::kShortStringSize;
  for (int slot = 0; slot < 4; ++slot)
    TVynTransmitAdapter::PutShortString(buffer.subspan(slot * slotSize).first<slotSize>(),
                                        texts[slot]);
  return true;
}

TVynSongItem::TRest &TVynSongItem::Rest() {
  if (!rest_)
    rest_ = std::make_unique<TRest>();
  return *rest_;
}

TVynSongItem::TSearchTextCache *TVynSongItem::SearchText() const {
  return rest_ && rest_->SearchTextMade ? &rest_->SearchText : nullptr;
}

// Each drop lets the block go once it holds nothing.
void TVynSongItem::DropSearchText() {
  if (!rest_)
    return;
  if (!rest_->ExtendedInfo)
    rest_.reset();
  else if (rest_->SearchTextMade) {
    rest_->SearchTextMade = false;
    rest_->SearchText = {};
  }
}

void TVynSongItem::DropExtendedInfo() {
  if (!rest_)
    return;
  if (!rest_->SearchTextMade)
    rest_.reset();
  else
    rest_->ExtendedInfo.reset();
}

bool TVynSongItem::SetExtendedInfo(const TVynSongExtendedInfo *info) {
  if (info == nullptr)
    return false;
  Rest().ExtendedInfo = std::make_unique<TVynSongExtendedInfo>(*info);
  return true;
}

TVynSongExtendedInfo *TVynSongItem::GetExtendedInfo() {
  if (HasExtendedInfo && !(rest_ && rest_->ExtendedInfo))
    Rest().ExtendedInfo = std::make_unique<TVynSongExtendedInfo>();
  return rest_ ? rest_->ExtendedInfo.get() : nullptr;
}

void TVynSongItem::NameKey(TVynKeyText &key) const {
  key.Add(Title).AddPadded(artistId_).AddPadded(albumId_);
}

qint32 TVynSongItem::Compare(const TUltraLinkObject *other) const {
  auto *song = UltraCast<const TVynSongItem>(other);
  if (song == nullptr)
    return MinInt;
  return CompareInSortMode(SongId, song->SongId, [&] {
    qint32 byName = 0;
    if (artistId_ > 0) {
      byName = VynCompareKeyHeadsNoCase(Title, song->Title);
      if (byName == 0) {
        TVynKeyText mine, theirs;
        NameKey(mine);
        song->NameKey(theirs);
        byName = VynCompareKeysNoCase(mine, theirs);
      }
    } else {
      byName = UltraCompareTextNoCase(Title, song->Title);
    }
    // Two tracks of one title on one album (two discs' "Intro") are two songs.
    return byName != 0 ? byName : VynCompareIds(SongId, song->SongId);
  });
}

// Every row up to HasExtendedInfo; the extended-info block, read only when that flag is
// set, follows the rows. The identifiers go past their setters, so a copy and a load drop
// the search text themselves.
auto TVynSongItem::Fields() {
  using R = TVynSongItem;
  return std::tuple{TUltraField{&R::SongId},       TUltraField{&R::fileId_},
                    TUltraField{&R::artistId_},    TUltraField{&R::albumId_},
                    TUltraField{&R::Title},        TUltraField{&R::SongLength},
                    TUltraField{&R::SongType},     TUltraField{&R::SongKind},
                    TUltraField{&R::Rate},         TUltraField{&R::Genres},
                    TUltraField{&R::CueTrack},     TUltraField{&R::CueStart},
                    TUltraField{&R::CueEnd},       TUltraBlock{&R::OnlineData},
                    TUltraField{&R::PlayCount},    TUltraField{&R::LastPlayedTime},
                    TUltraField{&R::AddedTime},    TUltraField{&R::Reserved1},
                    TUltraField{&R::Reserved2},    TUltraBlock{&R::FrameData},
                    TUltraField{&R::MediaType, 2}, TUltraField{&R::HasExtendedInfo, 3}};
}

void TVynSongItem::AssignTo(TUltraComponent &dest) const {
  TVynMediaItemObject::AssignTo(dest);
  auto *to = dynamic_cast<TVynSongItem *>(&dest);
  if (to == nullptr)
    return;
  CopyRecordFields(*this, *to, Fields());
  to->DropSearchText();
  if (HasExtendedInfo)
    to->Rest().ExtendedInfo = std::make_unique<TVynSongExtendedInfo>(
        rest_ && rest_->ExtendedInfo ? *rest_->ExtendedInfo : TVynSongExtendedInfo());
  else
    to->DropExtendedInfo();
}

void TVynSongItem::SaveToStream(TUltraStream &stream) {
  SaveRecordFields(stream, SongVersion, *this, Fields());
  if (HasExtendedInfo)
    GetExtendedInfo()->SaveToStream(stream);
  TVynMediaItemObject::SaveToStream(stream);
}

void TVynSongItem::LoadFromStream(TUltraStream &stream) {
  const qint32 version = LoadRecordFields(stream, SongVersion, *this, Fields());
  DropSearchText();
  // Only the low bytes of the enumerations are kept.
  SongType = TVynSongType(SongType & 0xFF);
  MediaType = TVynMediaClassifiedType(MediaType & 0xFF);
  Genres = SharedGenres(Genres);
  if (version == 3) {
    DropExtendedInfo();
    if (HasExtendedInfo)
      GetExtendedInfo()->LoadFromStream(stream);
  }
  TVynMediaItemObject::LoadFromStream(stream);
}
