#pragma once

// One HTTP, HTTPS or FTP request at a time, run by the Qt event loop of the thread that
// starts it: the page fetches, link checks, web copies and download connections all go
// through it.
//
//   Platform::Transfer transfer;
//   transfer.OnHeaderEnd = [](const Platform::TransferHeader &h) { ... };   // once
//   transfer.OnData = [](const char *data, qint64 size) { ... };           // each block
//   transfer.OnDone = [](const Platform::TransferResult &r) { ... };       // once
//   transfer.Start({.Url = "http://example.org/a.mp3", .RangeStart = 1000});
//
// Reports of a request, in order: for an upload, each block handed to the connection; the
// header end of the final response; each received block (never an empty one); the
// document end, only when the whole body arrived; then one done report with the error
// (None for a clean end, also for an answer such as 404: the status is in the header). Redirects
// are followed inside (at most MaxRedirects hops) unless the request turns that off, and only the
// final response is reported. An FTP request reports its header end before its first block (or
// before its done report when it has no block): the size and file time the server gave, and its
// last reply code as the status.
//
// A request may bound its body (MaxBodyBytes): an answer that announces more fails right after
// its header end, one that sends more fails before the block that would pass the bound is
// reported; either way the done report says TooLarge. Nothing the answer sends beyond the
// bound is held anywhere.
//
// A report that throws never unwinds through libcurl: the exception is caught where curl
// called in, its request fails with TransferError::Fault (the text names the exception), and
// the fault is told to the fault handler (SetTransferFaultHandler). A done report that throws
// is told the same way.
//
// Abort ends the running request at once and may be called anywhere, also inside the
// reports above: no report of that request follows, except exactly one OnClosed, queued
// (also for a transfer that has finished or never started). Destroying a transfer aborts
// its request without any report. A refused request (a scheme other than http, https and
// ftp) ends in a queued done report without touching the file system or the network.
//
// Each thread that runs transfers has one engine (a curl multi handle): its sockets are
// watched by the thread's event loop and its time-outs run on a single-shot timer, so it
// uses no thread and no CPU of its own while it waits. A worker thread transfers while it
// runs a QEventLoop. A Transfer lives and is used on one thread, and its reports must not
// run a nested event loop (they run inside the engine's socket handling).

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace Platform {

enum class TransferKind {
  Data,   // HTTP GET, FTP retrieve
  Size,   // HTTP HEAD, FTP SIZE and MDTM
  Upload, // HTTP POST or PUT of a local file with its size announced, FTP store
};

enum class TransferProxyMode {
  None,   // always direct, whatever the environment says
  Given,  // through the HTTP proxy of TransferRequest::Proxy
  System, // the system's settings: the http_proxy family of environment variables
};

// An HTTP proxy. The user and password go to the proxy only (Proxy-Authorization), never
// into a request URL, the origin's request or an error text.
struct TransferProxy {
  QString Host;
  int Port = 0;
  QString User;
  QString Password;
};

struct TransferRequest {
  QString Url; // http, https or ftp; an FTP login may stand in it
  TransferKind Kind = TransferKind::Data;
  // First byte asked for; a range is sent only when it is above 0 (HTTP "Range: bytes=a-b"
  // or "a-", FTP REST). RangeEnd is the last byte, inclusive; below 0 the range is open.
  // FTP has no range end: the server sends to the end of the file.
  qint64 RangeStart = 0;
  qint64 RangeEnd = -1;
  bool FollowRedirects = true;
  int MaxRedirects = 10; // hops followed; one more fails the request (TransferError::Redirects)
  // Only https, for the request and every redirect (anything else: UnsupportedScheme).
  bool HttpsOnly = false;
  QByteArray Referer; // sent when not empty
  // A page's cookie text ("a=1; b=2"), sent to the URL's own host only (no subdomains),
  // also after redirects.
  QString Cookies;
  TransferProxyMode ProxyMode = TransferProxyMode::None;
  TransferProxy Proxy;
  // A file of certificate authorities trusted instead of the system's; empty: the system's.
  // Certificates are always checked.
  QString CaFile;
  // Upload: the local file sent, read while it is sent; HTTP sends it with UploadMethod
  // ("POST" or "PUT"), FTP stores it under the URL's path and, with FtpCreateFolders,
  // creates the folders of that path that are missing.
  QString UploadFile;
  QByteArray UploadMethod = "PUT";
  bool FtpCreateFolders = false;
  // Direct FTP is active unless this is set; through a proxy FTP is always passive.
  bool FtpPassive = false;
  int ConnectTimeoutMs = 30000;
  // A request that receives no byte for this long fails (TransferError::Stalled).
  int StallTimeoutMs = 60000;
  // The most body bytes the answer may bring (see the top of this file); below 0: no bound.
  qint64 MaxBodyBytes = -1;
};

// The final response as the server gave it; checking it is the caller's job.
struct TransferHeader {
  int Status = 0;            // HTTP status; FTP: the last reply code
  qint64 ContentLength = -1; // -1: not given (HTTP: chunked or up to the close)
  qint64 RangeFirst = -1;    // Content-Range first byte, -1: none
  qint64 RangeLast = -1;     // Content-Range last byte (inclusive), -1: none
  qint64 RangeTotal = -1;    // Content-Range total, -1: none or "*"
  QString EffectiveUrl;      // the URL that answered, after the redirects followed
  QString Location;          // the Location header of this response, empty when none
  QDateTime LastModified;    // Last-Modified (FTP: MDTM), in UTC; invalid when none
  QString Charset;           // the charset of the Content-Type, empty when none
  QString ContentType;       // its media type in lower case ("text/html"), empty when none
};

// One line of an HTTP answer's head, without its line end, read into Header: a status line
// ("HTTP/...") starts a new head; Content-Length, Content-Range, Location, the
// Content-Type's media type and charset and Last-Modified are taken (a number that is not
// one, or is negative, reads as -1); any other line is left. The answer's bytes come from the
// server: nothing in a line can make the head hold more than the line.
enum class HttpHeadLine { Status, End, Field };
HttpHeadLine ReadHttpHeadLine(QByteArrayView Line, TransferHeader &Header);

enum class TransferError {
  None = 0,
  BadUrl,            // not a URL
  UnsupportedScheme, // not http, https or ftp (also as a redirect target)
  Resolve,           // the host or proxy name was not found
  Connect,           // refused or unreachable
  TimedOut,          // no connection within the connect time-out
  Tls,               // handshake failed or certificate refused
  Login,             // FTP login or access refused
  NotFound,          // FTP file missing
  Redirects,         // a redirect loop or more than MaxRedirects hops
  Stalled,           // no byte within the stall limit
  Dropped,           // the connection ended early or failed while receiving
  Protocol,          // an answer that could not be understood
  TooLarge,          // the body passed the request's MaxBodyBytes
  Fault,             // a report of the request threw
  Other,
};

struct TransferResult {
  TransferError Error = TransferError::None;
  QString Text; // for people; never holds a password
  bool Ok() const { return Error == TransferError::None; }
};

// Where transfers tell of a fault: an exception thrown by one of their reports (the core
// installs its debug trace here). Without a handler the text goes to Qt's warning output.
// Called on the thread of the transfer; set it before any transfer runs.
using TransferFaultHandler = void (*)(const QString &text);
void SetTransferFaultHandler(TransferFaultHandler handler);

class TransferJob;
class TransferEngine;

class Transfer : public QObject {
public:
  explicit Transfer(QObject *parent = nullptr);
  ~Transfer() override;
  Transfer(const Transfer &) = delete;
  Transfer &operator=(const Transfer &) = delete;

  // Starts a request; one still running is dropped first without any report.
  void Start(const TransferRequest &request);
  // Ends the running request (see the top of this file); exactly one OnClosed follows.
  void Abort();
  // True from Start until the done report or Abort.
  bool Busy() const { return busy_; }
  // The header of the last request, once reported.
  const TransferHeader &Header() const { return header_; }

  std::function<void(const TransferHeader &header)> OnHeaderEnd;
  std::function<void(const char *data, qint64 size)> OnData;
  std::function<void(qint64 sentSoFar)> OnSent; // upload progress
  std::function<void()> OnDocumentEnd;
  std::function<void(const TransferResult &result)> OnDone;
  std::function<void()> OnClosed;

private:
  friend class TransferJob;
  friend class TransferEngine;
  // Lets go of the running request without any report.
  void DropJob();

  std::shared_ptr<TransferEngine> engine_;
  TransferJob *job_ = nullptr; // owned by the engine
  TransferHeader header_;
  quint64 generation_ = 0; // counts requests and aborts, so a late report is recognised
  bool busy_ = false;
};

} // namespace Platform
