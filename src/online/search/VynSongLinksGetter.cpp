/*
 * Turns each result row of a definition-file search engine into a record with a usable first
 * download link, fetching song pages one at a time when the engine needs them. LoadEngineFile
 * configures the searcher, and SetKeyText starts a search. Each row reaches RowArrived, is copied
 * into a valid item and goes through Process and Resolve. Resolve either delivers the row at once
 * or queues its item in the page getter, which fetches by browser, web copy or HTTP and hands
 * results back through posted messages to CheckDone. A generation counter makes every report of an
 * ended fetch stale, and the engine reports completion only once the searcher has finished and the
 * page getter is idle.
 */
#include "online/search/VynSongLinksGetter.h"

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"
#include "Components/EasySystem/Core/Text/UltraNoCaseKey.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/EasySystem/Core/Text/UltraXMLUtils.h"
#include "Components/Platform/ModuleFactory.h"
#include "Components/Platform/Transfer.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "online/web/UltraHtmlParser.h"
#include "online/web/UltraWebCopy.h"
#include "online/web/UltraWebPage.h"
#include "online/web/UltraWebUtils.h"
#include "online/web/WebContentGetter.h"

#include <QFileInfo>
#include <QSet>
#include <QTimer>

namespace {

// The extension as a Windows file name gives it: the text from the last "." after the last
// folder separator ("/" counts as one), with its dot.
QString LinkFileExt(const QString &Link) {
  const qsizetype slash = Link.lastIndexOf(u'/');
  const qsizetype dot = Link.lastIndexOf(u'.');
  return dot > slash ? Link.mid(dot) : QString();
}

// False when there is no formats module or the link has no extension.
bool IsKnownMediaLink(IVynFormats *Formats, const QString &Link) {
  const QString ext = LinkFileExt(Link);
  return Formats && !ext.isEmpty() && Formats->IsSupportedExt(ext);
}

// Null when the record has no links; callers must check before using the result.
TVynOnlineSongMultiUrlItem *FirstLink(const TVynOnlineSongLinkDataItem &Record) {
  return Record.SongUrls()->Count() > 0 ? Record.SongUrls()->GetItem(0) : nullptr;
}

// DirectUrl wins when set; Url is the fallback.
QString FirstTarget(const TVynOnlineSongMultiUrlItem &Link) {
  return Link.DirectUrl.isEmpty() ? Link.Url : Link.DirectUrl;
}

QString HostOf(const QString &Url) {
  return TUltraWebUtils::SplitUrl(Url).Host;
}

// Adds Key to Set; false when it was there.
template <class T> bool AddNew(QSet<T> &Set, const T &Key) {
  // Comparing sizes tells a new key from a duplicate without a second lookup.
  const qsizetype before = Set.size();
  Set.insert(Key);
  return Set.size() != before;
}

} // namespace

// ---- TVynSongLinksValidItem ----

TVynSongLinksValidItem::TVynSongLinksValidItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner), data_(std::make_unique<TVynOnlineSongLinkDataItem>()) {}

TVynSongLinksValidItem::~TVynSongLinksValidItem() = default;

// With no record, only the links are cleared; titles and other fields keep their earlier values.
void TVynSongLinksValidItem::SetData(const TVynOnlineSongLinkDataItem *Record) {
  if (Record)
    data_->Assign(*Record);
  else
    data_->SongUrls()->Clear();
}

QString TVynSongLinksValidItem::MakeAbsolute(const QString &Link) const {
  if (Link.isEmpty() || TUltraWebUtils::IsWebUrl(Link) || !GetObject)
    return Link;
  QString root = GetObject->OnlineSearcher()->SearchRootUrl;
  if (!root.endsWith(u'/'))
    root += u'/';
  qsizetype from = 0;
  while (from < Link.size() && Link.at(from) == u'/')
    ++from;
  return root + Link.mid(from);
}

