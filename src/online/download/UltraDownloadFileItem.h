#pragma once

// One connection of the download engine: fetches one byte range of one URL over HTTP or
// FTP (or asks for the resource's size) through a Platform::Transfer, and hands every
// accepted block to its owner without storing it. Each mirror of a download job owns one.
// Everything runs on the thread that created the connection (the UI thread).
//
// Every byte handed on is written by the job at RangeStart + the bytes received before it,
// so a connection hands on only the bytes it asked for:
//  - A request at an offset above 0 (RangeStart + ReceivedSize) is accepted only as a 206
//    whose Content-Range starts at that offset; a request at offset 0 as a 200 or 206.
//    Anything else (a 200 with the whole file, a 206 for another start, a 416, a 404) is
//    refused at the header: dfsFailed, OnHeaderDone, then OnDownloadError, no data event.
//    So is a data answer whose file has another size than ExpectedTotal.
//    Redirects are followed inside the transfer layer; none reaches the rule.
//  - A block is cut at RangeEnd. A request that asks for more than the range (from offset
//    0, where no range is sent; over FTP, which sends to the end of the file; a range
//    shortened meanwhile) ends once the range is full: at the block that fills it when
//    that block went beyond it or the request has no end of its own, else at the next one
//    (dfsDone, OnDownloadDone, as at the end of an answer: no close event).
//  - Over FTP the layer sends REST for an offset above 0; a server that refuses it fails
//    the request.
// The header rule and the data events run inside the layer's reports (so no block can
// pass before the header was checked); the end of a request, the close and the closed
// event arrive as posted messages after the report returned. Stop always ends in exactly
// one OnClosed, posted.
//
// The proxy and its credentials come from GlobalWebProxy() on each request. The stored
// options block carries the proxy's record, which never holds the password.
//
// Stored block (TUltraStream primitives):
//   Integer version (2), String UserName, String Password, String Port, String HostName,
//   String HostPath, String Url, String (empty), Boolean (false), String LocalPath,
//   String LocalFileName, Integer (0), Int64 ReceivedSize, Integer (0), Int64 RangeStart,
//   Int64 RangeEnd, Int64 RangeSize, the options block, then the TUltraItemObject block.
//   Version 1 holds the four sizes as Integers. Another version reads none of the fields.
//   The stored Url is taken as it stands (not split again).
// Options block: Integer version (1), Integer MaxJobCount, the TUltraWebProxy record of
//   the global proxy (its password written empty), then the TUltraItemObject block. The
//   proxy record is read and dropped.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <limits>
#include <memory>

namespace Platform {
class Transfer;
class MessageTarget;
struct Message;
struct TransferHeader;
struct TransferResult;
enum class TransferError;
} // namespace Platform

enum TUltraDownloadFileState : quint8 {
  dfsIdle = 0,       // no request, or closed
  dfsRequesting = 1, // request sent
  dfsReceiving = 2,  // header accepted (FTP: connected)
  dfsDone = 3,       // the request completed
  dfsClosing = 4,    // Stop aborted a running request
  dfsFailed = 5,     // the request failed or its answer was refused
};

