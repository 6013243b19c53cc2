#include "online/download/UltraDownloadFileItem.h"

#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "Components/Platform/Messages.h"
#include "Components/Platform/Transfer.h"
#include "online/web/UltraWebPage.h"
#include "online/web/UltraWebUtils.h"

#include <QUrl>

namespace {

constexpr qint32 kBlockVersion = 2;
constexpr qint32 kOptionsVersion = 1;
// Sent as the password of an anonymous FTP login; a reserved domain, nobody's address.
constexpr char kAnonymousPassword[] = "guest@example.org";
int gStallLimitMs = 0; // tests: 0 leaves the transfer's own limit

// The connection's messages, one id per name in the process.
struct TMessages {
  quint32 NotifyDownloadDone = Platform::RegisterWindowMessage("DownFileItem_NotifyDownloadDone");
  quint32 CloseHttpSession = Platform::RegisterWindowMessage("DownFileItem_CloseHttpSession");
  quint32 CloseFtpSession = Platform::RegisterWindowMessage("DownFileItem_CloseFtpSession");
  // The end of a request of either protocol, with its error in LParam.
  quint32 DocEnd = Platform::RegisterWindowMessage("DownFileItem_HttpDocEnd");
  quint32 CallClosedEvent = Platform::RegisterWindowMessage("DownFileItem_CallClosedEvent");
};

const TMessages &Messages() {
  static const TMessages messages;
  return messages;
}

bool IsOkStatus(int status) {
  return status == 200 || status == 206;
}

// A user or password as split from a URL (percent-encoded as it stood there), decoded.
QString DecodedUrlPart(const QString &part) {
  return QUrl::fromPercentEncoding(part.toUtf8());
}

// Splits a connection's URL; Ftp tells whether it is an FTP one: the scheme "ftp" in any
// letter case, or no scheme and a host beginning "ftp.".
TUltraUrlParts SplitConnectionUrl(const QString &url, bool &ftp) {
  QString forSplit = url; // the splitter takes a scheme in lower case only
  const qsizetype scheme = url.indexOf(u"://");
  if (scheme > 0)
    forSplit = url.left(scheme).toLower() + url.mid(scheme);
  TUltraUrlParts parts = TUltraWebUtils::SplitUrl(forSplit);
  ftp = parts.Proto == QLatin1String("ftp") ||
        (parts.Proto.isEmpty() && parts.Host.startsWith(u"ftp.", Qt::CaseInsensitive));
  return parts;
}

} // namespace

// ---- options ----------------------------------------------------------------------------

TUltraDownloadFileItemOptions::TUltraDownloadFileItemOptions(TUltraLinkObject *owner)
    : TUltraItemObject(owner) {}

void TUltraDownloadFileItemOptions::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *target = dynamic_cast<TUltraDownloadFileItemOptions *>(&dest))
    target->MaxJobCount = MaxJobCount;
}

void TUltraDownloadFileItemOptions::LoadFromStream(TUltraStream &stream) {
  if (stream.ReadInteger() == kOptionsVersion) {
    MaxJobCount = stream.ReadInteger();
    TUltraWebProxy dropped;
    dropped.LoadFromStream(stream);
  }
  TUltraItemObject::LoadFromStream(stream);
}

void TUltraDownloadFileItemOptions::SaveToStream(TUltraStream &stream) {
  stream.WriteInteger(kOptionsVersion);
  stream.WriteInteger(MaxJobCount);
  TUltraWebProxy record;
  if (const TUltraWebProxy *global = GlobalWebProxy())
    record.Assign(*global);
  record.SaveToStream(stream); // writes the password empty
  TUltraItemObject::SaveToStream(stream);
}

// ---- connection -------------------------------------------------------------------------

TUltraDownloadFileItem::TUltraDownloadFileItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner), options_(std::make_unique<TUltraDownloadFileItemOptions>()) {
  Messages(); // registers the names
}

// The transfer is destroyed before the message target, so no report reaches a half-gone
// connection; destroying it aborts its request without a report.
TUltraDownloadFileItem::~TUltraDownloadFileItem() {
  transfer_.reset();
}