void TVynSongLinksValidItem::Process() {
  // The names as the rows, the records and the file names take them: a control or a
  // direction override of the page (also one written as an entity) is not kept.
  for (QString *name : {&data_->SongTitle, &data_->ArtistTitle, &data_->AlbumTitle})
    *name = TUltraText::PlainLine(TUltraXMLUtils::DecodeEntities(*name));
  // Both fields of every link are rooted, because Resolve and Deliver may pick either one.
  for (int i = 0; i < data_->SongUrls()->Count(); ++i) {
    TVynOnlineSongMultiUrlItem *link = data_->SongUrls()->GetItem(i);
    link->Url = MakeAbsolute(link->Url);
    link->DirectUrl = MakeAbsolute(link->DirectUrl);
  }
  Resolve();
}

// Three outcomes: a direct media link is delivered now, hint mode cuts the link from the row and
// delivers, and page mode queues the item for a page fetch. In page mode, a row whose first Url is
// empty is neither queued nor delivered.
void TVynSongLinksValidItem::Resolve() {
  TVynOnlineSongMultiUrlItem *first = FirstLink(*data_);
  if (!first || !GetObject)
    return;
  const QString target = FirstTarget(*first);
  // A target with a query is never taken as direct here, since its extension would include the
  // query (".mp3?id=1" is not a known format).
  if (!target.contains(u'?') && IsKnownMediaLink(GetObject->Formats(), target)) {
    first->Url = target;
    first->DirectUrl = target;
    Deliver();
    return;
  }
  if (GetObject->GetSongDownloadUrlType == sdutHint) {
    ExtractHint();
    Deliver();
  } else if (!first->Url.isEmpty()) {
    SongLinkHtml.clear();
    // Only Resolve queues items, and only once it has seen a first link, so every queued item has
    // one.
    GetObject->NewPageGetter()->AddItem(this);
  }
}

// Reached only from Resolve, after FirstLink was found non-null. It works on DirectUrl, which
// holds the row's hint text.
void TVynSongLinksValidItem::ExtractHint() {
  TVynOnlineSongMultiUrlItem *first = FirstLink(*data_);
  QString text = first->DirectUrl.trimmed();
  if (text.isEmpty())
    return;
  if (GetObject->HintGetUrlMode == hgumInternal) {
    const qsizetype start = text.indexOf(GetObject->HintUrlStartTag);
    if (!GetObject->HintUrlStartTag.isEmpty() && start >= 0)
      text = text.mid(start + GetObject->HintUrlStartTag.size());
    // The end tag is searched only after the start cut, so an end tag that also appears before the
    // start tag does not cut too early.
    const qsizetype end = text.indexOf(GetObject->HintUrlEndTag);
    if (!GetObject->HintUrlEndTag.isEmpty() && end >= 0)
      text = text.left(end);
    text = TUltraText::StripControlChars(text).trimmed();
  }
  first->DirectUrl = text;
}

void TVynSongLinksValidItem::Deliver() {
  if (!GetObject)
    return;
  if (TVynOnlineSongMultiUrlItem *first = FirstLink(*data_)) {
    const QString target = FirstTarget(*first);
    // Only a web scheme with a known extension promotes the target to Url; otherwise Url stays as
    // it is.
    const QString scheme = TUltraWebUtils::SplitUrl(target).Proto.toLower();
    const bool web = scheme == u"http" || scheme == u"https" || scheme == u"ftp";
    if (!target.isEmpty() && web && IsKnownMediaLink(GetObject->Formats(), target))
      first->Url = target;
    // mafMP3 is the default when there is no formats module or its index is outside the song
    // types.
    data_->SongType = mafMP3;
    if (IVynFormats *formats = GetObject->Formats()) {
      std::shared_ptr<IVynFormatObject> format = formats->GetFormat();
      // The type follows Url's extension, as it stands after any promotion above.
      format->SetExtension(LinkFileExt(first->Url));
      if (format->FormatIndex() >= 0 && format->FormatIndex() < TVynSongTypeCount)
        data_->SongType = TVynSongType(format->FormatIndex());
    }
  }
  data_->SearchSources = GetObject->EngineTitle();
  data_->SongLinkChecked = GetObject->SongLinkChecked;
  if (GetObject->OnGetData)
    GetObject->OnGetData(this, data_.get());
  // Counts the record's links even when no OnGetData handler is set; records without a first link
  // still arrive here and add their count.
  GetObject->SearchCount += data_->SongUrls()->Count();
}

