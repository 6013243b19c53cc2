// Transfers over libcurl's multi interface, driven by the owning thread's Qt event loop:
// curl's sockets are watched by QSocketNotifiers and its time-outs run on one single-shot
// QTimer (the socket and timer callbacks of curl_multi_socket_action).
//
// Re-entrancy: libcurl forbids multi calls inside its own callbacks, and our reports run
// inside them (header end, data). While the engine is inside curl (depth_ > 0), starting or
// dropping a request only marks it; Settle() applies the marks once curl has returned. A
// dropped request's curl callbacks answer 0, so curl ends it before it delivers more.
//
// Faults: nothing may unwind through curl's C code. Every callback curl makes catches what
// our code below it throws (CatchAtEdge), fails its request (a job's ending_) and tells the
// fault handler.

#include "Components/Platform/Transfer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <curl/curl.h>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Platform {

namespace {

// Large blocks keep the per-block cost (one report, one socket wake-up) low at full speed.
constexpr long kReceiveBuffer = 256 * 1024;
constexpr char kSchemes[] = "http,https,ftp";

bool IsAllowedScheme(const QString &scheme) {
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
         scheme == QLatin1String("ftp");
}

qint64 ParseNumber(QByteArrayView text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok && value >= 0 ? value : -1;
}

// "bytes a-b/total", "bytes */total" or "bytes a-b/*".
void ParseContentRange(QByteArrayView value, TransferHeader &header) {
  value = value.trimmed();
  if (value.startsWith("bytes"))
    value = value.sliced(5).trimmed();
  const qsizetype slash = value.indexOf('/');
  if (slash < 0)
    return;
  header.RangeTotal = ParseNumber(value.sliced(slash + 1));
  const QByteArrayView span = value.first(slash);
  const qsizetype dash = span.indexOf('-');
  if (dash > 0) {
    header.RangeFirst = ParseNumber(span.first(dash));
    header.RangeLast = ParseNumber(span.sliced(dash + 1));
  }
}

// "text/html; charset=x" -> "text/html".
QString MediaTypeOf(QByteArrayView contentType) {
  const qsizetype semicolon = contentType.indexOf(';');
  const QByteArrayView type = semicolon < 0 ? contentType : contentType.first(semicolon);
  return QString::fromLatin1(type.trimmed()).toLower();
}

QString CharsetOf(QByteArrayView contentType) {
  for (QByteArrayView part : QByteArray(contentType.toByteArray()).split(';')) {
    part = part.trimmed();
    if (part.size() > 8 &&
        QByteArrayView(part.first(8)).compare("charset=", Qt::CaseInsensitive) == 0) {
      QByteArray value = part.sliced(8).trimmed().toByteArray();
      if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
      return QString::fromLatin1(value);
    }
  }
  return {};
}

TransferError ErrorOf(CURLcode code) {
  switch (code) {
  case CURLE_OK:
    return TransferError::None;
  case CURLE_URL_MALFORMAT:
    return TransferError::BadUrl;
  case CURLE_UNSUPPORTED_PROTOCOL:
    return TransferError::UnsupportedScheme;
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
    return TransferError::Resolve;
  case CURLE_COULDNT_CONNECT:
    return TransferError::Connect;
  case CURLE_OPERATION_TIMEDOUT:
    return TransferError::TimedOut;
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CIPHER:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_ISSUER_ERROR:
    return TransferError::Tls;
  case CURLE_LOGIN_DENIED:
  case CURLE_REMOTE_ACCESS_DENIED:
    return TransferError::Login;
  case CURLE_REMOTE_FILE_NOT_FOUND:
  case CURLE_FTP_COULDNT_RETR_FILE:
    return TransferError::NotFound;
  case CURLE_TOO_MANY_REDIRECTS:
    return TransferError::Redirects;
  case CURLE_PARTIAL_FILE:
  case CURLE_RECV_ERROR:
  case CURLE_SEND_ERROR:
  case CURLE_GOT_NOTHING:
    return TransferError::Dropped;
  case CURLE_WEIRD_SERVER_REPLY:
  case CURLE_FTP_WEIRD_PASV_REPLY:
  case CURLE_FTP_WEIRD_227_FORMAT:
  case CURLE_HTTP2:
  case CURLE_BAD_CONTENT_ENCODING:
    return TransferError::Protocol;
  default:
    return TransferError::Other;
  }
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::atomic<TransferFaultHandler> faultHandler{nullptr};

void TellFault(const QString &text) {
  if (const TransferFaultHandler handler = faultHandler.load())
    handler(text);
  else
    qWarning("%s", qUtf8Printable(text));
}

// What the exception being handled says; only inside a catch block.
QString CurrentFault() {
  try {
    throw;
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("an exception of an unknown type");
  }
}

// Runs Step, whose code may throw, at a point where curl's C code called in: what it throws
// stops here, and OnFault (handed the exception's text) gives the answer instead.
template <typename Step, typename Fault>
auto CatchAtEdge(Step step, Fault onFault) noexcept -> decltype(step()) {
  try {
    return step();
  } catch (...) {
    return onFault(CurrentFault());
  }
}

// The request's URL without its login, for fault texts.
QString UrlForPeople(const QString &url) {
  return QUrl(url, QUrl::TolerantMode).toString(QUrl::RemoveUserInfo);
}

} // namespace

void SetTransferFaultHandler(TransferFaultHandler handler) {
  faultHandler.store(handler);
}

// One request: its curl handle, the options it was made with and what its response said.
class TransferJob {
public:
  TransferJob(TransferEngine *engine, Transfer *owner, const TransferRequest &request)
      : engine_(engine), owner_(owner), request_(request) {}
  ~TransferJob() {
    if (easy_)
      curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }
  TransferJob(const TransferJob &) = delete;
  TransferJob &operator=(const TransferJob &) = delete;