// The options every connection of a job gets from the download manager; nothing reads
// MaxJobCount.
class TUltraDownloadFileItemOptions : public TUltraItemObject {
  ULTRA_CLASS(TUltraDownloadFileItemOptions)
  explicit TUltraDownloadFileItemOptions(TUltraLinkObject *owner = nullptr);
  qint32 MaxJobCount = 5;
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

class TUltraDownloadFileItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraDownloadFileItem)
  using TNotifyEvent = std::function<void(TUltraDownloadFileItem *sender)>;
  using TClosedEvent = std::function<void(TUltraDownloadFileItem *sender, qintptr param)>;

  enum TProtocol : quint8 { dfpHttp = 0, dfpFtp = 1 };

  explicit TUltraDownloadFileItem(TUltraLinkObject *owner = nullptr);
  ~TUltraDownloadFileItem() override;

  QString Url; // as given to SetURL
  TProtocol Protocol = dfpHttp;
  QString UserName, Password, Port, HostName, HostPath; // split from Url
  QString LocalPath, LocalFileName; // the job's target file (folder with trailing "/")
  // Sent with each HTTP request when not empty; the cookie only to the URL's own host.
  QString Referer;
  QString Cookie;
  TUltraDownloadFileState State = dfsIdle;
  qint64 ReceivedSize = 0; // bytes of the current range received so far
  qint64 RangeStart = 0;   // file offset of the range's first byte
  qint64 RangeEnd = 0;     // one past the range's last byte; 0 or less: open end
  qint64 RangeSize = 0;    // planned length; from ContentSize at the header when below 1
  qint64 ContentSize = 0;  // what the server reported (0 or less: unknown)
  // The file's size as the job knows it (0 or less: unknown). A data answer that tells
  // another size for the whole file (the total of its Content-Range, or the length of a
  // whole-file 200) comes from another file: it is refused with SizeDiffers set.
  qint64 ExpectedTotal = 0;
  int LastStatus = 0; // the status of the last answer's header (HTTP; FTP its reply code), 0 none
  bool SizeDiffers = false;  // the last answer was refused: another file's size
  bool RangeIgnored = false; // the last answer was refused: a 200 to a request at an offset
  // The last answer was refused for good: asked again, the source answers the same (404,
  // 410, or 403 to a data request; a HEAD alone may be forbidden where a GET is not).
  bool RefusedForGood = false;
  qint64 TotalReceived = 0;  // since the last start, for the speed
  float Speed = 0;           // bytes per second, as GetSpeed computed it last
  // The block last handed on; valid during OnDownloadData.
  const char *LastBuffer = nullptr;
  qint64 LastBufferSize = 0;

  TUltraDownloadFileItemOptions *Options() const { return options_.get(); }

  TNotifyEvent OnDownloadDone;
  TNotifyEvent OnDownloadError;
  TNotifyEvent OnDownloadData;
  // ContentSize is set, or the answer was refused and State is dfsFailed.
  TNotifyEvent OnHeaderDone;
  TClosedEvent OnClosed;

  // Stores Url and splits it: "ftp" (any case), or no scheme with a host beginning
  // "ftp.", is FTP (an empty user "anonymous", an empty password a placeholder address,
  // an empty port "21"); everything else is HTTP.
  void SetURL(const QString &Url);
  // Fetches from RangeStart + ReceivedSize up to RangeEnd.
  void Start();
  // Asks for the resource's size: ContentSize, then OnHeaderDone (HTTP: and
  // OnDownloadDone at the end of the answer).
  void RequestSize();
  // Ends a running request (no data event follows); exactly one OnClosed is posted.
  void Stop();
  bool IsBusy() const { return State == dfsRequesting || State == dfsReceiving; }
  // Bytes per second received since the last start; unchanged when nothing arrived.
  float GetSpeed();
  // The data rule on one block: what the transfer hands in, public so that a block's fate
  // can be checked without a server.
  void DataReceived(const char *data, qint64 size);
  // Tests: a request that receives nothing for this long fails (0: the transfer's own limit).
  static void SetStallLimitForTesting(int Ms);

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  void Begin(bool sizeRequest);
  QString TransferUrl() const;
  void HeaderEnded(const Platform::TransferHeader &header);
  void HeaderAccepted(const Platform::TransferHeader &header);
  void RequestDone(const Platform::TransferResult &result);
  void HandleMessage(Platform::Message &message);
  void RequestEnded(Platform::TransferError error);
  void Post(quint32 msg, quintptr wParam = 0, qintptr lParam = 0);
  // Runs an event handler; exceptions are dropped. False when the handler destroyed this
  // connection.
  bool Fire(const TNotifyEvent &event);

  std::unique_ptr<TUltraDownloadFileItemOptions> options_;
  std::unique_ptr<Platform::Transfer> transfer_;      // made on first use
  std::unique_ptr<Platform::MessageTarget> messages_; // made on first use
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  QElapsedTimer started_;
  quint64 request_ = 0; // counts requests and stops; posted messages carry it
  qint64 offset_ = 0;   // the offset the running request asked for
  static constexpr qint64 kOpenEnd = std::numeric_limits<qint64>::max();
  qint64 requestEnd_ = kOpenEnd; // the last byte it asked for (HTTP from an offset)
  bool sizeRequest_ = false;
  bool accepted_ = false; // the running request's answer passed the header rule
  bool closed_ = false;   // a close was signalled since the last start
};
