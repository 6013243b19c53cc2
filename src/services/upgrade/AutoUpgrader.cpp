/*
 * Runs one update check as a chain of requests led by mode_: the information file, then its
 * signature, then each listed file in order of fileIndex_, once InfoArrived has verified both and
 * the owner agrees. Each file is staged and hashed before the next one starts. Header and data
 * reports are handled at once through Limit, Refuse and Block, while the end report is posted to
 * Done. Every new request, refusal and Stop bumps generation_, so a posted report of an earlier
 * request is dropped. Failures end in Stop, which closes the open file, deletes what was staged
 * and raises one event.
 */
#include "services/upgrade/AutoUpgrader.h"

#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "Components/EasySystem/Core/System/UltraShell.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/Platform/Transfer.h"

#include <QFile>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Information files and signatures are small; anything larger is not one.
constexpr qint64 kMaxInfoSize = 1 << 20;

// Done treats these errors on the information file or its signature as an unreachable host; any
// other failure there raises OnConnLost.
bool IsUnreachable(Platform::TransferError error) {
  using Platform::TransferError;
  return error == TransferError::Resolve || error == TransferError::Connect ||
         error == TransferError::TimedOut;
}

} // namespace

TauAutoUpgrader::TauAutoUpgrader(QObject *owner) : QObject(owner) {}

// The transfer, whose handlers capture this object, is destroyed before the staged file's
// descriptor is closed.
TauAutoUpgrader::~TauAutoUpgrader() {
  transfer_.reset();
  CloseFile();
}

bool TauAutoUpgrader::IsBusy() const {
  return mode_ != Mode::Idle;
}

// Setting staged_ to false means a failure before StartFiles deletes nothing, and clearing info_
// drops the last file list.
bool TauAutoUpgrader::CheckForUpdate() {
  if (IsBusy())
    return false;
  aborted_ = false;
  staged_ = false;
  info_ = {};
  mode_ = Mode::Info;
  redirects_ = 0;
  Fetch(InfoFileURL);
  return true;
}

void TauAutoUpgrader::Fetch(const QString &url) {
  received_.clear();
  bytesRead_ = 0;
  fileSize_ = -1;
  writeFailed_ = false;
  fetching_ = url;
  if (!transfer_) {
    transfer_ = std::make_unique<Platform::Transfer>();
    transfer_->OnHeaderEnd = [this](const Platform::TransferHeader &header) {
      fileSize_ = header.ContentLength;
      // Only a successful response is refused by its announced length; a redirect's body is still
      // counted against Limit in Block.
      if (header.Status == 200 && fileSize_ > Limit())
        Refuse();
    };
    transfer_->OnData = [this](const char *data, qint64 size) { Block(data, size); };
    transfer_->OnDone = [this](const Platform::TransferResult &result) {
      // Leave the transfer layer first: the handlers may show modal windows.
      const quint64 generation = generation_;
      const int status = transfer_->Header().Status;
      const QString location = transfer_->Header().Location;
      QMetaObject::invokeMethod(
          this,
          [this, generation, result, status, location] {
            if (generation == generation_)
              Done(result, status, location);
          },
          Qt::QueuedConnection);
    };
  }
  Platform::TransferRequest request;
  request.Url = url;
  request.HttpsOnly = true;
  request.FollowRedirects = mode_ == Mode::Files;
  request.CaFile = CaFile;
  if (const TUltraWebProxy *proxy = GlobalWebProxy(); proxy && proxy->ProxyUsed) {
    request.ProxyMode = Platform::TransferProxyMode::Given;
    request.Proxy = {proxy->ProxyAddress, proxy->ProxyPort, proxy->ProxyUserName,
                     proxy->ProxyPassword};
  }
  ++generation_;
  transfer_->Start(request);
}

qint64 TauAutoUpgrader::Limit() const {
  // QList::value gives a default entry of size 0 when fileIndex_ is out of range. With an entry
  // size of 5000, 4000 bytes read and a block of 1500, the sum 5500 exceeds 5000 and Block
  // refuses.
  return mode_ == Mode::Files ? info_.Files.value(fileIndex_).Size : kMaxInfoSize;
}