  bool Configure();
  TransferResult ResultOf(CURLcode code) const;
  // Reports the end to the owner (the job has left the multi handle); a report that throws
  // is told as a fault, and a header or document end that throws makes the end a Fault.
  void ReportEnd(TransferResult result);

  TransferEngine *engine_;
  Transfer *owner_; // null once the owner let go: no report reaches it any more
  TransferRequest request_;
  CURL *easy_ = nullptr;
  bool added_ = false; // in the multi handle
  qint64 lastByteMs_ = 0;

private:
  static size_t OnHeaderLine(char *text, size_t size, size_t count, void *job);
  static size_t OnBody(char *data, size_t size, size_t count, void *job);
  static size_t OnUploadRead(char *buffer, size_t size, size_t count, void *job);
  static int OnUploadSeek(void *job, curl_off_t offset, int origin);
  size_t ReadHeaderLine(QByteArrayView text);
  size_t ReadBody(const char *data, size_t length);
  size_t ReadUpload(char *buffer, size_t length);
  bool ConfigureUpload();
  void Touch();
  TransferHeader CurrentHeader() const;
  // Reports the header end inside a curl callback; false when the owner let go or the
  // announced body passes the bound.
  bool ReportHeader();
  // Counts Length more body bytes; false (and the request fails) past the bound.
  bool Admit(qint64 length);
  // The request ends with Result, whatever curl says; the first ending holds.
  void Fail(const TransferResult &result);
  // Tells the fault handler that a report threw while Doing, and answers the request's end.
  TransferResult Faulted(const char *doing, const QString &fault) const;
  TransferResult TooLarge() const;

  curl_slist *headers_ = nullptr;
  bool ftp_ = false;
  bool headerReported_ = false;
  std::unique_ptr<QFile> upload_; // the file an upload sends
  qint64 sent_ = 0;
  qint64 received_ = 0;                  // body bytes of the final response
  TransferHeader response_;              // the response being read
  std::optional<TransferResult> ending_; // set by our side: a fault or the body's bound
  char errorText_[CURL_ERROR_SIZE] = {};
};

class TransferEngine : public QObject, public std::enable_shared_from_this<TransferEngine> {
public:
  static std::shared_ptr<TransferEngine> ForCurrentThread();
  ~TransferEngine() override;

