#pragma once

// One search engine's query for one keyword: the result-page URL is built from the engine's
// template, each result page is scraped by one scanner into result rows, its page-link
// block by a second one, and the next-page link is followed until there is none. Every row
// goes to OnGetData in one reused record; a search ends with exactly one OnGetComplete or
// with OnGetError (a failure of the result scan), or is stopped.
//
//   TVynOnlineSongSearcher searcher;
//   searcher.FormatSearchSongUrl = "http://host/search?q=@@@WORD@@@";
//   searcher.ResultScanner()->LoadScanRules(&ini, "SongScanFields");
//   searcher.BlockScanner()->LoadScanRules(&ini, "PageBlockScanFields");
//   searcher.OnGetData = ...;
//   searcher.SetVerifyId(stamp);
//   searcher.Search("keyword");

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "online/web/UltraWebScanData.h"
#include "online/search/VynOnlineSongItems.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class TUltraRegIniFile;

// How an engine's keyword is put into its query URL: the bytes of GBK or of UTF-8.
enum TVynSongSearchUrlEncodeType : int { uetNone = 0, uetUTF8 = 1 };
inline constexpr const char *TVynSongSearchUrlEncodeTypeNames[] = {"uetNone", "uetUTF8"};

// The fields collected for the current result row.
class TVynOnlineSongSearcherScanFields : public TUltraItemObject {
  ULTRA_CLASS(TVynOnlineSongSearcherScanFields)
  explicit TVynOnlineSongSearcherScanFields(TUltraLinkObject *owner = nullptr)
      : TUltraItemObject(owner) {}

  QString Link;
  QString DirectLink;
  QString SongTitle;
  QString ArtistTitle;
  QString AlbumTitle;

  void Clear() override;
  // The field of a rule title ("SongLink", ... compared case-insensitively), else nullptr.
  QString *FieldOf(const QString &Title);
  // Link and DirectLink hold addresses.
  bool IsLink(const QString *Field) const;
  // The record gets one link (Link, DirectLink) and the three titles.
  void AssignToRecord(TVynOnlineSongLinkDataItem &Record) const;
};

class TVynOnlineSongSearcher : public TUltraItemObject {
  ULTRA_CLASS(TVynOnlineSongSearcher)
  explicit TVynOnlineSongSearcher(TUltraLinkObject *owner = nullptr);
  ~TVynOnlineSongSearcher() override;

  const QString &Keyword() const { return keyword_; }
  QString FormatSearchSongUrl;                                // "@@@WORD@@@" marks the keyword
  QString FormatSearchSongTypeUrl;                            // also "@@@MIMETYPE@@@"
  QString SearchRootUrl;                                      // prefix of relative page links
  QString NextPageTitle;                                      // text of the next-page link
  QString LastResultFieldName = QStringLiteral("AlbumTitle"); // completes a row
  std::array<QString, 4> MimeTypeTags;                        // MP3, RM, WMA, SWF
  quint8 SongType = 0;                                        // 0 any, 1 MP3, 2 WMA, 3 RM, 4 SWF
  TWebScanGetMethod WebScanGetMethod = ugmHttp;
  TVynSongSearchUrlEncodeType UrlEncodeType = uetNone;

  const QDateTime &VerifyId() const { return verifyId_; }
  // Stores the stamp of the search and gives it to both scanners.
  void SetVerifyId(const QDateTime &Stamp);

  TUltraWebScanData *ResultScanner() const { return resultScanner_.get(); }
  TUltraWebScanData *BlockScanner() const { return blockScanner_.get(); }
  TVynOnlineSongSearcherScanFields *ScanFields() const { return scanFields_.get(); }
  TVynOnlineSongLinkDataItem *CurrentRecord() const { return currentRecord_.get(); }
  const QStringList &PageUrls() const { return pageUrls_; }
  const QStringList &PageTitles() const { return pageTitles_; }
  const QString &CurrentPageUrl() const { return currentPageUrl_; }
  int PageCount() const { return pageCount_; }
  bool Searching() const { return searching_; }
  bool Stopped() const { return stopped_; }

  std::function<void(TVynOnlineSongSearcher *, TVynOnlineSongLinkDataItem *)> OnGetData;
  std::function<void(TVynOnlineSongSearcher *)> OnGetComplete;
  std::function<void(TVynOnlineSongSearcher *, const QString &)> OnGetError;

  const quint32 ScanPageBlockMsgValue;
  const quint32 ScanNextPageMsgValue;

  // Starts a search; nothing for an empty keyword. A running search is replaced.
  void Search(const QString &Keyword);
  // Ends the search; a busy result fetch reports "Scan Stoped!" through OnGetError.
  void Stop();
  // Reads "mp3", "rm", "wma", "swf" of the section; nothing without a file.
  void LoadMimeTypes(TUltraRegIniFile *IniFile, const QString &Section);
  // The query URL of the keyword (see the source for the encoding).
  QString BuildQueryUrl() const;
  // A row with only a song title "artist - song - album" gets its three fields.
  void SplitTitle(TVynOnlineSongLinkDataItem &Record) const;

private:
  void EnsureForm();
  void OnFormMessage(Platform::Message &Message);
  void HandleResultData();
  void HandleBlockData();
  void EmitRow();
  void ScanPageBlock();
  void NextPage();
  void StartResultScan(const QString &Url);
  void StopResultScan();
  // Ends the search once: Searching false, OnGetComplete.
  void Complete();

  QString keyword_;
  QDateTime verifyId_;
  QString pageBlockHtml_;
  bool pageBlockSeen_ = false; // the current result page gave a "PageBlock" datum
  QStringList pageUrls_;
  QStringList pageTitles_;
  QString currentPageUrl_;
  int pageCount_ = 0;
  bool searching_ = false;
  bool stopped_ = false;
  bool resultBusy_ = false; // the result scan has not reported its end yet
  bool ended_ = false;      // OnGetComplete or OnGetError came for this search
  quint64 search_ = 0;      // counts searches; LParam of the own messages
  quint64 resultScan_ = 0;  // the result scanner's number of this search's current page
  quint64 blockScan_ = 0;   // the block scanner's number of this search's current block
  std::unique_ptr<TUltraWebScanData> resultScanner_;
  std::unique_ptr<TUltraWebScanData> blockScanner_;
  std::unique_ptr<TVynOnlineSongSearcherScanFields> scanFields_;
  std::unique_ptr<TVynOnlineSongLinkDataItem> currentRecord_;
  std::unique_ptr<Platform::MessageTarget> form_;
};