// A page is outside text of any length: each link is looked up once in the set of those
// taken, never compared with every one taken before it.
QStringList TVynSongLinksValidItem::FilterLinks(const QStringList &Links) const {
  // Order of acceptance: links containing the custom part first, then links matching each format
  // extension in index order, then each ScanLinkExts ending. A link taken in an earlier pass is
  // not repeated.
  QStringList accepted;
  QSet<QString> taken;
  const auto accept = [&](const auto &matches) {
    for (const QString &link : Links)
      if (matches(link) && AddNew(taken, link))
        accepted << link;
  };
  const QString custom = GetObject->CustomDownloadFormatUrlPartText;
  if (!custom.isEmpty())
    accept([&](const QString &link) { return link.contains(custom); });
  IVynFormats *formats = GetObject->Formats();
  if (!formats)
    return {}; // without the module the page counts as having none
  std::shared_ptr<IVynFormatObject> format = formats->GetFormat();
  for (int index = 0; index < TVynSongTypeCount; ++index) {
    // Stepping the format object through every type index reads each type's extension in turn.
    format->SetFormatIndex(index);
    const QString ext = format->Extension();
    if (!ext.isEmpty())
      accept([&](const QString &link) {
        // The match is exact up to case: "A.MP3" matches ".mp3", but "a.mp3?x=1" does not.
        return LinkFileExt(link).compare(ext, Qt::CaseInsensitive) == 0;
      });
  }
  for (const QString &ending : GetObject->ScanLinkExts)
    accept([&](const QString &link) { return link.endsWith(ending, Qt::CaseInsensitive); });
  return accepted;
}

// A page that could not be got has no links: its record goes on with an empty first link.
void TVynSongLinksValidItem::ParseLinks() {
  // An empty page (failed, timed out or not a page) yields no links.
  const QStringList accepted = FilterLinks(UltraCollectHtmlLinks(SongLinkHtml));
  TVynOnlineSongMultiUrlItem *first = FirstLink(*data_);
  if (!first)
    return;
  // The page's cookie belongs to the page's host: a link to another host goes without it.
  const QString pageHost = HostOf(Referer);
  const auto cookieFor = [&](const QString &link) {
    return HostOf(MakeAbsolute(link)).compare(pageHost, Qt::CaseInsensitive) == 0 ? Cookie
                                                                                  : QString();
  };
  // The record keeps the page's Referer and Cookie even with no links.
  if (accepted.isEmpty()) {
    first->Url.clear();
    first->DirectUrl.clear();
    first->Referer = Referer;
    first->Cookie = Cookie;
    return;
  }
  TVynOnlineSongMultiUrlItem *urls = data_->SongUrls();
  // The list is left unsorted while entries are appended and sorted again once they are all in.
  urls->SetSorted(false);
  first->Url = accepted.first();
  first->DirectUrl = accepted.first();
  first->Referer = Referer;
  first->Cookie = cookieFor(accepted.first());
  // A link goes when the list holds it in any case.
  QSet<TUltraNoCaseKey> known;
  // Seeded with every Url already in the record, including the first link just set, so only links
  // not yet listed are added.
  for (int i = 0; i < urls->Count(); ++i)
    known.insert({urls->GetItem(i)->Url});
  for (const QString &link : accepted.mid(1)) {
    if (!AddNew(known, {link}))
      continue;
    std::unique_ptr<TVynOnlineSongMultiUrlItem> entry = urls->CreateItem();
    entry->Url = link;
    entry->DirectUrl = link;
    entry->Referer = Referer;
    entry->Cookie = cookieFor(link);
    urls->AddItem(entry);
  }
  urls->SetSorted(true);
  // Made absolute after sorting, so the sort sees links in the form the page wrote them.
  for (int i = 0; i < urls->Count(); ++i) {
    TVynOnlineSongMultiUrlItem *link = urls->GetItem(i);
    link->Url = MakeAbsolute(link->Url);
    link->DirectUrl = MakeAbsolute(link->DirectUrl);
  }
}

