/*
 * An HTTP or HTTPS server for tests that runs on a thread of its own. HttpServerCore lives on that
 * thread and owns the listener and the shared state: path rules, the request log, connection
 * counts, the client ports open now and a body-byte counter. Test-thread calls reach that state
 * through HttpTestServer under one mutex. Each accepted socket becomes a Link (a raw descriptor
 * with sendfile, or a TLS QTcpSocket) owned by a Connection. The Connection parses requests one at
 * a time, answers from a handler, a fault or a file under Root, and queues Chunks that Pump drains
 * under backpressure, the rate limit and the fault's byte limits. In proxy mode a CONNECT request
 * turns the connection into a tunnel.
 */
#include "support/HttpTestServer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ZydTest {

// Compares the text before each line's first colon with Name, ignoring case, and returns the first
// match's trimmed value. Splitting on '\n' leaves a trailing '\r', which trimmed() removes, so
// "Range: bytes=5-\r" gives "bytes=5-".
QByteArray HttpLogEntry::Header(const QByteArray &name) const {
  for (const QByteArray &line : Head.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
      return line.mid(colon + 1).trimmed();
  }
  // Empty when the header is absent, which toLongLong reads as 0 and startsWith checks read as no
  // value.
  return {};
}

namespace {

// A request head still unfinished past this many bytes closes the connection.
constexpr qint64 kMaxHead = 64 * 1024;
constexpr qint64 kTlsBacklog = 256 * 1024; // TLS sockets buffer; write more when below

// A connection's byte pipe: a plain socket (non-blocking, sendfile) or a TLS socket.
class Link {
public:
  virtual ~Link() = default;
  // Bytes taken (0: try again when writable), -1 when the peer is gone.
  virtual qint64 Send(const char *data, qint64 size) = 0;
  // Reads at most 64 KiB at Offset and hands them to Send. Taking fewer is fine because the caller
  // advances by what was sent. A read error or end of file gives -1, which closes the connection.
  virtual qint64 SendFile(int file, qint64 offset, qint64 count) {
    char buffer[64 * 1024];
    const ssize_t got =
        ::pread(file, buffer, size_t(std::min<qint64>(count, sizeof buffer)), off_t(offset));
    if (got <= 0)
      return -1;
    return Send(buffer, got);
  }
  // Turns Writable callbacks on or off; Pump turns them on only after a send would block.
  virtual void WantWrite(bool on) = 0;
  // No more notifications: the connection is closing.
  virtual void Stop() = 0;
  // What has arrived; Ended is set once the peer closed.
  virtual QByteArray Receive(bool &ended) = 0;
  virtual quint16 PeerPort() const = 0;

  // Set by Connection and called from the socket notifications on the server thread.
  std::function<void()> Readable;
  std::function<void()> Writable;
};

class PlainLink : public Link {
public:
  // Takes ownership of Fd and makes it non-blocking, so recv and send return EAGAIN instead of
  // holding up the server thread's event loop.
  explicit PlainLink(int fd) : fd_(fd) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    const int on = 1; // a header and a small body go out at once, not after a delayed ACK
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    read_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    write_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
    // Starts off because a writable socket would fire on every loop pass.
    write_->setEnabled(false);
    QObject::connect(read_.get(), &QSocketNotifier::activated, [this] { Readable(); });
    QObject::connect(write_.get(), &QSocketNotifier::activated, [this] { Writable(); });
  }
  ~PlainLink() override {
    // The notifiers go before close so none is left watching a closed descriptor.
    read_.reset();
    write_.reset();
    ::close(fd_);
  }
  qint64 Send(const char *data, qint64 size) override {
    // MSG_NOSIGNAL makes a vanished peer give EPIPE (so -1) instead of SIGPIPE.
    return Result(::send(fd_, data, size_t(size), MSG_NOSIGNAL));
  }
  qint64 SendFile(int file, qint64 offset, qint64 count) override {
    off_t at = off_t(offset);
    // The kernel copies straight from the file. Only the local copy of the offset advances; Pump
    // keeps the real one.
    return Result(::sendfile(fd_, file, &at, size_t(count)));
  }
  void WantWrite(bool on) override { write_->setEnabled(on); }
  void Stop() override {
    read_->setEnabled(false);
    write_->setEnabled(false);
  }
  QByteArray Receive(bool &ended) override {
    QByteArray data;
    char buffer[16 * 1024];
    // Drains everything available now, appending each read, until the socket would block.
    for (;;) {
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got > 0) {
        data.append(buffer, got);
        continue;
      }
      // A zero read (orderly close) or a hard error marks the end and silences the read notifier
      // so a dead socket stops firing.
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        ended = true;
        read_->setEnabled(false);
      }
      // An interrupted recv is retried rather than returned.
      if (got < 0 && errno == EINTR)
        continue;
      return data;
    }
  }
  // The client's port, used as the connection's key in openPeers; 0 when getpeername fails. Only
  // IPv4 addresses are read.
  quint16 PeerPort() const override {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd_, reinterpret_cast<sockaddr *>(&peer), &size) != 0)
      return 0;
    return ntohs(peer.sin_port);
  }