void TUltraDownloadFileItem::SetURL(const QString &url) {
  Url = url;
  if (url.isEmpty())
    return;
  bool ftp = false;
  const TUltraUrlParts parts = SplitConnectionUrl(url, ftp);
  Protocol = ftp ? dfpFtp : dfpHttp;
  UserName = parts.User;
  Password = parts.Password;
  Port = parts.Port;
  HostName = parts.Host;
  HostPath = parts.Path;
  if (ftp) {
    if (UserName.isEmpty())
      UserName = QStringLiteral("anonymous");
    if (Password.isEmpty())
      Password = QString::fromLatin1(kAnonymousPassword);
    if (Port.isEmpty())
      Port = QStringLiteral("21");
  }
}

QString TUltraDownloadFileItem::TransferUrl() const {
  if (Protocol == dfpHttp)
    return Url.contains(u"://") ? Url : QStringLiteral("http://") + Url;
  // The login goes in the URL; the path as it stands (the server's folder and file).
  QUrl url;
  url.setScheme(QStringLiteral("ftp"));
  url.setUserName(DecodedUrlPart(UserName), QUrl::DecodedMode);
  url.setPassword(DecodedUrlPart(Password), QUrl::DecodedMode);
  url.setHost(HostName);
  bool numeric = false;
  const int port = Port.toInt(&numeric);
  if (numeric && port > 0 && port < 65536)
    url.setPort(port);
  url.setPath(HostPath.isEmpty() ? QStringLiteral("/") : HostPath, QUrl::TolerantMode);
  return url.toString(QUrl::FullyEncoded);
}

void TUltraDownloadFileItem::Start() {
  State = dfsIdle;
  closed_ = false;
  Begin(false);
}

void TUltraDownloadFileItem::RequestSize() {
  State = dfsIdle;
  closed_ = false;
  Begin(true);
}

void TUltraDownloadFileItem::SetStallLimitForTesting(int ms) {
  gStallLimitMs = ms;
}

void TUltraDownloadFileItem::Begin(bool sizeRequest) {
  started_.start();
  TotalReceived = 0;
  State = dfsRequesting;
  accepted_ = SizeDiffers = RangeIgnored = RefusedForGood = false;
  sizeRequest_ = sizeRequest;
  ++request_;
  offset_ = sizeRequest ? 0 : RangeStart + ReceivedSize;
  requestEnd_ = offset_ > 0 && RangeEnd > 0 ? RangeEnd - 1 : kOpenEnd;
  if (!transfer_) {
    transfer_ = std::make_unique<Platform::Transfer>();
    transfer_->OnHeaderEnd = [this](const Platform::TransferHeader &header) {
      HeaderEnded(header);
    };
    transfer_->OnData = [this](const char *data, qint64 size) { DataReceived(data, size); };
    transfer_->OnDone = [this](const Platform::TransferResult &result) { RequestDone(result); };
  }

  Platform::TransferRequest request = ProxiedRequest(TransferUrl());
  request.Kind = sizeRequest ? Platform::TransferKind::Size : Platform::TransferKind::Data;
  if (offset_ > 0) {
    request.RangeStart = offset_;
    request.RangeEnd = RangeEnd > 0 ? RangeEnd - 1 : -1;
  }
  if (gStallLimitMs > 0)
    request.StallTimeoutMs = gStallLimitMs;
  if (Protocol == dfpHttp) {
    request.Referer = Referer.toUtf8();
    request.Cookies = Cookie;
  }
  transfer_->Start(request);
}

void TUltraDownloadFileItem::HeaderEnded(const Platform::TransferHeader &header) {
  LastStatus = header.Status;
  if (Protocol == dfpFtp) {
    if (sizeRequest_)
      return; // the size comes with the end
    // Connected and retrieving: the length the server gave for the retrieval, as an HTTP
    // answer's header tells it (a job that got no size from the size request waits for it).
    HeaderAccepted(header);
    return;
  }
  // The whole file's size as the answer tells it (-1: not told).
  const qint64 total = header.Status == 206   ? header.RangeTotal
                       : header.Status == 200 ? header.ContentLength
                                              : -1;
  SizeDiffers = !sizeRequest_ && ExpectedTotal > 0 && total >= 0 && total != ExpectedTotal;
  RangeIgnored = offset_ > 0 && header.Status == 200;
  const bool ok =
      !SizeDiffers && (offset_ <= 0 ? IsOkStatus(header.Status)
                                    : header.Status == 206 && header.RangeFirst == offset_);
  if (ok) {
    HeaderAccepted(header);
    return;
  }
  // Refused: nothing of this answer may reach the file.
  RefusedForGood = header.Status == 404 || header.Status == 410 ||
                   (header.Status == 403 && !sizeRequest_);
  State = dfsFailed;
  const quint64 request = ++request_;
  transfer_->Abort();
  if (Fire(OnHeaderDone) && request_ == request)
    Fire(OnDownloadError);
}