// ---- TVynSongLinksNewPageGetter ----

TVynSongLinksNewPageGetter::TVynSongLinksNewPageGetter(TVynSongLinksGetterObject &Engine)
    : GetNextMsgValue(Platform::RegisterWindowMessage(QStringLiteral("NewPageGetter_GetNext"))),
      CheckDoneMsgValue(Platform::RegisterWindowMessage(QStringLiteral("NewPageGetter_CheckDone"))),
      WebCopyDoneMsgValue(
          Platform::RegisterWindowMessage(QStringLiteral("NewPageGetter_WebCopyDone"))),
      engine_(Engine), form_(std::make_unique<Platform::MessageTarget>(
                           [this](Platform::Message &message) { OnMessage(message); })),
      pageTimer_(std::make_unique<QTimer>()) {
  // One time-out per page: GetNext starts the timer, Fetched and EndFetch stop it, and on expiry
  // it calls GiveUp.
  pageTimer_->setSingleShot(true);
  pageTimer_->setInterval(kWebPageTimeoutMs);
  QObject::connect(pageTimer_.get(), &QTimer::timeout, [this] { GiveUp(); });
}

TVynSongLinksNewPageGetter::~TVynSongLinksNewPageGetter() {
  // Reset stops the timer, aborts the fetch and makes its reports stale before any member goes.
  Reset();
  // The form goes before the copy: waiting for the copy's worker runs this thread's queue,
  // which must not reach this getter any more.
  form_.reset();
  copy_.reset();
  // Deleting a null pointer does nothing, so a browser that is already gone is harmless here.
  delete browser_.data();
}

void TVynSongLinksNewPageGetter::AddItem(TVynSongLinksValidItem *Item) {
  queue_.push_back(Item);
  // When busy, the item waits until CheckDone posts GetNext.
  if (!busy_)
    GetNext();
}

void TVynSongLinksNewPageGetter::Reset() {
  queue_.clear();
  // busy_ is cleared so the next AddItem starts a fetch at once.
  busy_ = false;
  EndFetch();
}

// Ends the fetch under way, whose reports are then stale.
void TVynSongLinksNewPageGetter::EndFetch() {
  pageTimer_->stop();
  // Every callback and message carries the generation of its fetch; after this increment, all
  // reports from the ended fetch are ignored.
  ++generation_;
  if (http_ && http_->Busy())
    http_->Abort();
  // The partial HTTP body is dropped so it cannot mix with the next page.
  body_ = {};
  if (browser_)
    browser_->StopBrowser();
  if (copy_)
    copy_->Cancel();
}

void TVynSongLinksNewPageGetter::OnMessage(Platform::Message &Message) {
  if (Message.Msg == GetNextMsgValue)
    GetNext();
  else if (Message.Msg == CheckDoneMsgValue && quint64(Message.LParam) == generation_)
    CheckDone(); // not one that a Reset since has made stale: it would take the new head
  else if (Message.Msg == WebCopyDoneMsgValue)
    WebCopyDone(quint64(Message.LParam), Message.WParam != 0);
}

void TVynSongLinksNewPageGetter::GiveUp() {
  if (!busy_ || queue_.empty())
    return;
  // The abandoned fetch becomes stale before the empty page goes on, so its late result cannot be
  // taken for the next item's page.
  EndFetch();
  Fetched(QString());
}

void TVynSongLinksNewPageGetter::Fetched(const QString &Page) {
  pageTimer_->stop();
  page_ = Page;
  // Busy until CheckDone has taken the item off the queue: an item added meanwhile must not
  // start a second fetch of the same head, whose page would then go to the next item.
  busy_ = !queue_.empty();
  // CheckDone is posted rather than called, so the item is parsed from this thread's queue and not
  // inside a fetcher's callback. It carries the generation so a Reset in between can cancel it.
  if (busy_)
    Platform::PostMessage(form_->Id(), CheckDoneMsgValue, 0, qintptr(generation_));
}

