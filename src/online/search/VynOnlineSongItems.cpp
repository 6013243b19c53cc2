#include "online/search/VynOnlineSongItems.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Storage/UltraLoadDamage.h"
#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"

#include <exception>

namespace {

constexpr qint32 MultiUrlVersion = 2;
constexpr qint32 LinkDataVersion = 6;

// A link's fields: Referer and Cookie are copied, never stored.
constexpr auto MultiUrlFields() {
  using R = TVynOnlineSongMultiUrlItem;
  return std::tuple{TUltraField{&R::Url},           TUltraField{&R::DirectUrl},
                    TUltraField{&R::ConnectSpeed},  TUltraField{&R::DownloadSpeed, 2},
                    TUltraField{&R::Referer, UltraCopyOnly}, TUltraField{&R::Cookie, UltraCopyOnly}};
}

template <class T> qint32 SignOf(T value) {
  return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

} // namespace

// The extension of the file a URL names, with its dot: the text after the last "." of the
// last path segment, the query left out ("" when there is none).
QString UrlFileExt(const QString &url) {
  qsizetype end = url.indexOf(u'?');
  if (end < 0)
    end = url.size();
  const QStringView path = QStringView(url).left(end);
  const QStringView name = path.mid(path.lastIndexOf(u'/') + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot).toString();
}

// The media-formats module's format for a URL's file extension; mafMP3 when the module is
// not connected or does not know the extension.
TVynSongType SongTypeOfUrl(const QString &url) {
  const QString ext = UrlFileExt(url);
  if (ext.isEmpty() || !VynMediaFormats)
    return mafMP3;
  try {
    std::shared_ptr<IVynFormatObject> format = VynMediaFormats->GetFormat();
    if (!format)
      return mafMP3;
    format->SetExtension(ext);
    const int index = format->FormatIndex();
    return index >= 0 && index < TVynSongTypeCount ? static_cast<TVynSongType>(index) : mafMP3;
  } catch (const std::exception &e) {
    // The link keeps its default type; a failing module never stops a search.
    DebugTrace(QStringLiteral("TVynOnlineSongLinkDataItem.AddUrl: media formats failed: %1")
                   .arg(QString::fromUtf8(e.what())));
    return mafMP3;
  }
}

// ---- TVynOnlineSongMultiUrlItem ----

TVynOnlineSongMultiUrlItem::TVynOnlineSongMultiUrlItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner) {
  SetSorted(true);
}

std::unique_ptr<TVynOnlineSongMultiUrlItem> TVynOnlineSongMultiUrlItem::CreateItem() {
  return std::make_unique<TVynOnlineSongMultiUrlItem>(this);
}

int TVynOnlineSongMultiUrlItem::AddItem(std::unique_ptr<TVynOnlineSongMultiUrlItem> &Entry) {
  return Add(Entry);
}

TVynOnlineSongMultiUrlItem *TVynOnlineSongMultiUrlItem::GetItem(int Index) const {
  return static_cast<TVynOnlineSongMultiUrlItem *>(Items(Index));
}

std::unique_ptr<TUltraLinkObject>
TVynOnlineSongMultiUrlItem::CreateItemByClassName(const QString &className) {
  return OnlyOf<TVynOnlineSongMultiUrlItem>(TUltraItemObject::CreateItemByClassName(className));
}

qint32 TVynOnlineSongMultiUrlItem::Compare(const TUltraLinkObject *other) const {
  auto *link = dynamic_cast<const TVynOnlineSongMultiUrlItem *>(other);
  if (link == nullptr)
    return MinInt;
  // A sign, not the difference: speeds read from a file may be any 32-bit values.
  return SignOf(qint64(link->ConnectSpeed) - ConnectSpeed);
}

void TVynOnlineSongMultiUrlItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynOnlineSongMultiUrlItem *>(&dest))
    CopyRecordFields(*this, *to, MultiUrlFields());
}

void TVynOnlineSongMultiUrlItem::SaveToStream(TUltraStream &stream) {
  SaveRecordFields(stream, MultiUrlVersion, *this, MultiUrlFields());
  TUltraItemObject::SaveToStream(stream);
}