private:
  // Maps a send result: bytes taken as they are, would-block or interrupt to 0 (retry when
  // writable), any other error (EPIPE, ECONNRESET) to -1.
  static qint64 Result(ssize_t sent) {
    if (sent >= 0)
      return sent;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
  }

  int fd_;
  std::unique_ptr<QSocketNotifier> read_;
  std::unique_ptr<QSocketNotifier> write_;
};

// Qt encrypts the bytes here, so file data goes through the base SendFile's pread rather than
// sendfile.
class TlsLink : public Link {
public:
  explicit TlsLink(QTcpSocket *socket) : socket_(socket) {
    socket_->setParent(nullptr); // outlives the listener until its deferred deletion
    QObject::connect(socket_, &QTcpSocket::readyRead, [this] { Readable(); });
    // A disconnect is routed to Readable so Receive sees the state change and reports the end.
    QObject::connect(socket_, &QTcpSocket::disconnected, [this] { Readable(); });
    // Wakes the writer only when it asked for it and the unsent bytes have dropped below
    // kTlsBacklog.
    QObject::connect(socket_, &QTcpSocket::bytesWritten, [this] {
      if (wantWrite_ && socket_->bytesToWrite() < kTlsBacklog)
        Writable();
    });
    // Cached so Forget removes the same port that was inserted, even once the socket no longer
    // reports it.
    peerPort_ = socket_->peerPort();
  }
  ~TlsLink() override {
    // Signals are cut first so the abort's disconnected cannot call Readable on a Connection being
    // destroyed.
    socket_->disconnect();
    socket_->abort();
    socket_->deleteLater();
  }
  qint64 Send(const char *data, qint64 size) override {
    if (socket_->state() != QAbstractSocket::ConnectedState)
      return -1;
    // A full buffer gives 0, so Pump waits for bytesWritten instead of queuing without bound.
    if (socket_->bytesToWrite() >= kTlsBacklog)
      return 0;
    return socket_->write(data, size);
  }
  void WantWrite(bool on) override {
    wantWrite_ = on;
    // With nothing pending no bytesWritten will ever arrive, so a zero timer posts the wake-up
    // instead; it checks wantWrite_ again in case it was turned off meanwhile.
    if (on && socket_->bytesToWrite() == 0)
      QTimer::singleShot(0, socket_, [this] {
        if (wantWrite_)
          Writable();
      });
  }
  void Stop() override { socket_->disconnect(); }
  QByteArray Receive(bool &ended) override {
    // Data buffered before a disconnect is still returned with Ended set.
    ended = socket_->state() != QAbstractSocket::ConnectedState;
    return socket_->readAll();
  }
  quint16 PeerPort() const override { return peerPort_; }

private:
  QTcpSocket *socket_;
  bool wantWrite_ = false;
  quint16 peerPort_ = 0;
};

// A path's behaviour. Handle sets the handler and SetFault sets the fault and its byte count on
// the same map entry, each leaving the other as it was.
struct Rule {
  HttpHandler handler;
  HttpFault fault = HttpFault::None;
  qint64 bytes = 0;
};

// What a response sends: pieces of memory or of a file, in order.
struct Chunk {
  QByteArray bytes;
  int file = -1; // or a file region
  qint64 offset = 0;
  qint64 left = 0;
  // Body bytes count toward the fault's byte limit, the rate limit and bodyBytes; the head and
  // chunked framing do not.
  bool body = false;
  bool endless = false; // bytes sent again and again from offset, never used up
};

} // namespace