  // Null when no curl handle could be made.
  TransferJob *Start(Transfer *owner, const TransferRequest &request);
  // The owner lets go of a request: it ends without any further report.
  void Drop(TransferJob *job);
  qint64 Now() const { return clock_.elapsed(); }

private:
  TransferEngine();
  static int OnSocket(CURL *easy, curl_socket_t socket, int what, void *engine, void *);
  static int OnTimer(CURLM *multi, long timeoutMs, void *engine);
  void Watch(curl_socket_t socket, int what);
  void Action(curl_socket_t socket, int events);
  void Settle();
  void Join(TransferJob *job);
  // Takes a job out of the multi handle and the job list (null when it is not listed).
  std::unique_ptr<TransferJob> Take(TransferJob *job);
  void CheckStalls();
  void ArmStallTimer(qint64 dueInMs);

  struct SocketWatch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
  };

  CURLM *multi_ = nullptr;
  QTimer timeout_; // curl's own time-outs
  QTimer stall_;   // the earliest stall limit of the running requests
  QElapsedTimer clock_;
  int depth_ = 0;             // > 0 while inside a curl call
  bool dropsPending_ = false; // a job was dropped inside a curl call
  std::vector<std::unique_ptr<TransferJob>> jobs_;
  std::vector<TransferJob *> joinPending_; // started inside a curl call
  std::unordered_map<curl_socket_t, SocketWatch> sockets_;
};

// ---- the engine -------------------------------------------------------------------------

namespace {
thread_local std::weak_ptr<TransferEngine> threadEngine;
}

std::shared_ptr<TransferEngine> TransferEngine::ForCurrentThread() {
  auto engine = threadEngine.lock();
  if (!engine) {
    engine.reset(new TransferEngine);
    threadEngine = engine;
  }
  return engine;
}

TransferEngine::TransferEngine() {
  GlobalInit();
  // A thread not started by QThread gets its event dispatcher with its first event loop;
  // the socket notifiers need it now.
  if (!QThread::currentThread()->eventDispatcher())
    QEventLoop makesDispatcher;
  clock_.start();
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &TransferEngine::OnSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &TransferEngine::OnTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  timeout_.setSingleShot(true);
  stall_.setSingleShot(true);
  connect(&timeout_, &QTimer::timeout, this, [this] { Action(CURL_SOCKET_TIMEOUT, 0); });
  connect(&stall_, &QTimer::timeout, this, [this] { CheckStalls(); });
}

TransferEngine::~TransferEngine() {
  for (auto &job : jobs_)
    if (job->added_)
      curl_multi_remove_handle(multi_, job->easy_);
  jobs_.clear();
  curl_multi_cleanup(multi_);
  sockets_.clear();
}

// A fault here belongs to no one request: curl ends the multi call it is in (-1).
int TransferEngine::OnSocket(CURL *, curl_socket_t socket, int what, void *engine, void *) {
  return CatchAtEdge(
      [&] {
        static_cast<TransferEngine *>(engine)->Watch(socket, what);
        return 0;
      },
      [](const QString &fault) {
        TellFault(QStringLiteral("Transfers: watching a socket failed: %1").arg(fault));
        return -1;
      });
}

void TransferEngine::Watch(curl_socket_t socket, int what) {
  if (what == CURL_POLL_REMOVE) {
    // May delete the notifier whose signal is being delivered: Qt allows that.
    sockets_.erase(socket);
    return;
  }
  SocketWatch &watch = sockets_[socket];
  const auto update = [&](std::unique_ptr<QSocketNotifier> &notifier, QSocketNotifier::Type type,
                          bool wanted, int event) {
    if (!notifier && wanted) {
      notifier = std::make_unique<QSocketNotifier>(socket, type);
      connect(notifier.get(), &QSocketNotifier::activated, this,
              [this, socket, event] { Action(socket, event); });
    }
    if (notifier && notifier->isEnabled() != wanted)
      notifier->setEnabled(wanted);
  };
  update(watch.read, QSocketNotifier::Read, what & CURL_POLL_IN, CURL_CSELECT_IN);
  update(watch.write, QSocketNotifier::Write, what & CURL_POLL_OUT, CURL_CSELECT_OUT);
}