// The answer's body may reach the file: its length is the slice's size unless one was set.
void TUltraDownloadFileItem::HeaderAccepted(const Platform::TransferHeader &header) {
  accepted_ = true;
  State = dfsReceiving;
  ContentSize = header.ContentLength;
  if (RangeSize < 1)
    RangeSize = ContentSize;
  Fire(OnHeaderDone);
}

void TUltraDownloadFileItem::DataReceived(const char *data, qint64 size) {
  qint64 length = size;
  bool full = false; // the range holds every byte it wants
  if (RangeEnd > 0 && RangeEnd > RangeStart && RangeStart + ReceivedSize + length >= RangeEnd) {
    length = qMax<qint64>(RangeEnd - RangeStart - ReceivedSize, 0);
    full = true;
  }
  // A request that asked for more than its range (from offset 0 no range is sent, FTP sends
  // to the end of the file, a range shortened meanwhile) ends once the range is full:
  // running on, it would fetch the rest of the file for nothing and hold the mirror back
  // from the ranges still missing (or fail at a stall beyond its range).
  const bool endsHere = full && (Protocol == dfpFtp || length < size || RangeEnd - 1 < requestEnd_);
  const quint64 request = request_;
  if (length > 0) {
    ReceivedSize += length;
    TotalReceived += length;
    LastBuffer = data;
    LastBufferSize = length;
    if (!Fire(OnDownloadData))
      return;
    LastBuffer = nullptr;
    LastBufferSize = 0;
  }
  if (endsHere && request == request_ && (Protocol == dfpHttp || IsBusy()))
    Post(Messages().NotifyDownloadDone, request_);
}

void TUltraDownloadFileItem::RequestDone(const Platform::TransferResult &result) {
  Post(Messages().DocEnd, request_, qintptr(result.Error));
}

void TUltraDownloadFileItem::Stop() {
  if (IsBusy()) {
    State = dfsClosing;
    const quint64 request = ++request_;
    if (transfer_)
      transfer_->Abort();
    Post(Protocol == dfpFtp ? Messages().CloseFtpSession : Messages().CloseHttpSession, request);
    return;
  }
  State = dfsIdle;
  closed_ = true;
  ++request_;
  Post(Messages().CallClosedEvent);
}

float TUltraDownloadFileItem::GetSpeed() {
  const qint64 ms = started_.isValid() ? started_.elapsed() : 0;
  if (TotalReceived > 0 && ms > 0)
    Speed = float(double(TotalReceived) * 1000.0 / double(ms));
  return Speed;
}

void TUltraDownloadFileItem::Post(quint32 msg, quintptr wParam, qintptr lParam) {
  if (!messages_)
    messages_ = std::make_unique<Platform::MessageTarget>(
        [this](Platform::Message &message) { HandleMessage(message); });
  Platform::PostMessage(messages_->Id(), msg, wParam, lParam);
}

void TUltraDownloadFileItem::HandleMessage(Platform::Message &message) {
  const TMessages &ids = Messages();
  const bool current = message.WParam == request_;
  if (message.Msg == ids.CallClosedEvent) {
    if (OnClosed) {
      const TClosedEvent handler = OnClosed;
      try {
        handler(this, message.LParam);
      } catch (...) {
      }
    }
  } else if (message.Msg == ids.CloseHttpSession || message.Msg == ids.CloseFtpSession) {
    if (current) { // no request started since the Stop
      State = dfsIdle;
      closed_ = true;
    }
    Post(ids.CallClosedEvent);
  } else if (message.Msg == ids.NotifyDownloadDone) {
    if (!current)
      return;
    // The range is full: the request ends as one that completed (its mirror is done, as
    // after the end of an answer), and nothing more of it is reported.
    ++request_;
    if (transfer_)
      transfer_->Abort();
    Speed = 0;
    closed_ = true;
    State = dfsDone;
    Fire(OnDownloadDone);
  } else if (message.Msg == ids.DocEnd) {
    if (current)
      RequestEnded(Platform::TransferError(message.LParam));
  }
}