// Everything that lives on the server's thread.
class HttpServerCore : public QObject {
public:
  // Copied before the thread starts and only read afterwards.
  HttpTestServer::Options options;
  mutable std::mutex mutex;
  // guarded by mutex
  QHash<QByteArray, Rule> rules;
  QList<HttpLogEntry> log;
  // Counts every accepted connection and never goes down, unlike openPeers.
  int connections = 0;
  QSet<quint16> openPeers; // the client ports of the connections open now
  // Atomic so BodyBytesSent can read it without the mutex.
  std::atomic<qint64> bodyBytes{0};

  std::unique_ptr<QTcpServer> listener;

  quint16 Listen();
  void Accept(std::unique_ptr<Link> link);
  // The path's rule; without a handler of its own, the handler of the nearest folder above
  // it ("/f/" for "/f/1.mp3") answers it.
  Rule RuleFor(const QByteArray &path) const {
    std::lock_guard lock(mutex);
    Rule rule = rules.value(path);
    // Fault and bytes come only from the exact path. For "/f/1.mp3" without a handler it tries
    // "/f/" (slash at 2), then "/" (slash at 0), then stops.
    for (qsizetype slash = path.lastIndexOf('/'); !rule.handler && slash >= 0;
         slash = slash > 0 ? path.lastIndexOf('/', slash - 1) : -1)
      rule.handler = rules.value(path.left(slash + 1)).handler;
    return rule;
  }
};

namespace {

// Takes raw descriptors instead of QTcpSockets so PlainLink can use its own fd with sendfile.
class PlainListener : public QTcpServer {
public:
  explicit PlainListener(HttpServerCore *core) : core_(core) {}

protected:
  void incomingConnection(qintptr fd) override {
    core_->Accept(std::make_unique<PlainLink>(int(fd)));
  }

private:
  HttpServerCore *core_;
};

QByteArray ReasonOf(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 206:
    return "Partial Content";
  case 301:
    return "Moved Permanently";
  case 302:
    return "Found";
  case 303:
    return "See Other";
  case 307:
    return "Temporary Redirect";
  case 308:
    return "Permanent Redirect";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 416:
    return "Range Not Satisfiable";
  default:
    // Unlisted codes still get a reason phrase so the status line keeps its three parts.
    return "Status";
  }
}

// The bytes a "Range" value asks of Size bytes, as first and last; false when they cannot
// be served (416). Not a range at all: the whole.
bool RangeSpan(const QByteArray &range, qint64 size, qint64 &first, qint64 &last) {
  // Defaults to the whole; for size 0 that is first 0, last -1, so nothing is sent.
  first = 0;
  last = size - 1;
  if (!range.startsWith("bytes="))
    return true;
  const QByteArray span = range.mid(6);
  const qsizetype dash = span.indexOf('-');
  bool ok = false;
  // An empty start, as in the suffix form "bytes=-500", fails to parse and so answers 416.
  const qint64 asked = span.left(dash).toLongLong(&ok);
  if (!ok || dash < 0 || asked >= size)
    return false;
  first = asked;
  const QByteArray end = span.mid(dash + 1);
  // With 1000 bytes: "bytes=100-199" gives 100..199, "bytes=100-" gives 100..999, "bytes=100-5000"
  // is clamped to 100..999, and "bytes=1000-" fails.
  if (!end.isEmpty())
    last = std::min(end.toLongLong(), size - 1);
  return true;
}

QByteArray ContentRange(qint64 first, qint64 last, qint64 size) {
  // For example "Content-Range: bytes 100-199/1000\r\n".
  return "Content-Range: bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) +
         '/' + QByteArray::number(size) + "\r\n";
}

// One client connection: reads requests, answers them one after the other.
class Connection : public QObject {
public:
  Connection(HttpServerCore *core, std::unique_ptr<Link> link)
      : core_(core), link_(std::move(link)) {
    // A child of the core, so the server's destructor can delete connections still open.
    setParent(core);
    link_->Readable = [this] { OnReadable(); };
    link_->Writable = [this] { Pump(); };
    pace_.setSingleShot(true);
    // Fires when the rate limit allows more body bytes.
    connect(&pace_, &QTimer::timeout, this, [this] { Pump(); });
    peerPort_ = link_->PeerPort();
    std::lock_guard lock(core_->mutex);
    core_->openPeers.insert(peerPort_);
  }
  // Runs whether or not Close did; removing the port a second time changes nothing.
  ~Connection() override {
    CloseFiles();
    Forget();
  }

private:
  void OnReadable() {
    if (closed_)
      return;
    bool ended = false;
    const QByteArray data = link_->Receive(ended);
    // In tunnel mode the client's bytes go upstream once it is connected; until then they collect
    // in input_ for the connected handler to forward.
    if (tunnel_) {
      if (tunnel_->state() == QAbstractSocket::ConnectedState)
        tunnel_->write(data);
      else
        input_ += data;
      if (ended)
        Close();
      return;
    }
    input_ += data;
    // An end closes at once, even if a complete request arrived along with it.
    if (ended) {
      Close();
      return;
    }
    NextRequest();
  }