int TransferEngine::OnTimer(CURLM *, long timeoutMs, void *engine) {
  return CatchAtEdge(
      [&] {
        auto &timer = static_cast<TransferEngine *>(engine)->timeout_;
        if (timeoutMs < 0)
          timer.stop();
        else
          timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
      },
      [](const QString &fault) {
        TellFault(QStringLiteral("Transfers: setting the timer failed: %1").arg(fault));
        return -1;
      });
}

void TransferEngine::Action(curl_socket_t socket, int events) {
  const auto keep = shared_from_this(); // a report may let go of the last transfer
  int running = 0;
  ++depth_;
  curl_multi_socket_action(multi_, socket, events, &running);
  --depth_;
  Settle();
}

TransferJob *TransferEngine::Start(Transfer *owner, const TransferRequest &request) {
  jobs_.push_back(std::make_unique<TransferJob>(this, owner, request));
  TransferJob *job = jobs_.back().get();
  job->lastByteMs_ = Now();
  if (!job->Configure()) {
    jobs_.pop_back();
    return nullptr;
  }
  if (depth_ > 0)
    joinPending_.push_back(job);
  else
    Join(job);
  return job;
}

void TransferEngine::Join(TransferJob *job) {
  job->lastByteMs_ = Now();
  if (curl_multi_add_handle(multi_, job->easy_) == CURLM_OK)
    job->added_ = true;
  if (!stall_.isActive() || stall_.remainingTime() > job->request_.StallTimeoutMs)
    ArmStallTimer(job->request_.StallTimeoutMs);
}

void TransferEngine::Drop(TransferJob *job) {
  job->owner_ = nullptr;
  if (depth_ > 0) {
    dropsPending_ = true;
    return;
  }
  Take(job);
}

std::unique_ptr<TransferJob> TransferEngine::Take(TransferJob *job) {
  const auto found = std::find_if(jobs_.begin(), jobs_.end(),
                                  [job](const auto &listed) { return listed.get() == job; });
  if (found == jobs_.end())
    return nullptr;
  std::unique_ptr<TransferJob> taken = std::move(*found);
  jobs_.erase(found);
  std::erase(joinPending_, job);
  if (taken->added_) {
    ++depth_; // removing may call back into Watch and OnTimer, never into a report
    curl_multi_remove_handle(multi_, taken->easy_);
    --depth_;
    taken->added_ = false;
  }
  return taken;
}

void TransferEngine::Settle() {
  if (depth_ > 0)
    return;
  if (dropsPending_) {
    dropsPending_ = false;
    std::vector<TransferJob *> dropped;
    for (const auto &job : jobs_)
      if (!job->owner_)
        dropped.push_back(job.get());
    for (TransferJob *job : dropped)
      Take(job);
  }
  int queued = 0;
  while (CURLMsg *message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE)
      continue;
    TransferJob *job = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &job);
    const CURLcode code = message->data.result;
    // The message dies with the handle's removal: read it first.
    if (auto taken = Take(job))
      taken->ReportEnd(taken->ResultOf(code));
  }
  const std::vector<TransferJob *> joining = std::exchange(joinPending_, {});
  for (TransferJob *job : joining)
    Join(job);
}

void TransferEngine::ArmStallTimer(qint64 dueInMs) {
  stall_.start(int(std::clamp<qint64>(dueInMs, 0, 24LL * 3600 * 1000)));
}

void TransferEngine::CheckStalls() {
  const auto keep = shared_from_this();
  for (;;) {
    const qint64 now = Now();
    TransferJob *stalled = nullptr;
    qint64 nextDue = -1;
    for (const auto &job : jobs_) {
      if (!job->added_ || !job->owner_)
        continue;
      const qint64 due = job->lastByteMs_ + job->request_.StallTimeoutMs - now;
      if (due <= 0) {
        stalled = job.get();
        break;
      }
      if (nextDue < 0 || due < nextDue)
        nextDue = due;
    }
    if (!stalled) {
      if (nextDue >= 0)
        ArmStallTimer(nextDue);
      return;
    }
    if (auto taken = Take(stalled))
      taken->ReportEnd(
          {TransferError::Stalled,
           QStringLiteral("No data received for %1 ms").arg(taken->request_.StallTimeoutMs)});
  }
}

