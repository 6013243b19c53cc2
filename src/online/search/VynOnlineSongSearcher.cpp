#include "online/search/VynOnlineSongSearcher.h"

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Text/UltraGBK.h"
#include "Components/EasySystem/Core/Text/UltraXMLUtils.h"

namespace {

const QString kWordMarker = QStringLiteral("@@@WORD@@@");
const QString kPageBlock = QStringLiteral("PageBlock");
const QString kMimeTypeMarker = QStringLiteral("@@@MIMETYPE@@@");

QByteArray EngineBytes(const QString &Text, TVynSongSearchUrlEncodeType Type) {
  return Type == uetUTF8 ? Text.toUtf8() : UltraToGBK(Text);
}

QString PercentBytes(const QByteArray &Bytes) {
  QString out;
  for (const char c : Bytes)
    out += QStringLiteral("%%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
  return out;
}

// The keyword as one query value: every byte outside RFC 3986's unreserved set as "%XX",
// so "&", "#", "?", "=", "%" and "+" cannot change the request, except each blank, which
// becomes "+" (a site reads a "+" of the query as a blank: the keyword's own "+" is %2B).
QString EncodeKeyword(const QString &Keyword, TVynSongSearchUrlEncodeType Type) {
  const QByteArray bytes = EngineBytes(Keyword, Type);
  QString out;
  for (const char c : bytes) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    out += keep ? QString(QLatin1Char(c))
                : c == ' ' ? QStringLiteral("+") : PercentBytes(QByteArray(1, c));
  }
  return out;
}

// The template as the engine file wrote it, its non-ASCII characters percent-encoded.
QString EncodeTemplate(const QString &Template, TVynSongSearchUrlEncodeType Type) {
  QString out;
  for (int i = 0; i < Template.size(); ++i) {
    const QChar c = Template.at(i);
    if (c.unicode() < 0x80) {
      out += c;
      continue;
    }
    const int length = c.isHighSurrogate() && i + 1 < Template.size() ? 2 : 1;
    out += PercentBytes(EngineBytes(Template.mid(i, length), Type));
    i += length - 1;
  }
  return out;
}

// Replaces every marker (any letter case) by a placeholder the keyword cannot hold.
QString MarkPlaces(QString Text, const QString &Marker, QChar Place) {
  return Text.replace(Marker, QString(Place), Qt::CaseInsensitive);
}

// A datum that is an address: its entities decoded, its percent escapes kept, so that
// "q=a%26b" is not asked as "q=a&b".
QString LinkDatum(const TUltraWebScanData &Scanner) {
  return TUltraXMLUtils::DecodeEntities(Scanner.ScanRawResult(), false);
}

} // namespace

void TVynOnlineSongSearcherScanFields::Clear() {
  Link.clear();
  DirectLink.clear();
  SongTitle.clear();
  ArtistTitle.clear();
  AlbumTitle.clear();
}