  void NextRequest() {
    // One request at a time; Pump calls this again once a response drains, which answers requests
    // already pipelined in input_.
    if (closed_ || responding_ || tunnel_)
      return;
    const qsizetype end = input_.indexOf("\r\n\r\n");
    if (end < 0) {
      if (input_.size() > kMaxHead)
        Close();
      return;
    }
    HttpLogEntry entry;
    // The request line and headers ending with the last header's CRLF, without the blank line.
    entry.Head = input_.left(end + 2);
    // Only a Content-Length body is read; a missing or negative value means none.
    const qint64 bodySize = std::max<qint64>(0, entry.Header("Content-Length").toLongLong());
    // With the head ending at 100 and Content-Length 50, input_ must hold at least 154 bytes.
    if (input_.size() - end - 4 < bodySize)
      return; // the body is still arriving
    entry.Body = input_.mid(end + 4, bodySize);
    input_.remove(0, end + 4 + bodySize);
    // Set before answering, so data arriving meanwhile waits in input_.
    responding_ = true;
    const QByteArray &head = entry.Head;
    entry.PeerPort = link_->PeerPort();
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    entry.Method = words.value(0);
    entry.Target = words.value(1);
    entry.Range = entry.Header("Range");
    entry.Cookie = entry.Header("Cookie");
    entry.Referer = entry.Header("Referer");
    entry.ProxyAuthorization = entry.Header("Proxy-Authorization");
    {
      std::lock_guard lock(core_->mutex);
      // Every parsed request is logged before any answer, including CONNECT requests and ones the
      // fault drops.
      core_->log.append(entry);
    }
    // Outside proxy mode a CONNECT is answered like any other target.
    if (core_->options.Proxy && entry.Method == "CONNECT") {
      OpenTunnel(entry.Target);
      return;
    }
    if (core_->options.LatencyMs > 0)
      QTimer::singleShot(core_->options.LatencyMs, this, [this, entry] { Answer(entry); });
    else
      Answer(entry);
  }