// ---- one request ------------------------------------------------------------------------

bool TransferJob::Configure() {
  easy_ = curl_easy_init();
  if (!easy_)
    return false;
  const TransferRequest &r = request_;
  const QUrl url(r.Url, QUrl::TolerantMode);
  ftp_ = url.scheme().compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0;
  const auto set = [this](CURLoption option, auto value) {
    curl_easy_setopt(easy_, option, value);
  };

  set(CURLOPT_URL, url.toEncoded().constData()); // curl copies every string option
  const char *schemes = r.HttpsOnly ? "https" : kSchemes;
  set(CURLOPT_PROTOCOLS_STR, schemes);
  set(CURLOPT_REDIR_PROTOCOLS_STR, schemes);
  set(CURLOPT_PRIVATE, this);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, errorText_);
  set(CURLOPT_HEADERFUNCTION, &TransferJob::OnHeaderLine);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &TransferJob::OnBody);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_BUFFERSIZE, kReceiveBuffer);
  set(CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1, r.ConnectTimeoutMs)));
  set(CURLOPT_FOLLOWLOCATION, r.FollowRedirects ? 1L : 0L);
  set(CURLOPT_MAXREDIRS, long(std::max(0, r.MaxRedirects)));
  set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  headers_ = curl_slist_append(headers_, "Cache-Control: no-cache");
  headers_ = curl_slist_append(headers_, "Pragma: no-cache");
  set(CURLOPT_HTTPHEADER, headers_);
  if (r.Kind == TransferKind::Size)
    set(CURLOPT_NOBODY, 1L);
  if (r.Kind == TransferKind::Upload && !ConfigureUpload())
    return false;
  if (ftp_)
    set(CURLOPT_FILETIME, 1L);
  if (r.RangeStart > 0) {
    if (ftp_) {
      set(CURLOPT_RESUME_FROM_LARGE, curl_off_t(r.RangeStart));
    } else {
      QByteArray range = QByteArray::number(r.RangeStart) + '-';
      if (r.RangeEnd >= r.RangeStart)
        range += QByteArray::number(r.RangeEnd);
      set(CURLOPT_RANGE, range.constData());
    }
  }
  if (!r.Referer.isEmpty())
    set(CURLOPT_REFERER, r.Referer.constData());
  if (!r.Cookies.isEmpty()) {
    // Netscape form bound to the one host, without subdomains, so that curl's cookie engine
    // sends it there only, also after redirects.
    const QByteArray host = url.host().toLower().toUtf8();
    for (const QString &pair : r.Cookies.split(QLatin1Char(';'))) {
      const qsizetype equals = pair.indexOf(QLatin1Char('='));
      if (equals <= 0)
        continue;
      const QByteArray name = pair.left(equals).trimmed().toUtf8();
      const QByteArray value = pair.mid(equals + 1).trimmed().toUtf8();
      const auto unsafe = [](const QByteArray &text) {
        return std::any_of(text.begin(), text.end(),
                           [](char c) { return uchar(c) < 0x20 || c == 0x7f; });
      };
      if (name.isEmpty() || unsafe(name) || unsafe(value))
        continue; // a tab or line end would forge another field or cookie
      const QByteArray line = host + "\tFALSE\t/\tFALSE\t0\t" + name + '\t' + value;
      set(CURLOPT_COOKIELIST, line.constData());
    }
  }
  bool tunnelled = false;
  if (r.ProxyMode == TransferProxyMode::Given && !r.Proxy.Host.isEmpty()) {
    set(CURLOPT_PROXY, r.Proxy.Host.toUtf8().constData());
    set(CURLOPT_PROXYPORT, long(r.Proxy.Port));
    set(CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
    if (!r.Proxy.User.isEmpty()) {
      set(CURLOPT_PROXYUSERNAME, r.Proxy.User.toUtf8().constData());
      set(CURLOPT_PROXYPASSWORD, r.Proxy.Password.toUtf8().constData());
    }
    // FTP goes through the proxy's tunnel, and then passive: the server cannot reach back.
    tunnelled = ftp_;
    if (tunnelled)
      set(CURLOPT_HTTPPROXYTUNNEL, 1L);
  } else if (r.ProxyMode != TransferProxyMode::System) {
    set(CURLOPT_PROXY, ""); // environment proxies never apply
  }
  if (ftp_ && !tunnelled && !r.FtpPassive) {
    set(CURLOPT_FTPPORT, "-"); // active: the server connects to us after PORT
    set(CURLOPT_FTP_USE_EPRT, 0L);
  }
  if (!r.CaFile.isEmpty())
    set(CURLOPT_CAINFO, r.CaFile.toUtf8().constData());
  return true;
}

