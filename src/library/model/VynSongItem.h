#pragma once

// A library song: a title with its file, artist and album by identifier, its format,
// rating, play statistics and optional online and P2P records. Songs live in the manager's
// Songs group; albums, playlists and habit lists hold them through song references, which
// the song tidies when it is destroyed.
//
// Song record (written before the TUltraItemObject block). Version 3 is written; 1, 2 and
// 3 are read, another version as having no song fields:
//   Integer version  Integer SongId  Integer FileId  Integer ArtistId  Integer AlbumId
//   String Title  Integer SongLength  Integer SongType  Integer SongKind  Integer Rate
//   String Genres  Boolean CueTrack  Integer CueStart  Integer CueEnd  OnlineData block
//   Integer PlayCount  DateTime LastPlayedTime  DateTime AddedTime  String reserved 1
//   String reserved 2  FrameData block
//   version 2 and 3:  Integer MediaType
//   version 3:        Boolean HasExtendedInfo, then, when true, the extended-info block
// Enumerations and bytes keep the low byte of their Integer. Version 1 leaves MediaType at
// mctAudio, versions 1 and 2 leave the song without extended info.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Text/UltraSparseText.h"
#include "library/model/VynBlockPool.h"
#include "library/model/VynMediaItem.h"
#include "library/model/VynSongRecords.h"

#include <memory>
#include <span>

class TVynAlbumItem;
class TVynArtistItem;
class TVynFileItem;
class TVynRefSongItem;
class TVynSongData;

class TVynSongItem : public TVynMediaItemObject, public TVynPooled<TVynSongItem> {
  ULTRA_CLASS(TVynSongItem)
  explicit TVynSongItem(TUltraLinkObject *owner = nullptr);
  // Deletes every song reference to it that is a child of a list (which frees it) and
  // makes the others forget it.
  ~TVynSongItem() override;

  // The fields stand in an order that leaves no padding (a song is the largest object
  // a library holds one of per song): those of 8 bytes, then of 4, then of 1.
  QString Title;
  QString Genres;
  TVynSongOnlineDataHolder OnlineData;
  QDateTime LastPlayedTime = VynNoDateTime();
  QDateTime AddedTime = VynNoDateTime();
  TUltraSparseText Reserved1; // stored and copied, never set or read
  TUltraSparseText Reserved2;
  qint32 SongId = 0;
  qint32 SongLength = 0; // in the unit of the media-formats module
  TVynSongType SongType = mafMP3;
  qint32 Rate = 6;
  qint32 CueStart = 0;
  qint32 CueEnd = 0; // 0: to the end of the file
  qint32 PlayCount = 0;
  TVynMediaClassifiedType MediaType = mctAudio;
  TVynSongFrameData FrameData;
  quint8 SongKind = 0;   // 0 a local file; 1 an online song known by its OnlineData
  bool CueTrack = false; // one track of a CUE sheet
  bool HasExtendedInfo = false;

  qint32 FileId() const { return fileId_; }
  qint32 ArtistId() const { return artistId_; }
  qint32 AlbumId() const { return albumId_; }
  void SetFileId(qint32 id);
  void SetArtistId(qint32 id);
  void SetAlbumId(qint32 id);

  // The entities of the identifiers above 0 in their groups now; nullptr otherwise.
  TVynFileItem *GetFileItem();
  TVynArtistItem *GetArtistItem();
  TVynAlbumItem *GetAlbumItem();
  // Their names and the file's path; empty without the entity.
  QString GetArtistName();
  QString GetAlbumName();
  QString GetFileName();
  // Title, artist and album name joined by blanks; with an album item, then its Genres and
  // its ReleaseDate as "yyyy-MM-dd hh-mm-ss" (the time of day is always 00-00-00).
  QString GetSearchText();
  // GetSearchText and then GetFileName in one text, ASCII letters upper-cased; the file's
  // path starts at PathStart. Made on first use and made again only when one of its parts
  // changed (the song's title, file, artist or album, their names, the album's genres or
  // release date), so a search tests the ready text.
  struct TFoldedSearchText {
    QString Text;
    qsizetype PathStart = 0;
  };
  const TFoldedSearchText &FoldedSearchText();
  // Asks the processor ahead of time for what FoldedSearchText of the song Object reads, in
  // steps a few songs apart, each fetching what the step before brought in: 0 the object
  // itself (without looking at it, so it may be any object), 1 its ready text's record, 2
  // the text, the album it was made from and the start of the title. A search walks songs spread over the heap, and
  // waiting for each of them in turn was most of its time. Only hints: nothing is read
  // that is not there, and nullptr or an object that is no song fetches nothing after step 0.
  static void PrefetchSearchText(const TUltraLinkObject *object, int step);

  // Data takes Title (SongName), the album and artist names, SongType, SongLength, Rate
  // and Genres.
  virtual void AssignToSongData(TVynSongData &data);
  // The block for the companion program: four slots of 256 bytes at 0, 256, 512 and 768
  // for Title, the artist name, the album name and the file's path, each a length byte and
  // at most 255 bytes of UTF-8 cut on a character boundary; the bytes after each text stay
  // as they were. True.
  bool GetTransmitInfo(std::span<char, 1024> buffer);
  // Copies Info into the song's record (made when missing; set HasExtendedInfo first).
  // False for nullptr.
  bool SetExtendedInfo(const TVynSongExtendedInfo *info);
  // The song's record; with HasExtendedInfo and none yet, a new one first; nullptr when
  // HasExtendedInfo is false and there is none.
  TVynSongExtendedInfo *GetExtendedInfo();

  // The song references that resolved to this song.
  TVynBackRefs<TVynRefSongItem> &BackRefs() { return backRefs_; }

  // Mode 0: SongId minus the other's. Mode 1: Title + ZeroPad(ArtistId) + ZeroPad(AlbumId)
  // of both when this song's ArtistId is above 0, else the bare titles, ASCII letters
  // folded, and for equal texts the SongIds. Other modes: MinInt.
  qint32 Compare(const TUltraLinkObject *other) const override;
  // The TUltraItemObject part, then every field; with HasExtendedInfo the destination gets
  // its own copy of the record (a new one when the source has none), without it the
  // destination's record goes.
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  struct TSearchTextCache;
  // The field list of the song record (VynSongItem.cpp).
  static auto Fields();
  // Fills an empty Key with this item's name key.
  void NameKey(TVynKeyText &key) const;
  bool SearchTextCurrent();

  qint32 fileId_ = 0;
  qint32 artistId_ = 0;
  qint32 albumId_ = 0;
  // The extended information and the search text, made when first needed (most songs of a
  // library loaded have neither), so a song carries one pointer for both.
  struct TRest;
  TRest &Rest();
  void DropSearchText();
  void DropExtendedInfo();
  TSearchTextCache *SearchText() const;

  TVynBackRefs<TVynRefSongItem> backRefs_;
  std::unique_ptr<TRest> rest_;
};