  void Answer(const HttpLogEntry &request) {
    QByteArray target = request.Target;
    if (target.startsWith("http://") || target.startsWith("https://")) {
      const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
      target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    const QByteArray path = target.split('?').front();
    const Rule rule = core_->RuleFor(path);
    const bool head = request.Method == "HEAD";
    // Reset on each request; a request without "Connection: close" leaves the connection open.
    closeAfter_ = request.Header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    bodyLimit_ = -1;
    stallAtLimit_ = false;
    rateLimit_ = core_->options.RateLimit;
    // DropBeforeHeader closes with no reply. DropAfterBytes closes after Bytes body bytes. The
    // stall faults stop sending at their limit but keep the socket open, StallAfterHeader after
    // the head alone.
    switch (rule.fault) {
    case HttpFault::DropBeforeHeader:
      Close();
      return;
    case HttpFault::DropAfterBytes:
      bodyLimit_ = rule.bytes;
      break;
    case HttpFault::StallAfterHeader:
    case HttpFault::StallAfterBytes:
    case HttpFault::IgnoreRangeStallAfterBytes:
      bodyLimit_ = rule.fault == HttpFault::StallAfterHeader ? 0 : rule.bytes;
      stallAtLimit_ = true;
      break;
    default:
      break;
    }
    // Refuses only HEAD; a GET on the same path goes on.
    if (rule.fault == HttpFault::HeadRefused && head) {
      Reply(405, {}, {}, head);
      return;
    }
    if (rule.fault == HttpFault::Answer416) {
      Reply(416, {}, {}, head);
      return;
    }
    if (rule.handler) {
      HttpReply reply = rule.handler(request);
      if (reply.RateLimit > 0)
        rateLimit_ = reply.RateLimit;
      QByteArray extra;
      for (const auto &[name, value] : reply.Headers)
        extra += name + ": " + value + "\r\n";
      if (reply.Ranges && reply.Status == 200) {
        extra += "Accept-Ranges: bytes\r\n";
        const qint64 size = reply.Body.size();
        qint64 first = 0, last = 0;
        if (!RangeSpan(request.Range, size, first, last)) {
          reply = {416, {}, {}, reply.LatencyMs};
          extra = "Content-Range: bytes */" + QByteArray::number(size) + "\r\n";
        } else if (request.Range.startsWith("bytes=")) {
          reply.Status = 206;
          extra += ContentRange(first, last, size);
          reply.Body = reply.Body.mid(first, last - first + 1);
        }
      }
      if (reply.LatencyMs > 0)
        QTimer::singleShot(reply.LatencyMs, this, [this, reply, extra, head, rule] {
          Reply(reply.Status, extra, reply.Body, head, rule, reply.Endless);
        });
      else
        Reply(reply.Status, extra, reply.Body, head, rule, reply.Endless);
      return;
    }
    const QString file = FileFor(path);
    if (file.isEmpty()) {
      Reply(404, "Content-Type: text/plain\r\n", "not found\n", head);
      return;
    }
    ServeFile(request, file, rule, head);
  }

  // An empty Root serves no files. Percent escapes are decoded first, then paths without a leading
  // slash or with a ".." segment are refused. Only regular files are served, so folders give 404.
  QString FileFor(const QByteArray &path) const {
    if (core_->options.Root.isEmpty())
      return {};
    const QString decoded = QUrl::fromPercentEncoding(path);
    if (!decoded.startsWith(QLatin1Char('/')) || decoded.split(QLatin1Char('/')).contains(".."))
      return {};
    const QString full = core_->options.Root + decoded;
    return QFileInfo(full).isFile() ? full : QString();
  }

  void ServeFile(const HttpLogEntry &request, const QString &name, const Rule &rule, bool head) {
    const int file = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
      Reply(404, {}, {}, head);
      return;
    }
    // Kept open in files_ because the file chunk reads it lazily; CloseFiles closes it when the
    // response ends or the connection closes.
    files_.push_back(file);
    const QFileInfo info(name);
    const qint64 size = info.size();
    QByteArray extra = "Content-Type: application/octet-stream\r\nLast-Modified: " +
                       info.lastModified().toUTC().toString(Qt::RFC2822Date).toLatin1() +
                       "\r\nAccept-Ranges: bytes\r\n";
    qint64 first = 0;
    qint64 last = size - 1;
    int status = 200;
    const QByteArray range = request.Range;
    // The ignore-range faults answer a range request with the whole file as 200.
    if (range.startsWith("bytes=") && rule.fault != HttpFault::IgnoreRange &&
        rule.fault != HttpFault::IgnoreRangeStallAfterBytes) {
      if (!RangeSpan(range, size, first, last)) {
        Reply(416, "Content-Range: bytes */" + QByteArray::number(size) + "\r\n", {}, head);
        return;
      }
      if (rule.fault == HttpFault::ShiftedRange)
        first = std::min(first + rule.bytes, last);
      status = 206;
      extra += ContentRange(first, last, size);
    }
    const qint64 length = last - first + 1;
    qint64 announced = length;
    // HEAD announces Bytes more than the length a GET would send.
    if (head && rule.fault == HttpFault::HeadSizeDiffers)
      announced += rule.bytes;
    const bool chunked = rule.fault == HttpFault::Chunked;
    QByteArray top =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonOf(status) + "\r\n" + extra;
    top += chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                   : "Content-Length: " + QByteArray::number(announced) + "\r\n";
    top += "\r\n";
    output_.push_back({top});
    if (!head && length > 0) {
      if (chunked)
        output_.push_back({QByteArray::number(length, 16) + "\r\n"});
      output_.push_back({{}, file, first, length, true});
      if (chunked)
        output_.push_back({"\r\n0\r\n\r\n"});
    } else if (!head && chunked) {
      // An empty chunked body is only the terminating zero chunk.
      output_.push_back({"0\r\n\r\n"});
    }
    StartSending();
  }

