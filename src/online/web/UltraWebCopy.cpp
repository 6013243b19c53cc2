/*
 * Runs a list of copy items (HTTP and FTP downloads, FTP and HTTP uploads, local file copies) on a
 * worker thread, one item after another. Execute takes the global proxy settings, makes a fresh
 * RunControl shared with the thread and starts it; the thread builds an UltraWebCopyRun that walks
 * Items, dispatches each active item by its Protocol and records Success, NotNewer and
 * RemoteFileDate on it. Each network step is a Platform::Transfer driven to its end on the
 * worker's own event loop by RunTransfer. Cancel sets a flag the run polls and posts an abort of
 * the current transfer onto the worker's queue; StopThread cancels, terminates and waits.
 * Downloads and copies write through CopyTarget, which deletes a file that is not kept.
 */
#include "online/web/UltraWebCopy.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "Components/EasySystem/Core/Threads/ThreadEx.h"
#include "Components/Platform/SyncQueue.h"
#include "Components/Platform/Transfer.h"
#include "online/web/UltraWebPage.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <mutex>
#include <optional>

using Platform::Transfer;
using Platform::TransferError;
using Platform::TransferHeader;
using Platform::TransferKind;
using Platform::TransferRequest;
using Platform::TransferResult;

namespace {

// The texts of the copy (file name, progress, ... for the dialog captions; the others are
// error texts).
const QString kFileLabel = QStringLiteral("文件名：");
const QString kProgressLabel = QStringLiteral("进度：");
const QString kRateLabel = QStringLiteral("传输速率：");
const QString kTimeLabel = QStringLiteral("估计剩余时间：");
const QString kDownloading = QStringLiteral("正在下载");
const QString kUploading = QStringLiteral("正在上传");
const QString kCopying = QStringLiteral("正在拷贝");
const QString kCompleted = QStringLiteral("完成");
const QString kFromServer = QStringLiteral("来自");
const QString kToServer = QStringLiteral("到");
const QString kFileOf = QStringLiteral("从");
const QString kCancel = QStringLiteral("取消");
const QString kOpenFile = QStringLiteral("打开文件");
const QString kOpenFolder = QStringLiteral("打开文件夹");
const QString kCannotCreateFolder = QStringLiteral("不能创建目录！");
const QString kCannotConnectTo = QStringLiteral("不能连接到：");
const QString kCannotCreateFile = QStringLiteral("不能创建文件");
const QString kCannotOpenSource = QStringLiteral("不能打开源文件");
const QString kSourceEmpty = QStringLiteral("此源文件为空文件");
const QString kCannotCreateTarget = QStringLiteral("不能创建目的文件");
const QString kCannotConnectFtp = QStringLiteral("不能连接到ftp服务器");

// Bytes read and written per step of a local file copy (16 KiB).
constexpr qint64 kFileCopyBlock = 16384;

// The text after the last "/" or "\".
QString LastSegment(const QString &url) {
  const qsizetype slash = std::max(url.lastIndexOf(QLatin1Char('/')), url.lastIndexOf('\\'));
  return url.mid(slash + 1);
}

// These four errors are reported as "cannot connect" (code 6); any other failure is treated as a
// missing file or passed on with its own code.
bool IsConnectFailure(TransferError error) {
  return error == TransferError::Connect || error == TransferError::Resolve ||
         error == TransferError::TimedOut || error == TransferError::Login;
}

} // namespace

// Shared by the owner and the worker through shared_ptr. Cancelled is polled by the worker without
// a lock; WorkerQueue is written by the worker at start and read by Cancel, so both take Mutex;
// AbortTransfer is set and called on the worker only, through the posted abort.
struct TUltraWebCopy::RunControl {
  std::atomic<bool> Cancelled{false};
  std::mutex Mutex;
  std::shared_ptr<Platform::SyncQueue> WorkerQueue; // guarded by Mutex
  std::function<void()> AbortTransfer;              // used on the worker only
};

