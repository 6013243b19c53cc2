/*
 * Keeps album and artist catalogue rows: their names, comparison, copying and versioned records.
 * Each name setter keeps the catalogue Title equal to the name. Loading reads the name straight
 * into its member, calls VynNoteEntityGone itself, and sets title_ only after the base block is
 * read, so the stored name wins over any stored title. An artist reaches its albums through
 * TVynRefAlbumItem children. An album reaches its artist by looking ArtistId up in the manager's
 * Artists group.
 */
#include "library/model/VynAlbumItems.h"

#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"

#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynRefItems.h"

// ---- TVynAlbumItem ----

TVynAlbumItem::TVynAlbumItem(TUltraLinkObject *owner) : TVynCoveredSongsCatalog(owner) {
  InitSortedByName();
}

TVynAlbumItem::~TVynAlbumItem() {
  VynNoteEntityGone();
  // The back references are released here so album references that resolved to this album stop
  // pointing at it.
  backRefs_.Release();
}

void TVynAlbumItem::SetAlbumName(const QString &name) {
  // VynNoteEntityGone runs only for a different name, but the name and Title are always assigned.
  if (name != albumName_)
    VynNoteEntityGone();
  albumName_ = name;
  SetTitle(name);
}

TVynArtistItem *TVynAlbumItem::GetArtistItem() {
  // An ArtistId of 0 or below means no artist and returns nullptr without a lookup.
  return ArtistId > 0 ? FindInGroup(ArtistId, &TVynMediaManager::GetArtists) : nullptr;
}

void TVynAlbumItem::NameKey(TVynKeyText &key) const {
  // The zero-padded ArtistId after the name keeps two albums of one name by different artists
  // apart and orders them by artist.
  key.Add(albumName_).AddPadded(ArtistId);
}

qint32 TVynAlbumItem::Compare(const TUltraLinkObject *other) const {
  auto *album = UltraCast<const TVynAlbumItem>(other);
  if (album == nullptr)
    return MinInt;
  return CompareInSortMode(AlbumId, album->AlbumId, [&] {
    // Only this album's ArtistId chooses between the bare names and the full keys.
    if (ArtistId <= 0)
      return UltraCompareTextNoCase(albumName_, album->albumName_);
    // A nonzero result on the bare names settles the order without building both keys; only names
    // that tie there pay for the padded ArtistId.
    if (const int byHead = VynCompareKeyHeadsNoCase(albumName_, album->albumName_); byHead != 0)
      return byHead;
    TVynKeyText mine, theirs;
    NameKey(mine);
    album->NameKey(theirs);
    return VynCompareKeysNoCase(mine, theirs);
  });
}

void TVynAlbumItem::AssignTo(TUltraComponent &dest) const {
  TVynCoveredSongsCatalog::AssignTo(dest);
  auto *to = dynamic_cast<TVynAlbumItem *>(&dest);
  if (to == nullptr)
    return;
  to->AlbumId = AlbumId;
  to->ArtistId = ArtistId;
  // The name goes through its setter so the destination's Title follows it.
  to->SetAlbumName(albumName_);
  to->Genres = Genres;
  to->ReleaseDate = ReleaseDate;
  to->ResAlbumId = ResAlbumId;
  to->AlbumIntro = AlbumIntro;
  to->SetCoverFileName(CoverFileName());
}

void TVynAlbumItem::SaveToStream(TUltraStream &stream) {
  // The version written here must match the 1 that LoadFromStream checks, and the field order must
  // match its reads.
  stream.WriteInteger(1);
  stream.WriteInteger(AlbumId);
  stream.WriteString(albumName_);
  stream.WriteInteger(ArtistId);
  stream.WriteString(Genres);
  stream.WriteDate(ReleaseDate);
  stream.WriteInteger(ResAlbumId);
  stream.WriteString(AlbumIntro);
  stream.WriteString(CoverFileName());
  TVynCoveredSongsCatalog::SaveToStream(stream);
}

void TVynAlbumItem::LoadFromStream(TUltraStream &stream) {
  // Any other version skips the album fields but still reads the catalogue block, leaving the
  // fields as they were.
  if (stream.ReadInteger() == 1) {
    AlbumId = stream.ReadInteger();
    albumName_ = stream.ReadString();
    // The name bypassed SetAlbumName, so VynNoteEntityGone is called here instead.
    VynNoteEntityGone();
    ArtistId = stream.ReadInteger();
    Genres = stream.ReadString();
    ReleaseDate = stream.ReadDate();
    ResAlbumId = stream.ReadInteger();
    AlbumIntro = stream.ReadString();
    SetCoverFileName(stream.ReadString());
  }
  TVynCoveredSongsCatalog::LoadFromStream(stream);
  // Set after the base block so Title is the album name whatever that block held.
  title_ = albumName_;
}