bool TransferJob::ConfigureUpload() {
  upload_ = std::make_unique<QFile>(request_.UploadFile);
  if (!upload_->open(QIODevice::ReadOnly))
    return false;
  const auto size = curl_off_t(upload_->size());
  curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &TransferJob::OnUploadRead);
  curl_easy_setopt(easy_, CURLOPT_READDATA, this);
  // A redirect that keeps the method sends the body again from its start.
  curl_easy_setopt(easy_, CURLOPT_SEEKFUNCTION, &TransferJob::OnUploadSeek);
  curl_easy_setopt(easy_, CURLOPT_SEEKDATA, this);
  if (!ftp_ && request_.UploadMethod.compare("POST", Qt::CaseInsensitive) == 0) {
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, size);
  } else {
    curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L); // HTTP PUT, FTP STOR
    curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE, size);
  }
  if (ftp_ && request_.FtpCreateFolders)
    curl_easy_setopt(easy_, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
  // The body goes at once instead of after waiting for a "100 Continue" the server may
  // never send.
  headers_ = curl_slist_append(headers_, "Expect:");
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  return true;
}

size_t TransferJob::OnUploadRead(char *buffer, size_t size, size_t count, void *self) {
  auto *job = static_cast<TransferJob *>(self);
  return CatchAtEdge([&] { return job->ReadUpload(buffer, size * count); },
                     [job](const QString &fault) {
                       job->Fail(job->Faulted("sending the body", fault));
                       return size_t(CURL_READFUNC_ABORT);
                     });
}

size_t TransferJob::ReadUpload(char *buffer, size_t length) {
  Transfer *owner = owner_;
  if (!owner)
    return CURL_READFUNC_ABORT;
  const qint64 got = upload_->read(buffer, qint64(length));
  if (got < 0)
    return CURL_READFUNC_ABORT;
  Touch();
  sent_ += got;
  if (got > 0 && owner->OnSent)
    owner->OnSent(sent_);
  return owner_ ? size_t(got) : CURL_READFUNC_ABORT;
}

int TransferJob::OnUploadSeek(void *self, curl_off_t offset, int origin) {
  auto *job = static_cast<TransferJob *>(self);
  if (origin != SEEK_SET || !job->upload_->seek(qint64(offset)))
    return CURL_SEEKFUNC_CANTSEEK;
  job->sent_ = qint64(offset);
  return CURL_SEEKFUNC_OK;
}

void TransferJob::Touch() {
  lastByteMs_ = engine_->Now();
}

size_t TransferJob::OnHeaderLine(char *text, size_t size, size_t count, void *self) {
  auto *job = static_cast<TransferJob *>(self);
  return CatchAtEdge(
      [&] { return job->ReadHeaderLine(QByteArrayView(text, qsizetype(size * count))); },
      [job](const QString &fault) {
        job->Fail(job->Faulted("receiving the header", fault));
        return size_t(0);
      });
}

size_t TransferJob::ReadHeaderLine(QByteArrayView text) {
  const auto length = size_t(text.size());
  if (!owner_)
    return 0;
  Touch();
  if (headerReported_) // HTTP trailers
    return length;
  QByteArrayView line = text;
  while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
    line.chop(1);
  if (ftp_) {
    // Replies, and for a size request the size as curl words it: "Content-Length: n".
    if (line.startsWith("Content-Length:"))
      response_.ContentLength = ParseNumber(line.sliced(15));
    return length;
  }
  if (ReadHttpHeadLine(line, response_) != HttpHeadLine::End)
    return length;
  const int status = response_.Status;
  const bool interim = status >= 100 && status < 200;
  const bool followed =
      request_.FollowRedirects && status >= 300 && status < 400 && !response_.Location.isEmpty();
  if (interim || followed)
    return length;
  return ReportHeader() ? length : 0;
}

