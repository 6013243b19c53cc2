#pragma once

// A search engine made from its definition file (an INI file, see docs/ENGINES.md). The
// engine sets up its searcher from the file and turns every result row into a record whose
// first link is a usable download link: titles decoded, relative links made absolute, then
// the link taken from the row as it stands, cut out of a hint text in the row, or collected
// from the song's own page (fetched one at a time, in arrival order). Finished records go
// to OnGetData. A search ends with one report: OnGetComplete once the searcher has read its
// result pages and every song page queued has been got and its record delivered (with or
// without links); OnGetError when the searcher fails, or when the engine is stopped or
// started again while song pages were still to come.
//
//   TVynSongLinksGetterObject engine;
//   engine.LoadEngineFile(folder + "Example.ini");
//   engine.OnGetData = [](TVynSongLinksValidItem *item, TVynOnlineSongLinkDataItem *r) {...};
//   engine.OnlineSearcher()->SetVerifyId(stamp);
//   engine.SetKeyText("keyword");

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "online/search/VynOnlineSongSearcher.h"

#include <QPointer>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

class IVynFormats;
class QTimer;
class TfmWebContentGetter;
class TUltraWebCopy;
class TVynSongLinksGetterObject;
namespace Platform {
class Transfer;
}

enum TVynNextPageGetMode : int { npgmBlock = 0, npgmDirectly = 1 };
inline constexpr const char *TVynNextPageGetModeNames[] = {"npgmBlock", "npgmDirectly"};
enum TVynHtmlGetMethod : int { hgmHttp = 0, hgmWebBrowser = 1, hgmWebCopy = 2 };
inline constexpr const char *TVynHtmlGetMethodNames[] = {"hgmHttp", "hgmWebBrowser", "hgmWebCopy"};
enum TVynGetSongDownloadUrlType : int { sdutHint = 0, sdutNewPage = 1 };
inline constexpr const char *TVynGetSongDownloadUrlTypeNames[] = {"sdutHint", "sdutNewPage"};
enum TVynHintGetUrlMode : int { hgumDirect = 0, hgumInternal = 1 };
inline constexpr const char *TVynHintGetUrlModeNames[] = {"hgumDirect", "hgumInternal"};

// One result row on its way to a usable link.
class TVynSongLinksValidItem : public TUltraItemObject {
  ULTRA_CLASS(TVynSongLinksValidItem)
  explicit TVynSongLinksValidItem(TUltraLinkObject *owner = nullptr);
  ~TVynSongLinksValidItem() override;

  TVynSongLinksGetterObject *GetObject = nullptr; // the engine
  TVynOnlineSongLinkDataItem *Data() const { return data_.get(); }
  // Copies the record; nullptr empties the links.
  void SetData(const TVynOnlineSongLinkDataItem *Record);
  QString SongLinkHtml; // the fetched song page
  QString Referer;      // the song page's URL
  QString Cookie;       // the song page's cookie

  // Decodes the titles, makes the links absolute and resolves the record.
  void Process();
  // Hands the record to the engine's OnGetData.
  void Deliver();
  // Collects the media links of SongLinkHtml into the record.
  void ParseLinks();
  // The accepted links of the page's links, in the order of acceptance.
  QStringList FilterLinks(const QStringList &Links) const;
  // Empty stays empty, a web address stays; anything else goes under the engine's root.
  QString MakeAbsolute(const QString &Link) const;

private:
  void Resolve();
  void ExtractHint();

  std::unique_ptr<TVynOnlineSongLinkDataItem> data_;
};

// Fetches the song pages of an engine one at a time, in the order they were queued. A page
// not got whole within the page time-out (kWebPageTimeoutMs, UltraWebPage.h) is given up
// like one that could not be got, so a page that drips holds up the pages after it no
// longer than a result page holds up its search.
class TVynSongLinksNewPageGetter {
public:
  explicit TVynSongLinksNewPageGetter(TVynSongLinksGetterObject &Engine);
  ~TVynSongLinksNewPageGetter();

  void AddItem(TVynSongLinksValidItem *Item);
  // Drops the queue and ends a fetch.
  void Reset();
  bool Busy() const { return busy_; }
  // Nothing queued and nothing being fetched.
  bool Idle() const { return !busy_ && queue_.empty(); }
  // The time-out of one page: single shot, running while a page is fetched.
  QTimer *PageTimer() const { return pageTimer_.get(); }