// Where a download or a copy writes: the item's memory stream or a file. A file that is
// not kept at the end is deleted.
class CopyTarget {
public:
  // The stream is emptied so a new download never appends to an earlier one.
  explicit CopyTarget(std::shared_ptr<QByteArray> stream) : stream_(std::move(stream)) {
    stream_->clear();
  }
  // The file is only named here; nothing is opened or created until Create.
  explicit CopyTarget(const QString &fileName) : file_(std::make_unique<QFile>(fileName)) {}
  // A target dropped on an early return or an exception loses its partial file.
  ~CopyTarget() { Finish(false); }
  CopyTarget(const CopyTarget &) = delete;
  CopyTarget &operator=(const CopyTarget &) = delete;

  // Creates the file (emptying one that exists); always true for a stream.
  bool Create() { return !file_ || file_->open(QIODevice::WriteOnly | QIODevice::Truncate); }
  // For a file, a short write counts as a failure, so a full disk ends the item.
  bool Write(const char *data, qint64 size) {
    if (stream_) {
      stream_->append(data, size);
      return true;
    }
    return file_->write(data, size) == size;
  }
  // Closes the file and deletes it unless Keep.
  void Finish(bool keep) {
    // Once closed the file is not open, so later calls return here: the destructor's Finish(false)
    // leaves a file that Finish(true) already kept.
    if (!file_ || !file_->isOpen())
      return;
    file_->close();
    if (!keep)
      file_->remove();
  }

private:
  std::shared_ptr<QByteArray> stream_;
  std::unique_ptr<QFile> file_;
};

// One run of a copy on its worker thread.
class UltraWebCopyRun {
public:
  // Holds references for the life of one OnExecute call; the copy and the control outlive it
  // because StopThread waits for the thread.
  UltraWebCopyRun(TUltraWebCopy &copy, TUltraWebCopy::RunControl &control, TUltraThread &thread)
      : copy_(copy), control_(control), thread_(thread) {}

  void Run();

private:
  bool Cancelled() const { return control_.Cancelled; }
  bool CopyItem(TUltraWebCopyItem &item);
  bool DownloadHttp(TUltraWebCopyItem &item);
  bool DownloadFtp(TUltraWebCopyItem &item);
  bool UploadFtp(TUltraWebCopyItem &item);
  bool UploadHttp(TUltraWebCopyItem &item);
  bool CopyFile(TUltraWebCopyItem &item);

  // Runs one request on this thread's event loop until it ends; Cancel aborts it. The
  // result of a request that was aborted (here or by its own reports) is an error.
  TransferResult RunTransfer(Transfer &transfer, TransferRequest request);
  // Sends request.UploadFile; Sent: the bytes handed over.
  TransferResult Upload(TransferRequest request, qint64 &sent);
  TransferRequest RequestFor(const QString &url) const;
  QString FtpUrl(const TUltraWebCopyItem &item, const QString &path) const;
  // The header of an FTP file (size and date); nullopt after the reports a failure needs.
  std::optional<TransferHeader> LookUpFtp(TUltraWebCopyItem &item, const QString &url,
                                          bool urlNotFoundOnFailure);

  // The newer-only rules; true when the copy goes on.
  bool DateAllows(TUltraWebCopyItem &item, const QDateTime &found);
  // The target file of a download or copy: TargetDir joined with the target name. None
  // after reporting ErrorCode with ErrorText when the name would leave the folder; an
  // empty TargetDir gives the name alone.
  std::optional<QString> TargetPath(const TUltraWebCopyItem &item, const QString &defaultName,
                                    int errorCode, const QString &errorText);
  // Creates the folders of a target; a target without a folder ends the whole run.
  static void CreateFolders(const QString &path);

  // A failed item's reason and an address that cannot be reached go to the trace.
  void Error(int code, const QString &info);
  void NotFound(const TUltraWebCopyItem &item);

  TUltraWebCopy &copy_;
  TUltraWebCopy::RunControl &control_;
  TUltraThread &thread_;
};

