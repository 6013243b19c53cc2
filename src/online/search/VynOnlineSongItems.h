#pragma once

// The online search result: a song (TVynOnlineSongLinkDataItem) with its candidate links
// (TVynOnlineSongMultiUrlItem). Each class is at the same time a list of its own kind: a
// record's children are records, a link list's children are links. The search creates
// and merges them; the play queue, the download records and the background link search
// store them inside their own files with the blocks below (TUltraStream primitives).
//
// TVynOnlineSongMultiUrlItem block:
//   Integer version (2), String Url, String DirectUrl, Integer ConnectSpeed,
//   Double DownloadSpeed, then the TUltraItemObject block (the child links).
//   Version 1 lacks DownloadSpeed. Referer and Cookie are not stored.
//
// TVynOnlineSongLinkDataItem block:
//   Integer version (6), String SongTitle, String ArtistTitle, String AlbumTitle,
//   Integer ConnectState, Int64 SongFileSize (an Integer before version 6),
//   Integer SongType, the SongUrls block, String SearchKeyText (from version 2),
//   Double DownloadSpeed (from 3), Integer MediaType (from 4), Integer ItemFromType
//   (from 5), then the TUltraItemObject block (the child records).
//   Enumerations are stored by ordinal; an ordinal the enumeration lacks reads as its
//   default. A version outside 1..6 reads none of the fields. Not stored: ConnectSpeed,
//   SearchSources, KeyVerifyId, SongLinkCheckMode, SongLinkChecked,
//   AloneThreadDownloadLimited, DeleteUsed, FilterUsed and the P2P records.
//
// A stored child of another class than its list's stops the load as damage, as an unknown
// class does.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Modules/CommonLib/VynP2PRecords.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

// How far the link check of a result got.
enum TVynLinkConnectState : int {
  lcsConnecting = 0,
  lcsSuccess = 1,
  lcsFailed = 2,
  lcsDownloaded = 3,
  lcsTryPlaying = 4,
};
inline constexpr const char *TVynLinkConnectStateNames[] = {
    "lcsConnecting", "lcsSuccess", "lcsFailed", "lcsDownloaded", "lcsTryPlaying"};
static_assert(std::size(TVynLinkConnectStateNames) == lcsTryPlaying + 1);

// Where a result came from.
enum TVynOnlineSongItemFromType : int {
  osiftNone = 0,
  osiftWeb = 1,
  osiftP2P = 2,
};
inline constexpr const char *TVynOnlineSongItemFromTypeNames[] = {"osiftNone", "osiftWeb",
                                                                  "osiftP2P"};
static_assert(std::size(TVynOnlineSongItemFromTypeNames) == osiftP2P + 1);

// The extension of the file a URL names, with its dot: the text after the last "." of the
// last path segment, the query left out ("" when there is none).
QString UrlFileExt(const QString &url);
// The media-formats module's format for a URL's file extension; mafMP3 when the module is
// not connected or does not know the extension.
TVynSongType SongTypeOfUrl(const QString &url);

// One candidate link, and the sorted list of a record's links.
class TVynOnlineSongMultiUrlItem : public TUltraItemObject {
  ULTRA_CLASS(TVynOnlineSongMultiUrlItem)
  // Sorted: a link with a larger ConnectSpeed stands first, and a link whose ConnectSpeed
  // equals one already in the list is not added.
  explicit TVynOnlineSongMultiUrlItem(TUltraLinkObject *owner = nullptr);

  QString Url;             // the link as found (page or file)
  QString DirectUrl;       // the direct file link when known
  qint32 ConnectSpeed = 0; // milliseconds the link check measured
  float DownloadSpeed = 0; // bytes per second measured by a download check
  QString Referer;         // page to send as the referrer when downloading
  QString Cookie;          // cookie text to send when downloading

  // A new link owned by this list, not yet added.
  std::unique_ptr<TVynOnlineSongMultiUrlItem> CreateItem();
  // The sorted add: the index; when an equal link is there the caller keeps Entry.
  using TUltraItemObject::AddItem;
  int AddItem(std::unique_ptr<TVynOnlineSongMultiUrlItem> &Entry);
  // The link at Index, nullptr out of range.
  TVynOnlineSongMultiUrlItem *GetItem(int Index) const;