// Runs once per request. The new generation drops the aborted transfer's own end report, so only
// the posted Failed reaches the owner, and it does not reach the owner at all once Stop has made
// the upgrader idle.
void TauAutoUpgrader::Refuse() {
  if (writeFailed_)
    return;
  writeFailed_ = true;
  transfer_->Abort();
  const quint64 generation = ++generation_;
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (generation == generation_ && mode_ != Mode::Idle)
          Failed();
      },
      Qt::QueuedConnection);
}

void TauAutoUpgrader::Block(const char *data, qint64 size) {
  if (writeFailed_)
    return;
  if (bytesRead_ + size > Limit()) {
    Refuse();
    return;
  }
  bytesRead_ += size;
  if (mode_ != Mode::Files) {
    received_.append(data, size);
    return;
  }
  // A non-200 body in Files mode counts toward the limit but is never written into the staged
  // file.
  if (transfer_->Header().Status != 200)
    return;
  // Loops over partial writes and retries on EINTR; a zero or failed write refuses the request.
  for (qint64 done = 0; done < size;) {
    const ssize_t n = ::write(fd_, data + done, size_t(size - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      Refuse();
      return;
    }
    done += n;
  }
  if (OnProgress)
    OnProgress(info_.Files.value(fileIndex_).Url, fileSize_, bytesRead_);
}

void TauAutoUpgrader::Failed() {
  if (mode_ != Mode::Files) {
    Stop(OnNoInfoFile);
    return;
  }
  // A file that cannot be fetched aborts the upgrade.
  Abort();
}

bool TauAutoUpgrader::FollowOnHost(const QString &location) {
  const QUrl configured(InfoFileURL);
  const QUrl next = QUrl(fetching_).resolved(QUrl(location));
  if (location.isEmpty() || ++redirects_ > 10 || next.scheme() != configured.scheme() ||
      next.host().compare(configured.host(), Qt::CaseInsensitive) != 0 ||
      next.port(443) != configured.port(443))
    return false;
  Fetch(next.toString());
  return true;
}

void TauAutoUpgrader::Done(const Platform::TransferResult &result, int status,
                           const QString &location) {
  if (mode_ == Mode::Idle)
    return;
  if (!result.Ok()) {
    if (mode_ == Mode::Files) {
      if (result.Error == Platform::TransferError::Dropped)
        Stop(OnConnLost);
      else
        Failed();
      return;
    }
    if (IsUnreachable(result.Error)) {
      const QString url = InfoFileURL;
      Stop([this, url] {
        if (OnHostUnreachable)
          OnHostUnreachable(url, QUrl(url).host());
      });
    } else {
      Stop(OnConnLost);
    }
    return;
  }
  if (mode_ == Mode::Files) {
    if (status != 200 || writeFailed_) {
      Failed();
      return;
    }
    FileArrived();
    return;
  }
  // A redirect that FollowOnHost refuses falls through to the status check and counts as no
  // information file.
  if (status >= 300 && status < 400 && FollowOnHost(location))
    return;
  if (status != 200 || writeFailed_) {
    Stop(OnNoInfoFile);
    return;
  }
  if (mode_ == Mode::Info) {
    infoData_ = received_;
    mode_ = Mode::Signature;
    redirects_ = 0;
    // The signature is always fetched beside the configured address, not beside wherever a
    // redirect led.
    Fetch(InfoFileURL + QStringLiteral(".sig"));
    return;
  }
  signature_ = received_;
  InfoArrived();
}

void TauAutoUpgrader::InfoArrived() {
  // The mode is Idle before the owner's handlers run, so IsBusy is false inside them; an invalid
  // info raises OnNoInfoFile just as a missing one does.
  mode_ = Mode::Idle;
  info_ = Upgrade::ParseVerifiedInfo(infoData_, signature_, PublicKey);
  if (!info_.Valid) {
    if (OnNoInfoFile)
      OnNoInfoFile();
    return;
  }
  QStringList urls;
  for (const auto &file : info_.Files)
    urls << file.Url;
  // Only a strictly newer version with at least one file goes on.
  if (urls.isEmpty() || Upgrade::CompareVersions(info_.Version, VersionNumber) <= 0) {
    if (OnNoUpdateAvailable)
      OnNoUpdateAvailable();
    return;
  }
  bool canUpgrade = true;
  if (OnBeginUpgrade)
    OnBeginUpgrade(info_.Message, info_.Method, urls, canUpgrade);
  if (!canUpgrade) {
    if (OnLaterUpgrade)
      OnLaterUpgrade();
    return;
  }
  if (info_.Method == umRedirectToURL) {
    TUltraSysUtils::OpenUrl(urls.first());
    return;
  }
  StartFiles();
}

void TauAutoUpgrader::StartFiles() {
  mode_ = Mode::Files;
  staged_ = true;
  if (!Upgrade::WriteNewFile(StagingFolder + QLatin1String(Upgrade::kStagedInfoName), infoData_) ||
      !Upgrade::WriteNewFile(StagingFolder + QLatin1String(Upgrade::kStagedSignatureName), signature_)) {
    Abort();
    return;
  }
  fileIndex_ = 0;
  FetchFile();
}

void TauAutoUpgrader::FetchFile() {
  const Upgrade::TUpgradeFile &file = info_.Files.at(fileIndex_);
  const QByteArray path =
      QFile::encodeName(StagingFolder + file.Name + QLatin1String(Upgrade::kStagedSuffix));
  ::unlink(path.constData());
  fd_ = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    Abort();
    return;
  }
  Fetch(file.Url);
}