void TVynSongLinksNewPageGetter::GetNext() {
  if (queue_.empty() || busy_)
    return;
  TVynSongLinksValidItem *item = queue_.front();
  TVynOnlineSongMultiUrlItem *first = FirstLink(*item->Data());
  if (!first)
    return;
  // The song page URL also serves as the referer of its links and as the host that the cookie
  // belongs to.
  item->Referer = first->Url;
  busy_ = true;
  // Each fetch gets a fresh generation, captured by every callback set up below.
  const quint64 generation = ++generation_;
  pageTimer_->start();
  if (engine_.HtmlGetMode == hgmWebBrowser) {
    if (!browser_)
      browser_ = CreateWebContentGetter();
    browser_->OnDone = [this, generation](TfmWebContentGetter *getter) {
      if (generation != generation_ || queue_.empty())
        return;
      // The browser's cookie goes on the head item before Fetched, so ParseLinks can hand it on.
      queue_.front()->Cookie = getter->Cookie;
      Fetched(getter->HtmlText);
    };
    browser_->OnFailed = [this, generation](TfmWebContentGetter *) {
      // Like a page the other ways could not get: its record goes on without links.
      if (generation == generation_)
        Fetched(QString());
    };
    browser_->Navigate(item->Referer);
  } else if (engine_.HtmlGetMode == hgmWebCopy) {
    FetchWebCopy(item->Referer, generation);
  } else {
    FetchHttp(item->Referer, generation);
  }
}

// Song pages go like every other fetch: through the global proxy, following redirects,
// bounded as pages are (UltraWebPage.h); an answer that is no page, or passes the bound, is
// a page that could not be got.
void TVynSongLinksNewPageGetter::FetchHttp(const QString &Url, quint64 Generation) {
  if (!http_)
    http_ = std::make_unique<Platform::Transfer>();
  body_ = {};
  http_->OnHeaderEnd = [this, Generation](const Platform::TransferHeader &header) {
    // Any page content type lets the body stream; anything else aborts the fetch early and fails
    // it.
    if (IsWebPageType(header.ContentType))
      return;
    http_->Abort();
    if (Generation == generation_)
      Fetched(QString());
  };
  http_->OnData = [this](const char *data, qint64 size) { body_.append(data, size); };
  // Any end-of-document handler from an earlier user is cleared; OnDone alone ends the fetch.
  http_->OnDocumentEnd = {};
  http_->OnDone = [this, Generation](const Platform::TransferResult &result) {
    // The body is taken out before the generation check, so the buffer is empty on every path.
    const QByteArray body = std::exchange(body_, {});
    if (Generation != generation_)
      return;
    // Only a successful transfer with status 200 counts; the page is decoded with the header's
    // charset.
    const bool got = result.Ok() && http_->Header().Status == 200;
    Fetched(got ? TUltraWebScanData::DecodePage(body, http_->Header().Charset) : QString());
  };
  http_->Start(WebPageRequest(Url));
}

// The page is copied into memory on the copy's worker (through the global proxy too); its
// end comes back as a message. A page the copy could not get whole counts as failed.
void TVynSongLinksNewPageGetter::FetchWebCopy(const QString &Url, quint64 Generation) {
  if (!copy_) {
    copy_ = std::make_unique<TUltraWebCopy>();
    // The stream is shared with each copy item, so the page is still here after the item list is
    // cleared.
    copyStream_ = std::make_shared<QByteArray>();
  }
  copy_->StopThread(); // a copy that Reset cancelled
  // Each run copies a single item, so Item(0) is the page.
  copy_->Items->Clear();
  TUltraWebCopyItem *item = copy_->Items->AddItem();
  item->Protocol = wpHttp;
  item->PageOnly = true;
  item->URL = Url;
  item->TargetStream = copyStream_;
  // The copy's events fire on its worker: they only post to this thread.
  const Platform::TargetId form = form_->Id();
  const quint32 done = WebCopyDoneMsgValue;
  copy_->OnCopyDone = [form, done, Generation](TUltraWebCopy *) {
    // WParam 1 means the copy finished and 0 means it failed; LParam carries the fetch's
    // generation.
    Platform::PostMessage(form, done, 1, qintptr(Generation));
  };
  const auto failed = [form, done, Generation](TUltraWebCopy *) {
    Platform::PostMessage(form, done, 0, qintptr(Generation));
  };
  copy_->OnConnectError = failed;
  copy_->Execute();
}