// The worker's queue is published first, so a later Cancel can post the abort there; before that,
// Cancel only sets the flag, which RunTransfer checks before starting.
void UltraWebCopyRun::Run() {
  {
    std::lock_guard lock(control_.Mutex);
    control_.WorkerQueue = Platform::SyncQueue::Current();
  }
  TUltraWebCopy *sender = &copy_;
  try {
    // The loop ends on thread termination as well as on Cancel (checked below).
    for (int i = 0; i < copy_.Items->Count() && !thread_.Terminated(); ++i) {
      TUltraWebCopyItem *item = copy_.Items->Item(i);
      if (!item || !item->Active)
        continue;
      // Results are reset per item so values from an earlier Execute never remain on an item this
      // run reaches.
      item->Success = false;
      item->NotNewer = false;
      item->RemoteFileDate = {};
      const bool copied = CopyItem(*item);
      // An item that finished while a cancel came in counts as failed.
      item->Success = copied && !Cancelled();
      if (Cancelled())
        break;
    }
    // Fires after the loop ends, whether through Cancel or not; an exception caught below skips
    // it.
    if (copy_.OnCopyDone)
      copy_.OnCopyDone(sender);
  } catch (const std::exception &e) {
    DebugTrace(QStringLiteral("TUltraWebCopy: the run ended: %1").arg(QString::fromUtf8(e.what())));
  }
  // Marks the run finished so StopThread does not cancel a run that is already over.
  copy_.copyCompleted_ = true;
}

// A protocol value not listed falls through to false.
bool UltraWebCopyRun::CopyItem(TUltraWebCopyItem &item) {
  switch (item.Protocol) {
  case wpHttp:
    return DownloadHttp(item);
  case wpFtp:
    return DownloadFtp(item);
  case wpFtpUpload:
    return UploadFtp(item);
  case wpHttpUpload:
    return UploadHttp(item);
  case wpFile:
    return CopyFile(item);
  }
  return false;
}

// The result starts as an error, so a cancel before Start, or a transfer that closes without
// OnDone, returns a failure. ended covers OnDone or OnClosed firing inside Start: exec would then
// wait with nothing left to quit it. AbortTransfer points at this local transfer and is cleared
// before return, so a posted abort that runs later finds it null.
TransferResult UltraWebCopyRun::RunTransfer(Transfer &transfer, TransferRequest request) {
  TransferResult result{TransferError::Other, QStringLiteral("Cancelled")};
  QEventLoop loop;
  bool ended = false;
  transfer.OnDone = [&](const TransferResult &done) {
    result = done;
    ended = true;
    loop.quit();
  };
  transfer.OnClosed = [&] {
    ended = true;
    loop.quit();
  };
  control_.AbortTransfer = [&transfer] { transfer.Abort(); };
  if (!Cancelled()) {
    transfer.Start(request);
    if (!ended)
      loop.exec();
  }
  control_.AbortTransfer = nullptr;
  return result;
}

// OnSent keeps the running total in Sent; callers compare it with the file size to tell a complete
// upload.
TransferResult UltraWebCopyRun::Upload(TransferRequest request, qint64 &sent) {
  request.Kind = TransferKind::Upload;
  Transfer transfer;
  transfer.OnSent = [&](qint64 soFar) { sent = soFar; };
  return RunTransfer(transfer, request);
}

// An empty Proxy uses the system proxy. Otherwise it splits at the last colon: "proxy.local:8080"
// gives host "proxy.local" and port 8080; with no colon the whole text is the host and the port is
// 80. Credentials are set only when both user and password are present.
TransferRequest UltraWebCopyRun::RequestFor(const QString &url) const {
  TransferRequest request;
  request.Url = url;
  request.FtpPassive = copy_.FTPPassive;
  if (copy_.Proxy.isEmpty()) {
    request.ProxyMode = Platform::TransferProxyMode::System;
    return request;
  }
  const qsizetype colon = copy_.Proxy.lastIndexOf(QLatin1Char(':'));
  request.ProxyMode = Platform::TransferProxyMode::Given;
  request.Proxy.Host = colon < 0 ? copy_.Proxy : copy_.Proxy.left(colon);
  request.Proxy.Port = colon < 0 ? 80 : copy_.Proxy.mid(colon + 1).toInt();
  if (!copy_.ProxyUserID.isEmpty() && !copy_.ProxyPassword.isEmpty()) {
    request.Proxy.User = copy_.ProxyUserID;
    request.Proxy.Password = copy_.ProxyPassword;
  }
  return request;
}