  void Reply(int status, const QByteArray &extra, const QByteArray &body, bool head,
             const Rule &rule = {}, bool endless = false) {
    QByteArray top =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonOf(status) + "\r\n" + extra;
    // The body repeats without end, so the response never drains; it stops only when the client
    // goes or a fault limit acts. For HEAD the head goes alone and the connection closes after it.
    if (endless && !body.isEmpty()) {
      // No length: the body runs until the connection closes.
      output_.push_back({top + "Connection: close\r\n\r\n"});
      if (!head)
        output_.push_back({body, -1, 0, 0, true, true});
      closeAfter_ = true;
      StartSending();
      return;
    }
    qint64 announced = body.size();
    if (head && rule.fault == HttpFault::HeadSizeDiffers)
      announced += rule.bytes;
    const bool chunked = rule.fault == HttpFault::Chunked;
    top += chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                   : "Content-Length: " + QByteArray::number(announced) + "\r\n";
    top += "\r\n";
    output_.push_back({top});
    if (!head && !body.isEmpty()) {
      if (chunked)
        output_.push_back({QByteArray::number(body.size(), 16) + "\r\n"});
      // Only bytes is set; offset stays 0 and left is unused for memory chunks.
      Chunk chunk{body};
      chunk.body = true;
      output_.push_back(chunk);
    }
    if (!head && chunked)
      output_.push_back({body.isEmpty() ? QByteArray("0\r\n\r\n") : "\r\n0\r\n\r\n"});
    StartSending();
  }

  void StartSending() {
    // Per-response counters: bodySent_ for the fault limit, started_ and sentSinceStart_ for the
    // rate limit.
    bodySent_ = 0;
    started_.start();
    sentSinceStart_ = 0;
    Pump();
  }

  // Sends as much as the socket, the rate limit and the fault allow.
  void Pump() {
    // In tunnel mode write readiness drains tunnel bytes instead.
    if (closed_ || tunnel_) {
      if (tunnel_)
        FlushTunnel();
      return;
    }
    // Write interest goes off first and back on only when a send would block, so a writable socket
    // does not spin the loop.
    link_->WantWrite(false);
    while (!output_.empty()) {
      Chunk &chunk = output_.front();
      qint64 budget = chunk.file >= 0 ? chunk.left : chunk.bytes.size() - chunk.offset;
      if (chunk.body && bodyLimit_ >= 0) {
        // With DropAfterBytes 1000, 800 sent and 4096 left, the budget is 200; at the next turn it
        // is 0 and the connection closes, or stalls for the stall faults.
        budget = std::min(budget, bodyLimit_ - bodySent_);
        if (budget <= 0) {
          if (!stallAtLimit_)
            Close();
          return; // stalled: nothing more is ever sent
        }
      }
      if (chunk.body && rateLimit_ > 0) {
        // Allows rate times elapsed seconds plus a 16 KiB burst, minus what is sent. At 100000
        // B/s, 500 ms and 70000 sent that is -3616, so the timer waits 36 ms.
        const qint64 allowed = rateLimit_ * started_.elapsed() / 1000 + 16 * 1024 - sentSinceStart_;
        if (allowed <= 0) {
          pace_.start(int(std::max<qint64>(1, -allowed * 1000 / rateLimit_)));
          return;
        }
        budget = std::min(budget, allowed);
      }
      // Partial sends are normal; the chunk advances by what was taken.
      const qint64 sent = chunk.file >= 0
                              ? link_->SendFile(chunk.file, chunk.offset, budget)
                              : link_->Send(chunk.bytes.constData() + chunk.offset, budget);
      if (sent < 0) {
        Close();
        return;
      }
      if (sent == 0) {
        // Would block: wait for Writable, which calls Pump again.
        link_->WantWrite(true);
        return;
      }
      if (chunk.body) {
        bodySent_ += sent;
        sentSinceStart_ += sent;
        core_->bodyBytes += sent;
      }
      if (chunk.endless) {
        // Wraps within the body and never removes the chunk: 10 bytes at offset 7 have a budget of
        // 3, so sending 3 brings it back to 0.
        chunk.offset = (chunk.offset + sent) % chunk.bytes.size();
      } else if (chunk.file >= 0) {
        chunk.offset += sent;
        chunk.left -= sent;
        if (chunk.left == 0)
          output_.erase(output_.begin());
      } else {
        chunk.bytes.remove(0, sent);
        if (chunk.bytes.isEmpty())
          output_.erase(output_.begin());
      }
    }
    // Reached only when the whole response has gone.
    CloseFiles();
    responding_ = false;
    if (closeAfter_) {
      Close();
      return;
    }
    NextRequest();
  }