// ---- TVynArtistItem ----

TVynArtistItem::~TVynArtistItem() {
  VynNoteEntityGone();
}

TVynArtistItem::TVynArtistItem(TUltraLinkObject *owner) : TVynMediaCatalogObject(owner) {
  InitSortedByName();
}

void TVynArtistItem::SetArtistName(const QString &name) {
  // An unchanged name returns early, so neither VynNoteEntityGone nor SetTitle runs.
  if (name == artistName_)
    return;
  artistName_ = name;
  VynNoteEntityGone();
  SetTitle(name);
}

void TVynArtistItem::Rename(const QString &newName) {
  SetArtistName(newName);
  SetTitle(newName);
}

TVynAlbumItem *TVynArtistItem::GetAlbumItem(int index) const {
  auto *ref = dynamic_cast<TVynRefAlbumItem *>(Items(index));
  return ref ? ref->GetAlbumItem() : nullptr;
}

TVynAlbumItem *TVynArtistItem::FindAlbum(qint32 albumId) const {
  for (int i = 0; i < Count(); ++i)
    if (TVynAlbumItem *album = GetAlbumItem(i); album && album->AlbumId == albumId)
      return album;
  return nullptr;
}

int TVynArtistItem::IndexOfAlbumName(const QString &name) const {
  for (int i = 0; i < Count(); ++i)
    if (TVynAlbumItem *album = GetAlbumItem(i);
        album && UltraCompareTextNoCase(album->AlbumName(), name) == 0)
      return i;
  return -1;
}

std::unique_ptr<TVynRefAlbumItem> TVynArtistItem::NewAlbumRef() {
  return std::make_unique<TVynRefAlbumItem>(this);
}

int TVynArtistItem::AddAlbumRef(std::unique_ptr<TVynRefAlbumItem> &ref) {
  return Add(ref);
}

int TVynArtistItem::SongCount() const {
  int count = 0;
  for (int i = 0; i < Count(); ++i)
    if (TVynAlbumItem *album = GetAlbumItem(i))
      count += album->GetSongCount();
  return count;
}

qint32 TVynArtistItem::Compare(const TUltraLinkObject *other) const {
  auto *artist = UltraCast<const TVynArtistItem>(other);
  if (artist == nullptr)
    return MinInt;
  // Computed once for every mode; types 2 and 0 give 2, which decides modes 0 and 1 before
  // identifiers or names are looked at.
  const qint32 types = qint32(ArtistType) - qint32(artist->ArtistType);
  switch (SortMode()) {
  case 0:
    return types != 0 ? types : VynCompareIds(ArtistId, artist->ArtistId);
  case 1:
    return types != 0 ? types : UltraCompareTextNoCase(artistName_, artist->artistName_);
  case 2:
    // Equal identifiers tie even when the types differ.
    if (ArtistId == artist->ArtistId)
      return 0;
    return types != 0 ? types : VynCompareIds(ArtistId, artist->ArtistId);
  case 3:
    if (const int names = UltraCompareTextNoCase(artistName_, artist->artistName_); names != 0)
      return names;
    // When this artist's type is aitNone, equal names tie whatever the other's type.
    return ArtistType != aitNone ? types : 0;
  default:
    return MinInt;
  }
}

// The name is read into its member (the group indexes its children once they are all read)
// but copied through its setter; a type out of the list reads as a local file's artist.
auto TVynArtistItem::Fields() {
  using R = TVynArtistItem;
  return std::tuple{TUltraField{&R::ArtistId}, TUltraSetOnCopy{&R::artistName_, &R::SetArtistName},
                    TUltraEnum{&R::ArtistType, TVynArtistItemTypeNames, aitLocalFile}};
}

void TVynArtistItem::AssignTo(TUltraComponent &dest) const {
  TVynMediaCatalogObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynArtistItem *>(&dest))
    CopyRecordFields(*this, *to, Fields());
}

void TVynArtistItem::SaveToStream(TUltraStream &stream) {
  SaveRecordFields(stream, 1, *this, Fields());
  TVynMediaCatalogObject::SaveToStream(stream);
}

void TVynArtistItem::LoadFromStream(TUltraStream &stream) {
  // A version 1 record read the name straight into its member, bypassing the setter, so
  // VynNoteEntityGone is called here.
  if (LoadRecordFields(stream, 1, *this, Fields()) == 1)
    VynNoteEntityGone();
  TVynMediaCatalogObject::LoadFromStream(stream);
  title_ = artistName_;
}