// Credentials go into the URL only when both are non-empty. A path "pub/a.zip" becomes
// "/pub/a.zip".
QString UltraWebCopyRun::FtpUrl(const TUltraWebCopyItem &item, const QString &path) const {
  QUrl url;
  url.setScheme(QStringLiteral("ftp"));
  url.setHost(item.FTPHost);
  url.setPort(item.FTPPort);
  if (!item.FTPUserID.isEmpty() && !item.FTPPassword.isEmpty()) {
    url.setUserName(item.FTPUserID);
    url.setPassword(item.FTPPassword);
  }
  // Relative to the login folder; a path that starts with "/" stays absolute.
  url.setPath(QLatin1Char('/') + path);
  // Fully encoded, so user names, passwords and paths with reserved characters go out
  // percent-encoded.
  return url.toString(QUrl::FullyEncoded);
}

void UltraWebCopyRun::Error(int code, const QString &info) {
  DebugTrace(QStringLiteral("TUltraWebCopy: error %1: %2").arg(code).arg(info));
}

void UltraWebCopyRun::NotFound(const TUltraWebCopyItem &item) {
  DebugTrace(QStringLiteral("TUltraWebCopy: not found: %1").arg(item.URL));
}

// With CopyNewerOnly the found date is recorded on the item, and the copy goes on only when that
// date is valid and the item has no FileDate or an earlier one. Equal dates, or a source with no
// date, set NotNewer and stop the item.
bool UltraWebCopyRun::DateAllows(TUltraWebCopyItem &item, const QDateTime &found) {
  if (!item.CopyNewerOnly)
    return true;
  item.RemoteFileDate = found;
  if (found.isValid() && (!item.FileDate.isValid() || found > item.FileDate))
    return true;
  item.NotNewer = true;
  return false;
}

// The target name falls back to the default name when TargetFilename is empty. The error text
// shows the path that was refused, built with QDir so it reads as the attempted location.
std::optional<QString> UltraWebCopyRun::TargetPath(const TUltraWebCopyItem &item,
                                                   const QString &defaultName, int errorCode,
                                                   const QString &errorText) {
  const QString name = item.TargetFilename.isEmpty() ? defaultName : item.TargetFilename;
  if (item.TargetDir.isEmpty())
    return name;
  if (auto path = SafeJoinPath(item.TargetDir, {name}))
    return path;
  Error(errorCode, errorText + QDir(item.TargetDir).filePath(name));
  return std::nullopt;
}

// mkpath's result is not checked; a folder that cannot be made shows up as Create failing.
void UltraWebCopyRun::CreateFolders(const QString &path) {
  if (!path.contains(QLatin1Char('/')))
    throw EUltraException(kCannotCreateFolder);
  QDir().mkpath(QFileInfo(path).path());
}

// Every decision waits for the header, and the target is made only once the answer passes status,
// date, page type and path, so a refused answer leaves no file and does not touch the stream.
bool UltraWebCopyRun::DownloadHttp(TUltraWebCopyItem &item) {
  const QString defaultName = LastSegment(item.URL);
  Transfer transfer;
  std::unique_ptr<CopyTarget> target;
  bool headerSeen = false;
  bool refused = false; // an answer or a target that ends the item
  bool endsRun = false; // the target has no folder: the whole run ends
  qint64 announced = -1;
  qint64 received = 0;
  // The header's steps run inside the transfer's report: they abort instead of throwing.
  transfer.OnHeaderEnd = [&](const TransferHeader &header) {
    headerSeen = true;
    const auto refuse = [&] {
      refused = true;
      transfer.Abort();
    };
    // Any status of 300 or above refuses the item and is traced with the status as its code.
    if (header.Status >= 300) {
      refuse();
      Error(header.Status,
            QStringLiteral("Returned http error code ") + QString::number(header.Status));
      return;
    }
    if (!DateAllows(item, header.LastModified))
      return refuse();
    // A page-only item takes only answers whose content type IsWebPageType accepts.
    if (item.PageOnly && !IsWebPageType(header.ContentType))
      return refuse();
    if (item.TargetStream) {
      target = std::make_unique<CopyTarget>(item.TargetStream);
    } else {
      const auto path = TargetPath(item, defaultName, 3, kCannotCreateFile);
      if (!path)
        return refuse();
      // Throwing is deferred: the flag is turned into an exception after RunTransfer returns,
      // ending the whole run.
      if (!path->contains(QLatin1Char('/'))) {
        endsRun = true;
        return refuse();
      }
      CreateFolders(*path);
      target = std::make_unique<CopyTarget>(*path);
      if (!target->Create()) {
        target.reset();
        Error(3, kCannotCreateFile + *path);
        return refuse();
      }
    }
    // Kept for the completeness check; a negative value means the length is not checked.
    announced = header.ContentLength;
  };
  transfer.OnData = [&](const char *data, qint64 size) {
    // Data with no target (the header refused it) also aborts, as do a cancel and a failed write.
    if (Cancelled() || !target || !target->Write(data, size)) {
      refused = true;
      transfer.Abort();
      return;
    }
    received += size;
  };
  TransferRequest request = RequestFor(item.URL);
  // A page-only download is capped at kMaxWebPageBytes.
  if (item.PageOnly)
    request.MaxBodyBytes = kMaxWebPageBytes;
  const TransferResult result = RunTransfer(transfer, request);
  if (endsRun)
    throw EUltraException(kCannotCreateFolder);
  // No header at all, without a cancel, means the address gave no answer; the item is traced as
  // not found.
  if (!headerSeen && !Cancelled()) {
    NotFound(item);
    return false;
  }
  // With a known length the bytes must match: announced 1000 and received 900 fails, and
  // Finish(false) deletes the file.
  const bool ok =
      !refused && result.Ok() && !Cancelled() && target && (announced < 0 || received == announced);
  if (target)
    target->Finish(ok);
  if (!ok && item.PageOnly && item.TargetStream)
    *item.TargetStream = {}; // a page that failed leaves nothing held
  return ok;
}