  void OpenTunnel(const QByteArray &target) {
    // Splits at the last colon, so "host:443" gives host and port.
    const qsizetype colon = target.lastIndexOf(':');
    tunnel_ = new QTcpSocket(this);
    connect(tunnel_, &QTcpSocket::connected, this, [this] {
      // The 200 goes out only after upstream connects; bytes the client sent early follow.
      pending_ += "HTTP/1.1 200 Connection established\r\n\r\n";
      FlushTunnel();
      if (!input_.isEmpty())
        tunnel_->write(std::exchange(input_, {}));
    });
    connect(tunnel_, &QTcpSocket::readyRead, this, [this] {
      pending_ += tunnel_->readAll();
      FlushTunnel();
    });
    connect(tunnel_, &QTcpSocket::disconnected, this, [this] {
      upstreamGone_ = true;
      FlushTunnel();
    });
    connect(tunnel_, &QTcpSocket::errorOccurred, this, [this] {
      // Errors while connected are left to the disconnected signal; a failed connect ends the
      // tunnel with no 200 sent.
      if (tunnel_->state() != QAbstractSocket::ConnectedState) {
        upstreamGone_ = true;
        FlushTunnel();
      }
    });
    tunnel_->connectToHost(QString::fromLatin1(target.left(colon)),
                           target.mid(colon + 1).toUShort());
  }

  // Sends upstream bytes to the client with Pump's backpressure, and closes the client once
  // upstream is gone and nothing is left.
  void FlushTunnel() {
    if (closed_)
      return;
    while (!pending_.isEmpty()) {
      const qint64 sent = link_->Send(pending_.constData(), pending_.size());
      if (sent < 0) {
        Close();
        return;
      }
      if (sent == 0) {
        link_->WantWrite(true);
        return;
      }
      pending_.remove(0, sent);
    }
    link_->WantWrite(false);
    if (upstreamGone_)
      Close();
  }

  // Afterwards ConnectionOpen reports false for this client port.
  void Forget() {
    std::lock_guard lock(core_->mutex);
    core_->openPeers.remove(peerPort_);
  }

  void CloseFiles() {
    for (int file : files_)
      ::close(file);
    files_.clear();
  }

  // Runs once. It stops the pacing timer, drops queued output, closes files, silences the link and
  // detaches the tunnel. Deletion waits because Close is usually called from inside the link's own
  // callbacks.
  void Close() {
    if (closed_)
      return;
    closed_ = true;
    Forget();
    pace_.stop();
    output_.clear();
    CloseFiles();
    link_->Stop();
    if (tunnel_)
      tunnel_->disconnect(this);
    deleteLater(); // the socket closes with the connection, after this call has returned
  }

  HttpServerCore *core_;
  std::unique_ptr<Link> link_;
  QByteArray input_;
  std::vector<Chunk> output_;
  std::vector<int> files_;
  QTimer pace_;
  QElapsedTimer started_;
  qint64 sentSinceStart_ = 0;
  qint64 bodySent_ = 0;
  qint64 rateLimit_ = 0; // body bytes per second of the response being sent; 0: unlimited
  // Body bytes allowed before the fault acts; -1 means no limit.
  qint64 bodyLimit_ = -1;
  bool stallAtLimit_ = false;
  // A response is queued or waiting out its latency; NextRequest waits until it clears.
  bool responding_ = false;
  bool closeAfter_ = false;
  bool closed_ = false;
  QTcpSocket *tunnel_ = nullptr; // the CONNECT target, a child
  QByteArray pending_;           // tunnel bytes for the client
  bool upstreamGone_ = false;
  quint16 peerPort_ = 0;
};

} // namespace

void HttpServerCore::Accept(std::unique_ptr<Link> link) {
  {
    std::lock_guard lock(mutex);
    ++connections;
  }
  new Connection(this, std::move(link)); // deletes itself when closed; a child otherwise
}