  // Links only: another class stored in a link list is damage, as an unknown one is.
  std::unique_ptr<TUltraLinkObject> CreateItemByClassName(const QString &className) override;
  // The sign of Other's ConnectSpeed minus this one's.
  qint32 Compare(const TUltraLinkObject *other) const override;
  // The inherited assignment and the six fields; the children are not copied.
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

// An online search result, and an unsorted list of them.
class TVynOnlineSongLinkDataItem : public TUltraItemObject {
  ULTRA_CLASS(TVynOnlineSongLinkDataItem)
  explicit TVynOnlineSongLinkDataItem(TUltraLinkObject *owner = nullptr);
  ~TVynOnlineSongLinkDataItem() override;

  TVynOnlineSongMultiUrlItem *SongUrls() const { return songUrls_.get(); }
  QString SongTitle;
  QString ArtistTitle;
  QString AlbumTitle;
  TVynLinkConnectState ConnectState = lcsConnecting;
  qint64 SongFileSize = 0; // bytes, from the link check
  // Milliseconds of the link check; with merged links the smallest positive one.
  qint32 ConnectSpeed = 0;
  TVynSongType SongType = mafMP3; // of the first link
  QString SearchSources;          // the engines that found it, joined by ", "
  QString SearchKeyText;          // the keyword that found it
  QDateTime KeyVerifyId;          // the start of the search that found it
  float DownloadSpeed = 0;        // bytes per second
  TVynSongLinkCheckMode SongLinkCheckMode = slcmDownload; // what Compare orders by
  TVynMediaClassifiedType MediaType = mctAudio;
  bool SongLinkChecked = true; // the links still need the link checker
  // Each link may carry one download connection only.
  bool AloneThreadDownloadLimited = false;
  bool DeleteUsed = true; // takes part in merging duplicates
  bool FilterUsed = true; // goes through the result filter
  TVynOnlineSongItemFromType ItemFromType = osiftNone;

  // Empties the fields above (not SongUrls, KeyVerifyId, DeleteUsed, FilterUsed and
  // ItemFromType) and frees the P2P records.
  void ResetData();

  // A new record owned by this list, not yet added.
  std::unique_ptr<TVynOnlineSongLinkDataItem> CreateItem();
  // Appends Record and answers its index.
  using TUltraItemObject::AddItem;
  int AddItem(std::unique_ptr<TVynOnlineSongLinkDataItem> &Record);
  // The record at Index, nullptr out of range.
  TVynOnlineSongLinkDataItem *GetItem(int Index) const;
  // Records only: another class stored in a record list is damage, as an unknown one is.
  std::unique_ptr<TUltraLinkObject> CreateItemByClassName(const QString &className) override;

  // Adds a link with Url, DirectUrl and ConnectSpeed (left out when a link with that
  // ConnectSpeed is there). A positive ConnectSpeed below the record's (or the first
  // positive one) becomes the record's; otherwise a positive DownloadSpeed becomes the
  // record's. The first link sets SongType from its file extension through the
  // media-formats module (mafMP3 when the module is missing or does not know it).
  void AddUrl(const QString &Url, const QString &DirectUrl, float DownloadSpeed,
              qint32 ConnectSpeed);
  // ConnectState is neither lcsConnecting nor lcsFailed.
  bool IsLinkValid() const;

  // A result of P2P origin: its own search record (the client's copy of what it found).
  TP2pSearchResultRecord P2PRecord;
  int P2PChildRecordCount() const { return int(p2pRecords_.size()); }
  // Appends an empty P2P record and answers it.
  TP2pSearchResultRecord *AddP2PChildRecord();
  // nullptr out of range.
  TP2pSearchResultRecord *GetP2PChildRecord(int Index) const;
  void ClearP2PRecords() { p2pRecords_.clear(); }
  // Titles and size from the P2P record; of P2P origin and connected.
  void AssignP2PRecord(const TP2pSearchResultRecord &Record);

  // The fields and a copy of every link, in the source's order (the P2P records are not
  // copied).
  void AssignTo(TUltraComponent &dest) const override;
  // By SongLinkCheckMode, for two valid records: slcmDownload puts the larger
  // DownloadSpeed first, slcmConnect the smaller ConnectSpeed; a speed of 0 goes after
  // every measured one, and two of 0 cannot be ordered (MinInt). A valid record goes
  // before one that is not; two that are not valid are equal.
  qint32 Compare(const TUltraLinkObject *other) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  static auto Fields();

  std::unique_ptr<TVynOnlineSongMultiUrlItem> songUrls_;
  std::vector<std::unique_ptr<TP2pSearchResultRecord>> p2pRecords_;
};