QString *TVynOnlineSongSearcherScanFields::FieldOf(const QString &Title) {
  const std::pair<const char *, QString *> fields[] = {{"SongLink", &Link},
                                                       {"SongDirectLink", &DirectLink},
                                                       {"SongTitle", &SongTitle},
                                                       {"ArtistTitle", &ArtistTitle},
                                                       {"AlbumTitle", &AlbumTitle}};
  for (const auto &[name, field] : fields)
    if (Title.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
      return field;
  return nullptr;
}

bool TVynOnlineSongSearcherScanFields::IsLink(const QString *Field) const {
  return Field == &Link || Field == &DirectLink;
}

void TVynOnlineSongSearcherScanFields::AssignToRecord(TVynOnlineSongLinkDataItem &Record) const {
  Record.SongUrls()->Clear();
  Record.AddUrl(Link, DirectLink, 0, 0);
  Record.SongTitle = SongTitle;
  Record.ArtistTitle = ArtistTitle;
  Record.AlbumTitle = AlbumTitle;
}

TVynOnlineSongSearcher::TVynOnlineSongSearcher(TUltraLinkObject *owner)
    : TUltraItemObject(owner), ScanPageBlockMsgValue(Platform::RegisterWindowMessage(
                                   QStringLiteral("OnlineSongSearcherScanPageBlock"))),
      ScanNextPageMsgValue(
          Platform::RegisterWindowMessage(QStringLiteral("OnlineSongSearcherScanNextPage"))),
      resultScanner_(std::make_unique<TUltraWebScanData>()),
      blockScanner_(std::make_unique<TUltraWebScanData>()),
      scanFields_(std::make_unique<TVynOnlineSongSearcherScanFields>()),
      currentRecord_(std::make_unique<TVynOnlineSongLinkDataItem>()) {}

TVynOnlineSongSearcher::~TVynOnlineSongSearcher() {
  // The scanners report nothing to a receiver that is going.
  resultScanner_->ReceiveWnd = 0;
  blockScanner_->ReceiveWnd = 0;
}

void TVynOnlineSongSearcher::SetVerifyId(const QDateTime &Stamp) {
  verifyId_ = Stamp;
  resultScanner_->SetVerifyId(Stamp);
  blockScanner_->SetVerifyId(Stamp);
}

void TVynOnlineSongSearcher::LoadMimeTypes(TUltraRegIniFile *IniFile, const QString &Section) {
  if (!IniFile)
    return;
  const char *keys[] = {"mp3", "rm", "wma", "swf"};
  for (int i = 0; i < 4; ++i)
    MimeTypeTags[i] = IniFile->ReadString(Section, QLatin1String(keys[i]), QString());
}

QString TVynOnlineSongSearcher::BuildQueryUrl() const {
  // The markers become characters of a private-use area first, so that neither the keyword
  // nor the tag can hold a marker that a later replacement would find.
  const QChar wordPlace(0xE000), typePlace(0xE001);
  QString url;
  if (SongType != 0) {
    const int index = SongType == 2 ? 2 : SongType == 3 ? 1 : SongType == 4 ? 3 : 0;
    url = MarkPlaces(MarkPlaces(FormatSearchSongTypeUrl, kWordMarker, wordPlace), kMimeTypeMarker,
                     typePlace);
    url.replace(typePlace, MimeTypeTags[index]);
  } else {
    url = MarkPlaces(FormatSearchSongUrl, kWordMarker, wordPlace);
  }
  const QStringList parts = url.split(wordPlace);
  QStringList encoded;
  for (const QString &part : parts)
    encoded << EncodeTemplate(part, UrlEncodeType);
  return encoded.join(EncodeKeyword(keyword_, UrlEncodeType));
}

void TVynOnlineSongSearcher::SplitTitle(TVynOnlineSongLinkDataItem &Record) const {
  // Titles arrive decoded by the page's charset, so no code-page step follows.
  if (!Record.ArtistTitle.trimmed().isEmpty() || !Record.AlbumTitle.trimmed().isEmpty())
    return;
  QString rest = Record.SongTitle.trimmed();
  if (rest.isEmpty())
    return;
  QString parts[3];
  int at = -1;
  for (int i = 0; i < rest.size() && at < 0; ++i)
    if (rest.at(i) == u'-' || rest.at(i) == u'.' || rest.at(i) == u',')
      at = i;
  if (at >= 0) {
    const QChar separator = rest.at(at);
    parts[0] = rest.left(at).trimmed();
    rest = rest.mid(at + 1);
    const int second = rest.indexOf(separator);
    if (!rest.isEmpty() && second >= 0) {
      parts[1] = rest.left(second).trimmed();
      rest = rest.mid(second + 1);
    }
  }
  if (!rest.isEmpty())
    parts[2] = rest.trimmed();
  if (parts[0].isEmpty() && parts[1].isEmpty() && parts[2].isEmpty())
    return;
  Record.ArtistTitle = parts[0];
  if (!parts[1].isEmpty()) {
    Record.SongTitle = parts[1];
    if (!parts[2].isEmpty())
      Record.AlbumTitle = parts[2];
  }
}

void TVynOnlineSongSearcher::EnsureForm() {
  if (form_)
    return;
  form_ = std::make_unique<Platform::MessageTarget>(
      [this](Platform::Message &message) { OnFormMessage(message); });
  resultScanner_->ReceiveWnd = form_->Id();
  blockScanner_->ReceiveWnd = form_->Id();
}

void TVynOnlineSongSearcher::StartResultScan(const QString &Url) {
  scanFields_->Clear();
  pageBlockSeen_ = false;
  StopResultScan();
  resultScanner_->HtmlResult.clear();
  resultScanner_->SetURL(Url);
  resultBusy_ = true;
  resultScanner_->Start();
  resultScan_ = resultScanner_->ScanNumber();
}

void TVynOnlineSongSearcher::Search(const QString &Keyword) {
  if (Keyword.isEmpty())
    return;
  keyword_ = Keyword;
  EnsureForm();
  StopResultScan(); // a fetch of the search before ends, reported as that search's end
  // What the search before still has queued (its page's completion, its page block, its
  // next page) belongs to it: the numbers below tell it from this search's own.
  ++search_;
  blockScan_ = 0;
  pageUrls_.clear();
  stopped_ = false;
  ended_ = false;
  pageCount_ = 0;
  const QString url = BuildQueryUrl();
  if (url.isEmpty())
    return;
  searching_ = true;
  resultScanner_->GetMethod = WebScanGetMethod;
  StartResultScan(url);
}

// A scanner stays "scanning" after its scan has finished, and a stop then reports
// "Scan Stoped!": only a scan still under way is stopped.
void TVynOnlineSongSearcher::StopResultScan() {
  if (std::exchange(resultBusy_, false))
    resultScanner_->Stop();
}

void TVynOnlineSongSearcher::Stop() {
  searching_ = false;
  StopResultScan();
  stopped_ = true;
  pageUrls_.clear();
}

void TVynOnlineSongSearcher::Complete() {
  searching_ = false;
  if (!std::exchange(ended_, true) && OnGetComplete)
    OnGetComplete(this);
}

void TVynOnlineSongSearcher::OnFormMessage(Platform::Message &Message) {
  const bool fromResult = Message.WParam == resultScanner_->ScannerId();
  const bool fromBlock = Message.WParam == blockScanner_->ScannerId();
  const quint64 number = quint64(Message.LParam);
  if (Message.Msg == ScanPageBlockMsgValue) {
    if (number == search_)
      ScanPageBlock();
  } else if (Message.Msg == ScanNextPageMsgValue) {
    if (number == search_)
      NextPage();
  } else if (fromResult) {
    if (Message.Msg == resultScanner_->NotifyScanDataMsgValue) {
      HandleResultData();
    } else if (Message.Msg == resultScanner_->NotifyScanErrorMsgValue) {
      resultBusy_ = false;
      // The failure ends the search: a completion still queued (a stop that came after the
      // page had been scanned) is not reported after it.
      ended_ = true;
      if (OnGetError)
        OnGetError(this, resultScanner_->ErrorText());
    } else if (Message.Msg == resultScanner_->NotifyScanCompleteMsgValue) {
      if (number != resultScan_)
        return; // the end of a page of an earlier search
      resultBusy_ = false;
      // A page without a page block has no next page: the search ends with it.
      if (!searching_ || (!pageBlockSeen_ && !stopped_))
        Complete();
    }
  } else if (fromBlock) {
    if (Message.Msg == blockScanner_->NotifyScanDataMsgValue) {
      HandleBlockData();
    } else if (Message.Msg == blockScanner_->NotifyScanCompleteMsgValue) {
      if (number == blockScan_)
        Platform::PostMessage(form_->Id(), ScanNextPageMsgValue, 0, qintptr(search_));
    } else if (Message.Msg == blockScanner_->NotifyScanErrorMsgValue) {
      // A page block that cannot be scanned names no next page.
      if (searching_)
        Complete();
    }
  }
}

void TVynOnlineSongSearcher::HandleResultData() {
  const TUltraWebScanItem *item = resultScanner_->ScanItem();
  if (!item || item->VerifyId != verifyId_)
    return;
  if (item->Title.compare(kPageBlock, Qt::CaseInsensitive) == 0) {
    if (!stopped_) {
      // HTML that the block scanner reads: it decodes each of its fields itself.
      pageBlockHtml_ = resultScanner_->ScanRawResult();
      pageBlockSeen_ = true;
      Platform::PostMessage(form_->Id(), ScanPageBlockMsgValue, 0, qintptr(search_));
    }
    return;
  }
  if (QString *field = scanFields_->FieldOf(item->Title))
    *field = scanFields_->IsLink(field) ? LinkDatum(*resultScanner_) : resultScanner_->ScanResult();
  if (item->Title.compare(LastResultFieldName, Qt::CaseInsensitive) == 0)
    EmitRow();
}

void TVynOnlineSongSearcher::HandleBlockData() {
  const TUltraWebScanItem *item = blockScanner_->ScanItem();
  if (!item || item->VerifyId != verifyId_)
    return;
  if (item->Title.compare(QLatin1String("PageUrl"), Qt::CaseInsensitive) == 0) {
    const QString datum = LinkDatum(*blockScanner_);
    const bool absolute =
        datum.startsWith(QLatin1String("http://")) || datum.startsWith(QLatin1String("https://"));
    pageUrls_ << (absolute ? datum : SearchRootUrl + datum);
  } else {
    pageTitles_ << blockScanner_->ScanResult();
  }
}

void TVynOnlineSongSearcher::EmitRow() {
  if (!OnGetData)
    return;
  // A NUL names no song or address: the row is dropped, and the page's next rows come.
  for (const QString *field : {&scanFields_->Link, &scanFields_->DirectLink, &scanFields_->SongTitle,
                               &scanFields_->ArtistTitle, &scanFields_->AlbumTitle})
    if (field->contains(QChar(u'\0')))
      return;
  scanFields_->AssignToRecord(*currentRecord_);
  currentRecord_->KeyVerifyId = verifyId_;
  currentRecord_->ItemFromType = osiftWeb;
  SplitTitle(*currentRecord_);
  OnGetData(this, currentRecord_.get());
}

void TVynOnlineSongSearcher::ScanPageBlock() {
  pageUrls_.clear();
  pageTitles_.clear();
  currentPageUrl_.clear();
  // The block is a text: its scan has ended by the time Start returns.
  blockScanner_->HtmlResult = pageBlockHtml_;
  blockScanner_->Start();
  blockScan_ = blockScanner_->ScanNumber();
}

void TVynOnlineSongSearcher::NextPage() {
  if (!searching_)
    return Complete();
  ++pageCount_;
  currentPageUrl_.clear();
  for (int i = 0; i < pageTitles_.size(); ++i) {
    if (pageTitles_.at(i).compare(NextPageTitle, Qt::CaseInsensitive) != 0)
      continue;
    if (i < pageUrls_.size())
      currentPageUrl_ = pageUrls_.at(i);
    break;
  }
  if (currentPageUrl_.isEmpty())
    return Complete();
  StartResultScan(currentPageUrl_);
}