// Serves plain HTTP unless a certificate is set. For TLS the PEM key is tried as EC, then RSA, and
// clients are not asked for certificates. Returns 0 when the files cannot be read or listening
// fails. Otherwise it returns the bound port, which the system picks when options.Port is 0.
quint16 HttpServerCore::Listen() {
  const QHostAddress address(options.Address);
  if (options.TlsCertificate.isEmpty()) {
    listener = std::make_unique<PlainListener>(this);
  } else {
    auto tls = std::make_unique<QSslServer>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QFile cert(options.TlsCertificate);
    QFile key(options.TlsKey);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
      return 0;
    config.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
    const QByteArray pem = key.readAll();
    QSslKey privateKey(pem, QSsl::Ec);
    if (privateKey.isNull())
      privateKey = QSslKey(pem, QSsl::Rsa);
    config.setPrivateKey(privateKey);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls->setSslConfiguration(config);
    connect(tls.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
      // Drains every pending connection on each signal.
      while (QTcpSocket *socket = listener->nextPendingConnection())
        Accept(std::make_unique<TlsLink>(socket));
    });
    listener = std::move(tls);
  }
  if (!listener->listen(address, options.Port))
    return 0;
  return listener->serverPort();
}

// The core moves to the server thread before it starts, and Listen runs there so its sockets and
// notifiers belong to that thread. The blocking call sets port_ before the constructor returns.
HttpTestServer::HttpTestServer(const Options &options)
    : thread_(std::make_unique<QThread>()), address_(options.Address),
      scheme_(options.TlsCertificate.isEmpty() ? "http" : "https") {
  core_ = new HttpServerCore;
  core_->options = options;
  core_->moveToThread(thread_.get());
  thread_->start();
  QMetaObject::invokeMethod(
      core_,
      [this] {
        // sendfile to a client that has gone raises SIGPIPE in this thread: keep it pending
        // instead of letting it end the test program (the send then fails with EPIPE).
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        port_ = core_->Listen();
      },
      Qt::BlockingQueuedConnection);
}

HttpTestServer::~HttpTestServer() {
  // Connections are children of the core only through their lifetimes; end them all on the
  // server's thread before it stops.
  QMetaObject::invokeMethod(
      core_,
      [this] {
        // A copy of the child list is taken before deleting. Each Connection's destructor closes
        // its files and removes its port, and a TlsLink aborts its socket.
        const QObjectList connections = core_->children();
        qDeleteAll(connections);
        core_->listener.reset();
        delete core_;
      },
      Qt::BlockingQueuedConnection);
  // The thread stops only after the core and all its connections are gone.
  thread_->quit();
  thread_->wait();
}

QString HttpTestServer::Url(const QString &path) const {
  return QStringLiteral("%1://%2:%3%4").arg(scheme_, address_).arg(port_).arg(path);
}

// A path ending in "/" also answers the paths below it, through RuleFor. It takes the mutex so it
// can be called while the server runs.
void HttpTestServer::Handle(const QByteArray &path, HttpHandler handler) {
  std::lock_guard lock(core_->mutex);
  core_->rules[path].handler = std::move(handler);
}

void HttpTestServer::Redirect(const QByteArray &path, int status, const QByteArray &location) {
  Handle(path, [status, location](const HttpLogEntry &) {
    // A handler giving the status, a Location header and a short body.
    return HttpReply{status, {{"Location", location}}, "moved\n"};
  });
}

// Bytes means what the fault uses it for: a byte limit, a shift or an extra announced size.
void HttpTestServer::SetFault(const QByteArray &path, HttpFault fault, qint64 bytes) {
  std::lock_guard lock(core_->mutex);
  core_->rules[path].fault = fault;
  core_->rules[path].bytes = bytes;
}

QList<HttpLogEntry> HttpTestServer::Log() const {
  std::lock_guard lock(core_->mutex);
  // Returns a copy taken under the lock.
  return core_->log;
}

void HttpTestServer::ClearLog() {
  std::lock_guard lock(core_->mutex);
  core_->log.clear();
}

int HttpTestServer::Connections() const {
  std::lock_guard lock(core_->mutex);
  return core_->connections;
}

// PeerPort is the client's own local port for that connection.
bool HttpTestServer::ConnectionOpen(quint16 peerPort) const {
  std::lock_guard lock(core_->mutex);
  return core_->openPeers.contains(peerPort);
}

qint64 HttpTestServer::BodyBytesSent() const {
  // Body bytes of all connections together, excluding heads and chunked framing.
  return core_->bodyBytes;
}

} // namespace ZydTest