// A Size request fetches the remote header. Success gives the header. A cancel gives nullopt with
// no trace; a connect failure is traced and gives nullopt; any other failure is traced as not
// found and gives nullopt when urlNotFoundOnFailure, else gives an empty header.
std::optional<TransferHeader>
UltraWebCopyRun::LookUpFtp(TUltraWebCopyItem &item, const QString &url, bool urlNotFoundOnFailure) {
  Transfer transfer;
  TransferRequest request = RequestFor(url);
  request.Kind = TransferKind::Size;
  const TransferResult result = RunTransfer(transfer, request);
  if (result.Ok())
    return transfer.Header();
  if (Cancelled())
    return std::nullopt;
  if (IsConnectFailure(result.Error))
    Error(6, kCannotConnectFtp + item.FTPHost);
  else if (urlNotFoundOnFailure)
    NotFound(item);
  else
    return TransferHeader{}; // no remote file yet: no date
  return std::nullopt;
}

// The size lookup runs first, so a missing file or a failed date check never creates a target; its
// ContentLength later checks that the whole file arrived.
bool UltraWebCopyRun::DownloadFtp(TUltraWebCopyItem &item) {
  const QString url = FtpUrl(item, item.URL);
  const QString name = LastSegment(item.URL);
  const auto found = LookUpFtp(item, url, true);
  if (!found || !DateAllows(item, found->LastModified))
    return false;
  const auto path = TargetPath(item, name, 3, kCannotCreateTarget);
  if (!path)
    return false;
  CopyTarget target(*path);
  if (!target.Create()) {
    Error(3, kCannotCreateTarget + *path);
    return false;
  }
  const qint64 size = found->ContentLength;
  qint64 received = 0;
  bool failed = false;
  Transfer transfer;
  transfer.OnData = [&](const char *data, qint64 bytes) {
    if (Cancelled() || !target.Write(data, bytes)) {
      failed = true;
      transfer.Abort();
      return;
    }
    received += bytes;
  };
  const TransferResult result = RunTransfer(transfer, RequestFor(url));
  // Not found is traced only when nothing arrived and the failure was not a local write error or a
  // cancel.
  if (!result.Ok() && !failed && !Cancelled() && received == 0)
    NotFound(item);
  const bool ok = result.Ok() && !failed && !Cancelled() && (size < 0 || received == size);
  target.Finish(ok);
  return ok;
}