void TauAutoUpgrader::FileArrived() {
  CloseFile();
  const Upgrade::TUpgradeFile &file = info_.Files.at(fileIndex_);
  const QString staged = StagingFolder + file.Name + QLatin1String(Upgrade::kStagedSuffix);
  // An unreadable file hashes to empty and so fails too; each match moves on to the next entry.
  if (Upgrade::FileSha256Hex(staged) != file.Sha256) {
    Abort();
    return;
  }
  if (++fileIndex_ < info_.Files.size()) {
    FetchFile();
    return;
  }
  Finish();
}

void TauAutoUpgrader::Finish() {
  mode_ = Mode::Idle;
  // OnEndUpgrade runs first and may call Abort, which deletes the staged files and sets aborted_,
  // so nothing else happens.
  if (OnEndUpgrade)
    OnEndUpgrade();
  if (aborted_)
    return;
  if (RestartNeeded) {
    HandOver();
    return;
  }
  DeleteStaged();
}

void TauAutoUpgrader::HandOver() {
  staged_ = false; // the helper checks and installs them
  // The arguments are the program file, then "+" followed by the restart parameters and the method
  // number, then this process's id; with the default parameters and method 0, the second argument
  // is "+/afterupgrade0".
  RunProgram(RestartProgram,
             {ProgramFile, u'+' + restartParams_ + QString::number(info_.Method),
              QString::number(::getpid())});
  if (OnDoOwnCloseAppMethod)
    OnDoOwnCloseAppMethod();
}

void TauAutoUpgrader::Stop(const std::function<void()> &event) {
  // The generation is bumped first so a posted report of the stopped request is dropped; the
  // owner's event runs last, after all cleanup.
  ++generation_;
  if (transfer_)
    transfer_->Abort();
  received_ = {}; // what a failed fetch had read
  mode_ = Mode::Idle;
  CloseFile();
  DeleteStaged();
  if (event)
    event();
}

void TauAutoUpgrader::Abort() {
  aborted_ = true;
  Stop(OnAborted);
}

void TauAutoUpgrader::CloseFile() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

void TauAutoUpgrader::DeleteStaged() {
  if (!staged_)
    return;
  staged_ = false;
  for (const auto &file : info_.Files)
    QFile::remove(StagingFolder + file.Name + QLatin1String(Upgrade::kStagedSuffix));
  QFile::remove(StagingFolder + QLatin1String(Upgrade::kStagedInfoName));
  QFile::remove(StagingFolder + QLatin1String(Upgrade::kStagedSignatureName));
}