void TVynSongLinksNewPageGetter::WebCopyDone(quint64 Generation, bool Arrived) {
  // A run that arrived has ended: what it copied is taken here, also when no one waits.
  const QByteArray page = Arrived ? std::exchange(*copyStream_, {}) : QByteArray();
  if (Generation != generation_)
    return; // a copy that Reset ended, or the failure report of a copy already done
  // The increment turns any second report of the same run stale. Fetched then posts CheckDone with
  // the new value.
  ++generation_;
  const TUltraWebCopyItem *item = copy_->Items->Item(0);
  const bool got = Arrived && item && item->Success;
  // No charset is passed here, unlike the HTTP path.
  Fetched(got ? TUltraWebScanData::DecodePage(page, QString()) : QString());
}

void TVynSongLinksNewPageGetter::CheckDone() {
  // Cleared first so the posted GetNext can start the next page.
  busy_ = false;
  if (queue_.empty())
    return;
  TVynSongLinksValidItem *item = queue_.front();
  queue_.pop_front();
  item->SongLinkHtml = std::exchange(page_, {});
  // Links are parsed before delivery, so OnGetData sees the collected links.
  item->ParseLinks();
  item->Deliver();
  Platform::PostMessage(form_->Id(), GetNextMsgValue);
  // Checked after posting GetNext: when the queue is empty, the engine is told now, and the posted
  // GetNext finds nothing to do.
  if (Idle())
    engine_.PagesDelivered();
}

// ---- TVynSongLinksGetterObject ----

TVynSongLinksGetterObject::TVynSongLinksGetterObject(TUltraLinkObject *owner)
    : TUltraItemObject(owner), searcher_(std::make_unique<TVynOnlineSongSearcher>()),
      hintItem_(std::make_unique<TVynSongLinksValidItem>()) {
  // The shared hint item must reach the engine for MakeAbsolute, Formats and delivery.
  hintItem_->GetObject = this;
  searcher_->OnGetData = [this](TVynOnlineSongSearcher *, TVynOnlineSongLinkDataItem *record) {
    RowArrived(*record);
  };
  searcher_->OnGetComplete = [this](TVynOnlineSongSearcher *) {
    // Completion is only recorded here; the report waits until the page getter is idle.
    resultsRead_ = true;
    ReportWhenPagesDone();
  };
  searcher_->OnGetError = [this](TVynOnlineSongSearcher *, const QString &text) {
    // Clearing the flag stops a later idle page getter from reporting completion after an error.
    resultsRead_ = false;
    if (OnGetError)
      OnGetError(this, text);
  };
  // Called from the constructor, this runs this class's own InitGetter, never a subclass override.
  InitGetter();
}

TVynSongLinksGetterObject::~TVynSongLinksGetterObject() {
  newPageGetter_.reset(); // before the items it points at
}

TVynSongLinksNewPageGetter *TVynSongLinksGetterObject::NewPageGetter() {
  // Created on first use by page mode; until then ReportWhenPagesDone treats pages as done.
  if (!newPageGetter_)
    newPageGetter_ = std::make_unique<TVynSongLinksNewPageGetter>(*this);
  return newPageGetter_.get();
}

TUltraLinkObject *TVynSongLinksGetterObject::ValidItems() {
  if (!validItems_) {
    validItems_ = std::make_unique<TUltraLinkObject>();
    validItems_->SetSorted(false);
  }
  return validItems_.get();
}