// The remote path is TargetDir and the name joined with "/"; the local size is read before sending
// because success means Sent equals it.
bool UltraWebCopyRun::UploadFtp(TUltraWebCopyItem &item) {
  const QString name = item.TargetFilename.isEmpty() ? LastSegment(item.URL) : item.TargetFilename;
  QString remote = name;
  if (!item.TargetDir.isEmpty())
    remote = item.TargetDir + QLatin1Char('/') + name;
  const QString url = FtpUrl(item, remote);
  if (item.CopyNewerOnly) {
    const auto found = LookUpFtp(item, url, false);
    if (!found || !DateAllows(item, found->LastModified))
      return false;
  }
  QFile local(item.URL);
  if (!local.open(QIODevice::ReadOnly)) {
    Error(1, kCannotCreateTarget + item.URL);
    return false;
  }
  const qint64 size = local.size();
  local.close();
  TransferRequest request = RequestFor(url);
  request.UploadFile = item.URL;
  // The transfer is asked to create remote folders only when a TargetDir is given.
  request.FtpCreateFolders = !item.TargetDir.isEmpty();
  qint64 sent = 0;
  const TransferResult result = Upload(request, sent);
  if (!result.Ok() && !Cancelled()) {
    if (IsConnectFailure(result.Error))
      Error(6, kCannotConnectFtp + item.FTPHost);
    else if (sent == 0)
      NotFound(item);
  }
  return result.Ok() && !Cancelled() && sent == size;
}

// Here TargetDir and TargetFilename name the local file to send and URL is where it goes; a name
// that SafeJoinPath refuses, or a path that is not a file, returns false with no trace.
bool UltraWebCopyRun::UploadHttp(TUltraWebCopyItem &item) {
  const QString name = item.TargetFilename.isEmpty() ? LastSegment(item.URL) : item.TargetFilename;
  QString local = name;
  if (!item.TargetDir.isEmpty()) {
    const auto joined = SafeJoinPath(item.TargetDir, {name});
    if (!joined)
      return false;
    local = *joined;
  }
  if (!QFileInfo(local).isFile())
    return false;
  const qint64 size = QFileInfo(local).size();
  TransferRequest request = RequestFor(item.URL);
  request.UploadFile = local;
  // Any HTTPCommand other than hcPut is sent as POST.
  request.UploadMethod = item.HTTPCommand == hcPut ? "PUT" : "POST";
  qint64 sent = 0;
  const TransferResult result = Upload(request, sent);
  if (!result.Ok() && !Cancelled()) {
    if (IsConnectFailure(result.Error))
      Error(6, kCannotConnectTo + QUrl(item.URL).host());
    else
      Error(int(result.Error), result.Text);
  }
  return result.Ok() && !Cancelled() && sent == size;
}

// A non-empty FTPHost on a file item asks for a share connection; OnConnectError is told and the
// item fails.
bool UltraWebCopyRun::CopyFile(TUltraWebCopyItem &item) {
  if (!item.FTPHost.isEmpty()) {
    // There are no network shares to connect here.
    if (copy_.OnConnectError)
      copy_.OnConnectError(&copy_);
    return false;
  }
  const QString sourceName = item.URL;
  const auto path = TargetPath(item, LastSegment(sourceName), 3, kCannotCreateTarget);
  if (!path)
    return false;
  // Paths are compared after cleanPath, because opening the target with Truncate would empty the
  // source before it is read.
  if (QDir::cleanPath(sourceName) == QDir::cleanPath(*path)) {
    Error(0, QStringLiteral("Cannot copy identical files ") + sourceName);
    return false;
  }
  QFile source(sourceName);
  if (!source.open(QIODevice::ReadOnly)) {
    Error(1, kCannotOpenSource + sourceName);
    return false;
  }
  // The newer-only check uses the source file's own modification time.
  if (!DateAllows(item, QFileInfo(source).lastModified()))
    return false;
  const qint64 size = source.size();
  if (size < 0) {
    Error(2, kSourceEmpty + sourceName);
    return false;
  }
  // May throw for a path without "/", ending the whole run rather than this item.
  CreateFolders(*path);
  CopyTarget target(*path);
  if (!target.Create()) {
    Error(3, kCannotCreateTarget + *path);
    return false;
  }
  QByteArray block(kFileCopyBlock, Qt::Uninitialized);
  // A cancel leaves the loop and returns false; the target's destructor then deletes the partial
  // file.
  while (!Cancelled()) {
    const qint64 got = source.read(block.data(), block.size());
    if (got < 0) {
      Error(4, QStringLiteral("Error reading source file ") + sourceName);
      return false;
    }
    // A read of zero bytes is the end of the source: the file is kept.
    if (got == 0) {
      target.Finish(true);
      return true;
    }
    if (!target.Write(block.constData(), got)) {
      Error(5, QStringLiteral("Error writing to destination file ") + *path);
      return false;
    }
  }
  return false;
}