void TUltraDownloadFileItem::RequestEnded(Platform::TransferError error) {
  if (closed_)
    return;
  if (error != Platform::TransferError::None) {
    State = dfsFailed;
    Fire(OnDownloadError);
    return;
  }
  if (Protocol == dfpFtp && sizeRequest_) {
    State = dfsDone;
    ContentSize = transfer_->Header().ContentLength;
    if (RangeSize < 1)
      RangeSize = ContentSize;
    Fire(OnHeaderDone);
    return;
  }
  Speed = 0;
  closed_ = true;
  if (accepted_ && State != dfsClosing && State != dfsIdle) {
    State = dfsDone;
    Fire(OnDownloadDone);
  }
}

bool TUltraDownloadFileItem::Fire(const TNotifyEvent &event) {
  if (!event)
    return true;
  const std::weak_ptr<int> alive = alive_;
  const TNotifyEvent handler = event; // a copy: the handler may free this connection
  try {
    handler(this);
  } catch (...) {
  }
  return !alive.expired();
}

// ---- copy and storage -------------------------------------------------------------------

void TUltraDownloadFileItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  auto *target = dynamic_cast<TUltraDownloadFileItem *>(&dest);
  if (!target)
    return;
  target->SetURL(Url);
  target->UserName = UserName;
  target->Password = Password;
  target->Port = Port;
  target->HostName = HostName;
  target->HostPath = HostPath;
  target->Referer = Referer;
  target->Cookie = Cookie;
  target->LocalPath = LocalPath;
  target->LocalFileName = LocalFileName;
  target->ReceivedSize = ReceivedSize;
  target->RangeStart = RangeStart;
  target->RangeEnd = RangeEnd;
  target->ContentSize = ContentSize;
  target->RangeSize = RangeSize;
  target->options_->MaxJobCount = options_->MaxJobCount;
}

void TUltraDownloadFileItem::LoadFromStream(TUltraStream &stream) {
  const qint32 version = stream.ReadInteger();
  if (version == 1 || version == kBlockVersion) {
    const auto readSize = [&stream, version] {
      return version == 1 ? qint64(stream.ReadInteger()) : stream.ReadInt64();
    };
    UserName = stream.ReadString();
    Password = stream.ReadString();
    Port = stream.ReadString();
    HostName = stream.ReadString();
    HostPath = stream.ReadString();
    Url = stream.ReadString(); // as stored, not split again
    bool ftp = false;
    SplitConnectionUrl(Url, ftp);
    Protocol = ftp ? dfpFtp : dfpHttp;
    stream.ReadString();
    stream.ReadBoolean();
    LocalPath = stream.ReadString();
    LocalFileName = stream.ReadString();
    stream.ReadInteger();
    ReceivedSize = readSize();
    stream.ReadInteger();
    RangeStart = readSize();
    RangeEnd = readSize();
    RangeSize = readSize();
    options_->LoadFromStream(stream);
  }
  TUltraItemObject::LoadFromStream(stream);
}

void TUltraDownloadFileItem::SaveToStream(TUltraStream &stream) {
  stream.WriteInteger(kBlockVersion);
  stream.WriteString(UserName);
  stream.WriteString(Password);
  stream.WriteString(Port);
  stream.WriteString(HostName);
  stream.WriteString(HostPath);
  stream.WriteString(Url);
  stream.WriteString(QString());
  stream.WriteBoolean(false);
  stream.WriteString(LocalPath);
  stream.WriteString(LocalFileName);
  stream.WriteInteger(0);
  stream.WriteInt64(ReceivedSize);
  stream.WriteInteger(0);
  stream.WriteInt64(RangeStart);
  stream.WriteInt64(RangeEnd);
  stream.WriteInt64(RangeSize);
  options_->SaveToStream(stream);
  TUltraItemObject::SaveToStream(stream);
}