IVynFormats *TVynSongLinksGetterObject::Formats() {
  if (VynMediaFormats)
    return VynMediaFormats.get();
  // The module is created once and kept; every caller of Formats checks for null.
  if (!ownFormats_)
    ownFormats_ = Platform::CreateModuleAs<IVynFormats>(QLatin1String(VynFormatsProgId));
  return ownFormats_.get();
}

void TVynSongLinksGetterObject::SetUrlEncodeType(TVynSongSearchUrlEncodeType Value) {
  urlEncodeType_ = Value;
  // Kept in the engine and passed to the searcher, which builds the search URLs.
  searcher_->UrlEncodeType = Value;
}

void TVynSongLinksGetterObject::ResetGetters() {
  if (newPageGetter_)
    newPageGetter_->Reset();
  if (validItems_)
    validItems_->Clear();
}

void TVynSongLinksGetterObject::ReportWhenPagesDone() {
  // Both conditions are needed: the searcher has read its results, and no song page is queued or
  // being fetched.
  if (!resultsRead_ || (newPageGetter_ && !newPageGetter_->Idle()))
    return;
  // Cleared so the search is reported only once.
  resultsRead_ = false;
  if (OnGetComplete)
    OnGetComplete(this);
}

void TVynSongLinksGetterObject::DropPendingPages() {
  ResetGetters();
  // Reports only when the searcher had finished and was waiting on pages; a search stopped earlier
  // ends silently here.
  if (std::exchange(resultsRead_, false) && OnGetError)
    OnGetError(this, QStringLiteral("Stopped before its song pages were got"));
}

void TVynSongLinksGetterObject::SetKeyText(const QString &Text) {
  keyText_ = Text;
  // An empty text is stored but starts nothing.
  if (Text.isEmpty())
    return;
  DropPendingPages();
  // InitGetter runs once more, before the first search only.
  if (!std::exchange(initialised_, true))
    InitGetter();
  SearchCount = 0;
  searcher_->Search(Text);
}

void TVynSongLinksGetterObject::Stop() {
  searcher_->Stop();
  DropPendingPages();
}

void TVynSongLinksGetterObject::RowArrived(TVynOnlineSongLinkDataItem &Record) {
  Record.MediaType = MediaType;
  // Delete and filter apply to every media type except accompaniment.
  Record.DeleteUsed = MediaType != mctAccompaniment;
  Record.FilterUsed = Record.DeleteUsed;
  Record.AloneThreadDownloadLimited = AloneThreadDownloadLimited;
  // In hint mode, Process delivers before it returns, so one shared item serves every row. In page
  // mode, each row needs its own item because it waits in the queue.
  TVynSongLinksValidItem *item = hintItem_.get();
  if (GetSongDownloadUrlType == sdutNewPage) {
    auto owned = std::make_unique<TVynSongLinksValidItem>();
    owned->GetObject = this;
    item = owned.get();
    // Ownership passes to ValidItems; the raw pointer in item stays valid until ResetGetters
    // clears the list.
    std::unique_ptr<TUltraLinkObject> child = std::move(owned);
    ValidItems()->AddItem(child);
  }
  item->SetData(&Record);
  item->Process();
}