// ---- the items -----------------------------------------------------------------------

TUltraWebCopyItem::TUltraWebCopyItem(TUltraLinkObject *owner) : TUltraItemObject(owner) {}

TUltraWebCopyItems::TUltraWebCopyItems(TUltraLinkObject *owner) : TUltraItemObject(owner) {}

// The pointer is taken before the item is handed to Add, so the caller gets the new item.
TUltraWebCopyItem *TUltraWebCopyItems::AddItem() {
  auto item = std::make_unique<TUltraWebCopyItem>(this);
  TUltraWebCopyItem *added = item.get();
  Add(item);
  return added;
}

// An item of another type gives nullptr here, which Run skips.
TUltraWebCopyItem *TUltraWebCopyItems::Item(int index) const {
  return dynamic_cast<TUltraWebCopyItem *>(Items(index));
}

// ---- the copy --------------------------------------------------------------------------

TUltraWebCopy::TUltraWebCopy()
    : Items(std::make_unique<TUltraWebCopyItems>()), DlgCancel(kCancel), DlgCaption(kDownloading),
      DlgCompleted(kCompleted), DlgFileLabel(kFileLabel), DlgFileOfLabel(kFileOf),
      DlgFromServerLabel(kFromServer), DlgToServerLabel(kToServer),
      DlgProgressLabel(kProgressLabel), DlgRateLabel(kRateLabel), DlgTimeLabel(kTimeLabel),
      DlgCopying(kCopying), DlgDwnload(kDownloading), DlgUpload(kUploading), DlgOpenFile(kOpenFile),
      DlgOpenFolder(kOpenFolder) {}

// The worker holds this object, so the thread is stopped before the object goes.
TUltraWebCopy::~TUltraWebCopy() {
  StopThread();
}

// Any earlier run is stopped first. The proxy is read again on each call as "address:port", and a
// new RunControl means a cancel of the last run does not carry over.
void TUltraWebCopy::Execute() {
  StopThread();
  const TUltraWebProxy *proxy = GlobalWebProxy();
  if (proxy && proxy->ProxyUsed) {
    Proxy = proxy->ProxyAddress + QLatin1Char(':') + QString::number(proxy->ProxyPort);
    ProxyUserID = proxy->ProxyUserName;
    ProxyPassword = proxy->ProxyPassword;
  } else {
    Proxy.clear();
    ProxyUserID.clear();
    ProxyPassword.clear();
  }
  control_ = std::make_shared<RunControl>();
  copyCompleted_ = false;
  thread_ = std::make_unique<TUltraThread>();
  // The worker keeps its own reference to this run's control, independent of control_.
  thread_->OnExecute = [this, control = control_](TUltraThread *thread) {
    UltraWebCopyRun(*this, *control, *thread).Run();
  };
  // Also marks the run finished when the thread ends, which covers a run that never reached its
  // own final assignment.
  thread_->OnTerminate = [this](TThreadEx *) { copyCompleted_ = true; };
  thread_->Resume();
}

// The flag is set before the lock, so a run that has not published its queue yet still sees the
// cancel when its next transfer would start. The abort is posted to the worker's queue because the
// transfer lives on that thread.
void TUltraWebCopy::Cancel() {
  const std::shared_ptr<RunControl> control = control_;
  if (!control)
    return;
  control->Cancelled = true;
  std::lock_guard lock(control->Mutex);
  if (control->WorkerQueue)
    control->WorkerQueue->Post([control] {
      if (control->AbortTransfer)
        control->AbortTransfer();
    });
}

// Only an unfinished run is cancelled; WaitFor blocks until the worker returns, after which the
// thread object can be freed.
void TUltraWebCopy::StopThread() {
  if (!thread_)
    return;
  if (!copyCompleted_)
    Cancel();
  thread_->Terminate();
  thread_->WaitFor();
  thread_.reset();
}