HttpHeadLine ReadHttpHeadLine(QByteArrayView line, TransferHeader &response) {
  if (line.startsWith("HTTP/")) {
    response = {};
    const QByteArrayView rest = line.sliced(line.indexOf(' ') + 1);
    response.Status = int(ParseNumber(rest.first(std::min<qsizetype>(3, rest.size()))));
    return HttpHeadLine::Status;
  }
  if (line.isEmpty())
    return HttpHeadLine::End;
  const qsizetype colon = line.indexOf(':');
  if (colon <= 0)
    return HttpHeadLine::Field;
  const QByteArrayView name = line.first(colon).trimmed();
  const QByteArrayView value = line.sliced(colon + 1).trimmed();
  const auto is = [&name](const char *wanted) {
    return name.compare(QByteArrayView(wanted), Qt::CaseInsensitive) == 0;
  };
  if (is("Content-Length"))
    response.ContentLength = ParseNumber(value);
  else if (is("Content-Range"))
    ParseContentRange(value, response);
  else if (is("Location"))
    response.Location = QString::fromUtf8(value);
  else if (is("Content-Type")) {
    response.ContentType = MediaTypeOf(value);
    response.Charset = CharsetOf(value);
  } else if (is("Last-Modified")) {
    const time_t when = curl_getdate(value.toByteArray().constData(), nullptr);
    if (when >= 0)
      response.LastModified = QDateTime::fromSecsSinceEpoch(when, Qt::UTC);
  }
  return HttpHeadLine::Field;
}

size_t TransferJob::OnBody(char *data, size_t size, size_t count, void *self) {
  auto *job = static_cast<TransferJob *>(self);
  return CatchAtEdge([&] { return job->ReadBody(data, size * count); },
                     [job](const QString &fault) {
                       job->Fail(job->Faulted("receiving the body", fault));
                       return size_t(0);
                     });
}

size_t TransferJob::ReadBody(const char *data, size_t length) {
  Transfer *owner = owner_;
  if (!owner)
    return 0;
  Touch();
  if (ftp_ && request_.Kind == TransferKind::Size)
    return length; // curl repeats the size and file time here as text
  if (!headerReported_ && !ReportHeader())
    return 0;
  if (!Admit(qint64(length)))
    return 0;
  if (length > 0 && owner->OnData)
    owner->OnData(data, qint64(length));
  return owner_ ? length : 0;
}

bool TransferJob::Admit(qint64 length) {
  received_ += length;
  if (request_.MaxBodyBytes < 0 || received_ <= request_.MaxBodyBytes)
    return true;
  Fail(TooLarge());
  return false;
}

void TransferJob::Fail(const TransferResult &result) {
  if (!ending_)
    ending_ = result;
}

TransferResult TransferJob::TooLarge() const {
  return {TransferError::TooLarge,
          QStringLiteral("The answer is larger than %1 bytes").arg(request_.MaxBodyBytes)};
}

TransferResult TransferJob::Faulted(const char *doing, const QString &fault) const {
  const QString text =
      QStringLiteral("A report threw while %1: %2").arg(QLatin1String(doing), fault);
  TellFault(QStringLiteral("Transfer of %1: %2").arg(UrlForPeople(request_.Url), text));
  return {TransferError::Fault, text};
}

TransferHeader TransferJob::CurrentHeader() const {
  TransferHeader header = response_;
  if (ftp_) {
    long reply = 0;
    curl_off_t length = -1;
    curl_off_t fileTime = -1;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &reply);
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_getinfo(easy_, CURLINFO_FILETIME_T, &fileTime);
    header.Status = int(reply);
    if (length >= 0)
      header.ContentLength = qint64(length);
    if (fileTime >= 0)
      header.LastModified = QDateTime::fromSecsSinceEpoch(qint64(fileTime), Qt::UTC);
  }
  char *effective = nullptr;
  curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
  if (effective)
    header.EffectiveUrl = QString::fromUtf8(effective);
  return header;
}