  const quint32 GetNextMsgValue;
  const quint32 CheckDoneMsgValue;
  const quint32 WebCopyDoneMsgValue;

private:
  void OnMessage(Platform::Message &Message);
  void GetNext();
  void FetchHttp(const QString &Url, quint64 Generation);
  void FetchWebCopy(const QString &Url, quint64 Generation);
  void WebCopyDone(quint64 Generation, bool Arrived);
  void CheckDone();
  void Fetched(const QString &Page);
  // The page being fetched took too long: the fetch ends, and the page counts as not got.
  void GiveUp();
  void EndFetch();

  TVynSongLinksGetterObject &engine_;
  std::deque<TVynSongLinksValidItem *> queue_; // not owned
  QString page_;
  bool busy_ = false;
  quint64 generation_ = 0; // a fetch ended by Reset reports nothing
  QByteArray body_;
  std::unique_ptr<Platform::Transfer> http_;
  QPointer<TfmWebContentGetter> browser_;
  std::unique_ptr<TUltraWebCopy> copy_;
  std::shared_ptr<QByteArray> copyStream_; // the web copy writes the page here
  std::unique_ptr<Platform::MessageTarget> form_;
  std::unique_ptr<QTimer> pageTimer_;
};

class TVynSongLinksGetterObject : public TUltraItemObject {
  ULTRA_CLASS(TVynSongLinksGetterObject)
  explicit TVynSongLinksGetterObject(TUltraLinkObject *owner = nullptr);
  ~TVynSongLinksGetterObject() override;

  const QString &EngineTitle() const { return engineTitle_; }
  const QString &KeyText() const { return keyText_; }
  // Starts a search for a non-empty text.
  void SetKeyText(const QString &Text);
  void StartSearch(const QString &Text) { SetKeyText(Text); }
  void Stop();
  void ResetGetters();
  // Reads an engine definition; a missing file leaves the reset engine.
  void LoadEngineFile(const QString &FileName);
  // Empty hook run at creation and before the first search.
  virtual void InitGetter() {}

  TVynOnlineSongSearcher *OnlineSearcher() const { return searcher_.get(); }
  TVynSongLinksNewPageGetter *NewPageGetter();
  TUltraLinkObject *ValidItems();
  TVynSongLinksValidItem *HintItem() const { return hintItem_.get(); }

  TVynGetSongDownloadUrlType GetSongDownloadUrlType = sdutHint;
  TVynHintGetUrlMode HintGetUrlMode = hgumInternal;
  QString HintUrlStartTag;
  QString HintUrlEndTag;
  int SearchCount = 0; // links delivered in this search
  TVynHtmlGetMethod HtmlGetMode = hgmHttp;
  int HtmlGetWebDoneCount = 1;
  TVynNextPageGetMode NextPageGetMode = npgmBlock;
  TWebScanGetMethod WebScanGetMethod = ugmHttp;
  int MultiPageInterval = 0;
  QStringList ScanLinkExts;
  TVynMediaClassifiedType MediaType = mctAudio;
  bool SongLinkChecked = true;
  TVynSongSearchUrlEncodeType UrlEncodeType() const { return urlEncodeType_; }
  void SetUrlEncodeType(TVynSongSearchUrlEncodeType Value);
  QString CustomDownloadFormatUrlPartText;
  bool AloneThreadDownloadLimited = false;

  std::function<void(TVynSongLinksValidItem *, TVynOnlineSongLinkDataItem *)> OnGetData;
  std::function<void(TVynSongLinksGetterObject *)> OnGetComplete;
  std::function<void(TVynSongLinksGetterObject *, const QString &)> OnGetError;

  // The media-formats module: the connected global, else one made for this engine.
  IVynFormats *Formats();

  // The song-page getter delivered the last record it had queued.
  void PagesDelivered() { ReportWhenPagesDone(); }

private:
  void RowArrived(TVynOnlineSongLinkDataItem &Record);
  void ReportWhenPagesDone();
  // Drops the song pages still to come; a search that waited only for them fails.
  void DropPendingPages();

  QString engineTitle_;
  QString keyText_;
  bool initialised_ = false; // InitGetter ran before a search
  bool resultsRead_ = false; // the searcher completed; the report waits for the song pages
  TVynSongSearchUrlEncodeType urlEncodeType_ = uetNone;
  std::unique_ptr<TVynOnlineSongSearcher> searcher_;
  std::unique_ptr<TVynSongLinksValidItem> hintItem_;
  std::unique_ptr<TUltraLinkObject> validItems_;
  std::unique_ptr<TVynSongLinksNewPageGetter> newPageGetter_;
  std::shared_ptr<IVynFormats> ownFormats_;
};