void TVynSongLinksGetterObject::LoadEngineFile(const QString &FileName) {
  searcher_->NextPageTitle.clear();
  searcher_->SearchRootUrl.clear();
  searcher_->FormatSearchSongUrl.clear();
  MultiPageInterval = 0;
  // Pages and items queued under the previous definition are dropped.
  ResetGetters();
  if (!QFileInfo(FileName).isFile())
    return;
  TUltraRegIniFile ini;
  ini.SetPath(FileName);
  const QString general = QStringLiteral("General");
  // Every plain key below is read from the General section.
  const auto text = [&](const char *key, const QString &fallback = QString()) {
    return ini.ReadString(general, QLatin1String(key), fallback);
  };
  engineTitle_ = text("Title");
  MediaType = TVynMediaClassifiedType(
      EnumValue(TVynMediaClassifiedTypeNames, text("MediaType2"), mctAudio));
  NextPageGetMode =
      TVynNextPageGetMode(EnumValue(TVynNextPageGetModeNames, text("NextPageGetMode"), npgmBlock));
  searcher_->NextPageTitle = text("NextPageTitle");
  searcher_->SearchRootUrl = text("SearchRootUrl");
  searcher_->FormatSearchSongUrl = text("FormatSearchSongUrl");
  HtmlGetMode = TVynHtmlGetMethod(EnumValue(TVynHtmlGetMethodNames, text("HtmlGetMode"), hgmHttp));
  HtmlGetWebDoneCount = ini.ReadInteger(general, QStringLiteral("HtmlGetWebDoneCount"), 1);
  WebScanGetMethod =
      TWebScanGetMethod(EnumValue(TWebScanGetMethodNames, text("WebScanGetMethod"), ugmHttp));
  searcher_->WebScanGetMethod = WebScanGetMethod;
  searcher_->FormatSearchSongTypeUrl = text("FormatSearchSongTypeUrl");
  searcher_->LoadMimeTypes(&ini, QStringLiteral("MimeTypes"));
  MultiPageInterval = ini.ReadInteger(general, QStringLiteral("MultiPageInterval"), 0);
  GetSongDownloadUrlType = TVynGetSongDownloadUrlType(
      EnumValue(TVynGetSongDownloadUrlTypeNames, text("GetDownloadUrlType"), sdutHint));
  // The hint mode and tags are read only when needed; otherwise they keep their earlier values.
  if (GetSongDownloadUrlType == sdutHint) {
    HintGetUrlMode =
        TVynHintGetUrlMode(EnumValue(TVynHintGetUrlModeNames, text("HintGetUrlMode"), hgumDirect));
    if (HintGetUrlMode == hgumInternal) {
      HintUrlStartTag = text("HintUrlStartTag");
      HintUrlEndTag = text("HintUrlEndTag");
    }
  }
  ScanLinkExts.clear();
  const QString extensions = QStringLiteral("ScanLinksExtension");
  const int count = StoredListCount(ini.ReadInteger(extensions, QStringLiteral("Count"), 0),
                                    ini.ReadSection(extensions).size());
  // The keys run LinkExt0 to LinkExt(count-1), and empty entries are skipped.
  for (int i = 0; i < count; ++i) {
    const QString ext = ini.ReadString(extensions, QStringLiteral("LinkExt%1").arg(i), QString());
    if (!ext.isEmpty())
      ScanLinkExts << ext;
  }
  const QString songRules = QStringLiteral("SongScanFields");
  // Both rule sets are cleared before loading, so a second definition replaces the first rather
  // than adding to it.
  searcher_->ResultScanner()->Items()->Clear();
  searcher_->ResultScanner()->LoadScanRules(&ini, songRules);
  searcher_->LastResultFieldName =
      ini.ReadString(songRules, QStringLiteral("LastResultFieldName"), QString());
  // When the file names no last field, AlbumTitle is used.
  if (searcher_->LastResultFieldName.isEmpty())
    searcher_->LastResultFieldName = QStringLiteral("AlbumTitle");
  searcher_->BlockScanner()->Items()->Clear();
  searcher_->BlockScanner()->LoadScanRules(&ini, QStringLiteral("PageBlockScanFields"));
  SongLinkChecked = ini.ReadBool(general, QStringLiteral("SongLinkChecked"), true);
  // Set through the setter, so the searcher gets the same encoding.
  SetUrlEncodeType(TVynSongSearchUrlEncodeType(
      EnumValue(TVynSongSearchUrlEncodeTypeNames, text("UrlEncodeType"), uetNone)));
  CustomDownloadFormatUrlPartText = text("CustomDownloadFormatUrlPartText");
  AloneThreadDownloadLimited =
      ini.ReadBool(general, QStringLiteral("AloneThreadDownloadLimited"), false);
}