bool TransferJob::ReportHeader() {
  headerReported_ = true;
  Transfer *owner = owner_;
  owner->header_ = CurrentHeader();
  if (owner->OnHeaderEnd)
    owner->OnHeaderEnd(owner->header_);
  if (!owner_)
    return false; // Abort, Start or the owner's end let go of this job
  const qint64 announced = owner->header_.ContentLength;
  if (request_.Kind != TransferKind::Size && request_.MaxBodyBytes >= 0 &&
      announced > request_.MaxBodyBytes) {
    Fail(TooLarge());
    return false;
  }
  return true;
}

TransferResult TransferJob::ResultOf(CURLcode code) const {
  if (ending_)
    return *ending_;
  if (code == CURLE_OK)
    return {};
  QString text = QString::fromUtf8(errorText_[0] ? errorText_ : curl_easy_strerror(code));
  // Curl's texts name hosts and files, not logins; make sure no password slips through.
  const QUrl url(request_.Url, QUrl::TolerantMode);
  for (const QString &secret :
       {url.password(), url.userName(), request_.Proxy.Password, request_.Proxy.User})
    if (!secret.isEmpty())
      text.replace(secret, QStringLiteral("***"));
  return {ErrorOf(code), text};
}

void TransferJob::ReportEnd(TransferResult result) {
  Transfer *owner = owner_;
  if (!owner)
    return;
  owner->job_ = nullptr;
  const quint64 generation = owner->generation_;
  const QPointer<Transfer> alive(owner);
  const auto stillRunning = [&] { return alive && owner->generation_ == generation; };
  // These reports run from the engine's own events: what they throw stops here too.
  const auto report = [&](const char *doing, const auto &call) {
    CatchAtEdge(call, [&](const QString &fault) { result = Faulted(doing, fault); });
  };
  if (result.Ok() && !headerReported_) {
    headerReported_ = true;
    owner->header_ = CurrentHeader();
    if (owner->OnHeaderEnd)
      report("ending the header", [&] { owner->OnHeaderEnd(owner->header_); });
    if (!stillRunning())
      return;
  }
  if (result.Ok() && owner->OnDocumentEnd) {
    report("ending the document", [&] { owner->OnDocumentEnd(); });
    if (!stillRunning())
      return;
  }
  owner->busy_ = false;
  if (owner->OnDone)
    report("reporting the end", [&] { owner->OnDone(result); });
}

// ---- the transfer -----------------------------------------------------------------------

Transfer::Transfer(QObject *parent) : QObject(parent) {}

Transfer::~Transfer() {
  DropJob();
}

void Transfer::DropJob() {
  if (job_)
    engine_->Drop(std::exchange(job_, nullptr));
}

void Transfer::Start(const TransferRequest &request) {
  Q_ASSERT(thread() == QThread::currentThread());
  DropJob();
  const quint64 generation = ++generation_;
  busy_ = true;
  header_ = {};
  const QUrl url(request.Url, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  TransferResult failure;
  if (!IsAllowedScheme(scheme) || (request.HttpsOnly && scheme != QLatin1String("https")))
    failure = {TransferError::UnsupportedScheme,
               QStringLiteral("Unsupported scheme \"%1\"").arg(scheme)};
  else if (!url.isValid() || url.host().isEmpty())
    failure = {TransferError::BadUrl, QStringLiteral("Not a valid URL")};
  if (failure.Ok()) {
    if (!engine_)
      engine_ = TransferEngine::ForCurrentThread();
    job_ = engine_->Start(this, request);
    if (job_)
      return;
    failure = {TransferError::Other, QStringLiteral("The transfer could not be set up")};
  }
  QMetaObject::invokeMethod(
      this,
      [this, generation, failure] {
        if (generation != generation_)
          return;
        busy_ = false;
        if (OnDone)
          OnDone(failure);
      },
      Qt::QueuedConnection);
}

void Transfer::Abort() {
  DropJob();
  ++generation_;
  busy_ = false;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (OnClosed)
          OnClosed();
      },
      Qt::QueuedConnection);
}

} // namespace Platform