void TVynOnlineSongMultiUrlItem::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, MultiUrlVersion, *this, MultiUrlFields());
  TUltraItemObject::LoadFromStream(stream);
}

// ---- TVynOnlineSongLinkDataItem ----

TVynOnlineSongLinkDataItem::TVynOnlineSongLinkDataItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner), songUrls_(std::make_unique<TVynOnlineSongMultiUrlItem>(this)) {
  ResetData();
}

TVynOnlineSongLinkDataItem::~TVynOnlineSongLinkDataItem() = default;

void TVynOnlineSongLinkDataItem::ResetData() {
  SongTitle.clear();
  ArtistTitle.clear();
  AlbumTitle.clear();
  SearchSources.clear();
  SearchKeyText.clear();
  ConnectState = lcsConnecting;
  SongFileSize = 0;
  ConnectSpeed = 0;
  DownloadSpeed = 0;
  SongType = mafMP3;
  MediaType = mctAudio;
  SongLinkCheckMode = slcmDownload;
  SongLinkChecked = true;
  AloneThreadDownloadLimited = false;
  ClearP2PRecords();
}

std::unique_ptr<TVynOnlineSongLinkDataItem> TVynOnlineSongLinkDataItem::CreateItem() {
  return std::make_unique<TVynOnlineSongLinkDataItem>(this);
}

int TVynOnlineSongLinkDataItem::AddItem(std::unique_ptr<TVynOnlineSongLinkDataItem> &Record) {
  return Add(Record);
}

TVynOnlineSongLinkDataItem *TVynOnlineSongLinkDataItem::GetItem(int Index) const {
  return static_cast<TVynOnlineSongLinkDataItem *>(Items(Index));
}

std::unique_ptr<TUltraLinkObject>
TVynOnlineSongLinkDataItem::CreateItemByClassName(const QString &className) {
  return OnlyOf<TVynOnlineSongLinkDataItem>(TUltraItemObject::CreateItemByClassName(className));
}

void TVynOnlineSongLinkDataItem::AddUrl(const QString &Url, const QString &DirectUrl,
                                        float DownloadSpeed, qint32 ConnectSpeed) {
  std::unique_ptr<TVynOnlineSongMultiUrlItem> link = songUrls_->CreateItem();
  link->Url = Url;
  link->DirectUrl = DirectUrl;
  link->ConnectSpeed = ConnectSpeed;
  songUrls_->AddItem(link);

  if (ConnectSpeed > 0 && (this->ConnectSpeed > ConnectSpeed || this->ConnectSpeed <= 0))
    this->ConnectSpeed = ConnectSpeed;
  else if (DownloadSpeed > 0)
    this->DownloadSpeed = DownloadSpeed;

  if (songUrls_->Count() == 1)
    SongType = Url.isEmpty() ? mafMP3 : SongTypeOfUrl(Url);
}

bool TVynOnlineSongLinkDataItem::IsLinkValid() const {
  return ConnectState != lcsConnecting && ConnectState != lcsFailed;
}

TP2pSearchResultRecord *TVynOnlineSongLinkDataItem::AddP2PChildRecord() {
  p2pRecords_.push_back(std::make_unique<TP2pSearchResultRecord>());
  return p2pRecords_.back().get();
}

TP2pSearchResultRecord *TVynOnlineSongLinkDataItem::GetP2PChildRecord(int Index) const {
  return Index >= 0 && Index < P2PChildRecordCount() ? p2pRecords_[size_t(Index)].get() : nullptr;
}

void TVynOnlineSongLinkDataItem::AssignP2PRecord(const TP2pSearchResultRecord &Record) {
  // The P2P client's names are outside text, taken as a page's are.
  SongTitle = TUltraText::PlainLine(Record.SongTitle);
  ArtistTitle = TUltraText::PlainLine(Record.ArtistTitle);
  AlbumTitle = TUltraText::PlainLine(Record.AlbumTitle);
  SongFileSize = Record.FileSize;
  ItemFromType = osiftP2P;
  ConnectState = lcsSuccess;
}

void TVynOnlineSongLinkDataItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  auto *to = dynamic_cast<TVynOnlineSongLinkDataItem *>(&dest);
  if (to == nullptr || to == this)
    return;
  to->SongTitle = SongTitle;
  to->ArtistTitle = ArtistTitle;
  to->AlbumTitle = AlbumTitle;
  to->ConnectState = ConnectState;
  to->SongFileSize = SongFileSize;
  to->ConnectSpeed = ConnectSpeed;
  to->SongType = SongType;
  to->SearchSources = SearchSources;
  // The copy is the same list: links of equal ConnectSpeed (those a page gave, or a file
  // held) are all kept, in their order, which a sorted add of each would not do.
  TVynOnlineSongMultiUrlItem *links = to->songUrls_.get();
  links->Clear();
  links->SetSorted(false);
  for (int i = 0; i < songUrls_->Count(); ++i) {
    std::unique_ptr<TVynOnlineSongMultiUrlItem> copy = links->CreateItem();
    copy->Assign(*songUrls_->GetItem(i));
    links->AddItem(copy);
  }
  links->SetSorted(true);
  to->SearchKeyText = SearchKeyText;
  to->KeyVerifyId = KeyVerifyId;
  to->DownloadSpeed = DownloadSpeed;
  to->MediaType = MediaType;
  to->SongLinkCheckMode = SongLinkCheckMode;
  to->SongLinkChecked = SongLinkChecked;
  to->AloneThreadDownloadLimited = AloneThreadDownloadLimited;
  to->DeleteUsed = DeleteUsed;
  to->FilterUsed = FilterUsed;
  to->ItemFromType = ItemFromType;
}

qint32 TVynOnlineSongLinkDataItem::Compare(const TUltraLinkObject *other) const {
  auto *record = dynamic_cast<const TVynOnlineSongLinkDataItem *>(other);
  if (record == nullptr)
    return MinInt;
  const bool valid = IsLinkValid(), otherValid = record->IsLinkValid();
  if (!valid || !otherValid)
    return valid == otherValid ? 0 : (valid ? -1 : 1);
  if (SongLinkCheckMode == slcmConnect) {
    if (ConnectSpeed == 0 || record->ConnectSpeed == 0)
      return ConnectSpeed == record->ConnectSpeed ? MinInt : (ConnectSpeed == 0 ? 1 : -1);
    return SignOf(qint64(ConnectSpeed) - record->ConnectSpeed);
  }
  // The speeds themselves are compared: their difference in hundredths overflows an
  // Integer above about 21 MB/s and would turn the order round.
  if (DownloadSpeed == 0 || record->DownloadSpeed == 0)
    return DownloadSpeed == record->DownloadSpeed ? MinInt : (DownloadSpeed == 0 ? 1 : -1);
  return SignOf(double(record->DownloadSpeed) - double(DownloadSpeed));
}

// The stored fields. The copy stays by hand: it copies fields that are never stored between
// them, and the link list child by child in its order (the list's own copy takes no children).
auto TVynOnlineSongLinkDataItem::Fields() {
  using R = TVynOnlineSongLinkDataItem;
  return std::tuple{TUltraField{&R::SongTitle},
                    TUltraField{&R::ArtistTitle},
                    TUltraField{&R::AlbumTitle},
                    TUltraEnum{&R::ConnectState, TVynLinkConnectStateNames, lcsConnecting},
                    TUltraInt64Since{&R::SongFileSize, 6},
                    TUltraEnum{&R::SongType, TVynSongTypeNames, mafMP3},
                    TUltraBlock{&R::songUrls_},
                    TUltraField{&R::SearchKeyText, 2},
                    TUltraField{&R::DownloadSpeed, 3},
                    TUltraEnum{&R::MediaType, TVynMediaClassifiedTypeNames, mctAudio, 4},
                    TUltraEnum{&R::ItemFromType, TVynOnlineSongItemFromTypeNames, osiftNone, 5}};
}

void TVynOnlineSongLinkDataItem::SaveToStream(TUltraStream &stream) {
  SaveRecordFields(stream, LinkDataVersion, *this, Fields());
  TUltraItemObject::SaveToStream(stream);
}

void TVynOnlineSongLinkDataItem::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, LinkDataVersion, *this, Fields());
  TUltraItemObject::LoadFromStream(stream);
}
