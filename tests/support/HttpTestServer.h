#pragma once

// A loopback HTTP/1.1 server for tests and benchmarks, on a thread of its own: it serves
// the files of a folder (GET, HEAD, one byte range per request, sendfile for the bodies)
// and the handlers a test registers, logs every request, and injects the faults a test
// chooses per path. Options make it a TLS server (QSslServer), a proxy (answers
// absolute-form requests itself and tunnels CONNECT), rate-limited or slow to answer.
//
//   ZydTest::HttpTestServer server({.Root = folder.Path()});
//   server.SetFault("/big.bin", ZydTest::HttpFault::DropAfterBytes, 1000);
//   ... fetch server.Url("/big.bin") ...
//   server.Log()  // what the server was asked

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class QThread;

namespace ZydTest {

// One request as received.
struct HttpLogEntry {
  QByteArray Method;
  QByteArray Target; // as sent: a path, an absolute URL (proxy) or host:port
  QByteArray Range;  // header values, empty when absent
  QByteArray Cookie;
  QByteArray Referer;
  QByteArray ProxyAuthorization;
  QByteArray Head; // the whole request head, for "appears nowhere" checks
  QByteArray Body; // the request body announced by Content-Length (uploads)
  quint16 PeerPort = 0;
  QByteArray Header(const QByteArray &name) const; // any header's value, empty when absent
};

enum class HttpFault {
  None,
  DropBeforeHeader, // closes without an answer
  DropAfterBytes,   // closes after Bytes body bytes
  IgnoreRange,      // 200 with the whole file to a range request
  IgnoreRangeStallAfterBytes, // the whole file to a range request, stalled after Bytes
  ShiftedRange,     // 206 whose Content-Range and body start Bytes after the asked offset
  Answer416,        // 416 to every request
  StallAfterHeader, // sends the header, then nothing (the connection stays open)
  StallAfterBytes,  // sends Bytes body bytes, then nothing
  Chunked,          // no Content-Length: the body goes chunked
  HeadRefused,      // 405 to HEAD
  HeadSizeDiffers,  // HEAD announces Bytes more than GET sends
};

struct HttpReply {
  int Status = 200;
  QList<std::pair<QByteArray, QByteArray>> Headers; // besides Content-Length
  QByteArray Body;
  int LatencyMs = 0;    // more waiting before this reply's header
  qint64 RateLimit = 0; // body bytes per second for this reply; 0: the server's
  bool Ranges = false;  // a 200 serves a request's byte range as a file would (206, 416)
  // The body sent again and again without a length: the answer never ends (the connection
  // closes when the client goes).
  bool Endless = false;
};

using HttpHandler = std::function<HttpReply(const HttpLogEntry &request)>;

class HttpServerCore;

class HttpTestServer {
public:
  struct Options {
    QString Address = QStringLiteral("127.0.0.1"); // any 127.0.0.x: tests get several hosts
    quint16 Port = 0;                              // 0: a free port
    QString Root;                                  // the folder served; empty: none
    bool Proxy = false;
    QString TlsCertificate; // PEM certificate and key: HTTPS
    QString TlsKey;
    qint64 RateLimit = 0; // body bytes per second per connection; 0: unlimited
    int LatencyMs = 0;    // before every response header
  };

  explicit HttpTestServer(const Options &options);
  HttpTestServer() : HttpTestServer(Options{}) {}
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer &) = delete;
  HttpTestServer &operator=(const HttpTestServer &) = delete;

  // False when the server could not listen.
  bool Listening() const { return port_ != 0; }
  quint16 Port() const { return port_; }
  QString Address() const { return address_; }
  // "http://address:port" + path ("https" for a TLS server).
  QString Url(const QString &path) const;

  // A handler answers requests for one path (the query is ignored); it runs on the
  // server's thread. A path ending in "/" answers every path below it that has no handler
  // of its own.
  void Handle(const QByteArray &path, HttpHandler handler);
  // A handler that answers with a redirect.
  void Redirect(const QByteArray &path, int status, const QByteArray &location);
  // The fault applies to every later request for the path.
  void SetFault(const QByteArray &path, HttpFault fault, qint64 bytes = 0);

  QList<HttpLogEntry> Log() const;
  void ClearLog();
  int Connections() const;      // accepted so far
  // Whether the connection from the client's PeerPort (a log entry's) is still open: the
  // server has not seen it closed.
  bool ConnectionOpen(quint16 peerPort) const;
  qint64 BodyBytesSent() const; // the body bytes of every answer so far

private:
  std::unique_ptr<QThread> thread_;
  HttpServerCore *core_ = nullptr; // lives on thread_
  QString address_;
  QString scheme_;
  quint16 port_ = 0;
};

} // namespace ZydTest
