// The scanner's life: construction, fetching in its three modes, starting, stopping and the
// messages. The rules and the walk are in UltraWebScanWalk.cpp.

#include "online/web/UltraWebScanData.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/Platform/Transfer.h"
#include "online/web/UltraWebCopy.h"
#include "online/web/UltraWebPage.h"
#include "online/web/WebContentGetter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace {

const QString kCannotGetHtml = QStringLiteral("Cannot get html content of url!");

quintptr NextScannerId() {
  static std::atomic<quintptr> last{0};
  return ++last;
}

// WParam of the internal messages: feArrived, or the TWebPageFailure of a failed fetch.
constexpr quintptr feArrived = 0;
constexpr quintptr Failed(TWebPageFailure Failure) { return quintptr(Failure); }

} // namespace

TUltraWebScanData::TUltraWebScanData(TUltraLinkObject *owner)
    : TUltraItemObject(owner),
      NotifyScanDataMsgValue(Platform::RegisterWindowMessage("UltraWebScanDataScanData")),
      NotifyScanErrorMsgValue(Platform::RegisterWindowMessage("UltraWebScanDataScanError")),
      NotifyScanCompleteMsgValue(Platform::RegisterWindowMessage("UltraWebScanDataScanComplete")),
      NotifyStartScanItemMsgValue(
          Platform::RegisterWindowMessage("UltraWebScanData_StartScanItem")),
      NotifyEndScanItemMsgValue(Platform::RegisterWindowMessage("UltraWebScanData_EndScanItem")),
      ScanDocEndMsgValue(Platform::RegisterWindowMessage("UltraWebScanData_DocEnd")),
      WebCopyDoneMsgValue(Platform::RegisterWindowMessage("UltraWebScanData_WebCopyDone")),
      items_(std::make_unique<TUltraWebScanItem>()), scannerId_(NextScannerId()) {}

TUltraWebScanData::~TUltraWebScanData() {
  if (visitHtmlOutTimer_)
    visitHtmlOutTimer_->stop();
  // The form goes first, with the messages queued for it: waiting for the copy below runs
  // this thread's queue, which must not scan anything any more.
  DestroyCallbackWindow(scanForm_);
  webCopy_.reset(); // cancels an unfinished copy and waits for it
  RemoveTempFile();
  httpCli_.reset();
  delete webGetter_.data();
}

void TUltraWebScanData::SetURL(const QString &Value) {
  url_ = Value;
  if (!Value.isEmpty())
    HtmlResult.clear();
}

void TUltraWebScanData::SetVerifyId(const QDateTime &Value) {
  verifyId_ = Value;
  items_->VerifyId = Value;
}

Platform::Transfer *TUltraWebScanData::HttpCli() {
  if (!httpCli_)
    httpCli_ = std::make_unique<Platform::Transfer>();
  return httpCli_.get();
}

TfmWebContentGetter *TUltraWebScanData::WebGetter() {
  if (!webGetter_)
    webGetter_ = CreateWebContentGetter();
  return webGetter_.data();
}

TUltraWebCopy *TUltraWebScanData::WebCopy() {
  if (!webCopy_)
    webCopy_ = std::make_unique<TUltraWebCopy>();
  return webCopy_.get();
}

Platform::MessageTarget *TUltraWebScanData::ScanForm() {
  if (!scanForm_)
    scanForm_ = CreateCallbackWindow(QStringLiteral("TUltraWebScanData"),
                                     [this](Platform::Message &m) { OnScanFormMessage(m); });
  return scanForm_.get();
}

QTimer *TUltraWebScanData::VisitHtmlOutTimer() {
  if (!visitHtmlOutTimer_) {
    visitHtmlOutTimer_ = std::make_unique<QTimer>();
    visitHtmlOutTimer_->setSingleShot(true);
    visitHtmlOutTimer_->setInterval(kWebPageTimeoutMs);
    QObject::connect(visitHtmlOutTimer_.get(), &QTimer::timeout,
                     [this] { FailFetch({TWebPageFailure::TimedOut}); });
  }
  return visitHtmlOutTimer_.get();
}

void TUltraWebScanData::Start() {
  ++scanNumber_;
  scanning_ = true;
  reported_ = false;
  fetchFault_ = {};
  if (items_->Count() == 0) {
    ReportError(QStringLiteral("scan items not found!"));
  } else if (!url_.isEmpty()) {
    Fetch();
  } else if (!HtmlResult.isEmpty()) {
    DoScan();
    if (!scanning_)
      ReportComplete();
  } else {
    ReportError(QStringLiteral("url is invalid!"));
  }
}

void TUltraWebScanData::Stop() {
  if (visitHtmlOutTimer_)
    visitHtmlOutTimer_->stop();
  const bool wasScanning = std::exchange(scanning_, false);
  if (GetMethod == ugmWebCopy)
    return; // the copy goes on; its page is scanned when it arrives
  ++fetchGeneration_;
  if (GetMethod == ugmHttp && httpCli_ && httpCli_->Busy())
    httpCli_->Abort();
  body_ = {};
  if (GetMethod == ugmWebBrowser && webGetter_)
    webGetter_->StopBrowser();
  if (wasScanning)
    ReportError(QStringLiteral("Scan Stoped!"));
}

void TUltraWebScanData::Fetch() {
  HtmlResult.clear();
  VisitHtmlOutTimer()->start();
  const quint64 generation = ++fetchGeneration_;
  const Platform::TargetId form = ScanForm()->Id();
  switch (GetMethod) {
  case ugmHttp: {
    body_ = {};
    Platform::Transfer *client = HttpCli();
    const quint32 docEnd = ScanDocEndMsgValue;
    // An answer that is no page fails at once; a page that passes the bound fails as a
    // transfer (kMaxWebPageBytes).
    client->OnHeaderEnd = [client, form, docEnd, generation](const Platform::TransferHeader &h) {
      if (IsWebPageType(h.ContentType))
        return;
      client->Abort();
      Platform::PostMessage(form, docEnd, Failed(TWebPageFailure::NotAPage), qintptr(generation));
    };
    client->OnData = [this](const char *data, qint64 size) { body_.append(data, size); };
    // The page is scanned from the queue, after the transfer's report has returned.
    client->OnDocumentEnd = [form, docEnd, generation] {
      Platform::PostMessage(form, docEnd, feArrived, qintptr(generation));
    };
    client->OnDone = [form, docEnd, generation](const Platform::TransferResult &result) {
      if (!result.Ok())
        Platform::PostMessage(form, docEnd, Failed(WebPageFailureOf(result)), qintptr(generation));
    };
    client->Start(WebPageRequest(url_)); // drops a request still running
    break;
  }
  case ugmWebBrowser: {
    completionCount_ = 0;
    TfmWebContentGetter *getter = WebGetter();
    getter->OnDone = [this, generation](TfmWebContentGetter *g) {
      BrowserPageArrived(generation, g->HtmlText);
    };
    getter->OnFailed = [this, generation](TfmWebContentGetter *) {
      BrowserPageArrived(generation, QString());
    };
    getter->Navigate(url_);
    break;
  }
  case ugmWebCopy: {
    TUltraWebCopy *copy = WebCopy();
    copy->StopThread(); // cancels an unfinished copy
    RemoveTempFile();
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      FailFetch({TWebPageFailure::Unreadable});
      return;
    }
    ::close(fd);
    tempFile_ = QFile::decodeName(pattern);
    copy->Items->Clear();
    TUltraWebCopyItem *item = copy->Items->AddItem();
    item->Protocol = wpHttp;
    item->PageOnly = true;
    item->URL = url_;
    item->TargetDir = QFileInfo(tempFile_).path();
    item->TargetFilename = QFileInfo(tempFile_).fileName();
    // The copy's events fire on its worker: they only post to this thread.
    const quint32 done = WebCopyDoneMsgValue;
    copy->OnCopyDone = [form, done, generation](TUltraWebCopy *) {
      Platform::PostMessage(form, done, feArrived, qintptr(generation));
    };
    const auto failed = [form, done, generation](TUltraWebCopy *) {
      Platform::PostMessage(form, done, Failed(TWebPageFailure::Unreachable), qintptr(generation));
    };
    copy->OnConnectError = failed;
    copy->Execute();
    break;
  }
  }
}

void TUltraWebScanData::OnScanFormMessage(Platform::Message &Message) {
  if (quint64(Message.LParam) != fetchGeneration_)
    return; // a fetch that was replaced, stopped or has failed
  if (Message.WParam != feArrived)
    FailFetch({TWebPageFailure(Message.WParam)});
  else if (Message.Msg == ScanDocEndMsgValue)
    HttpPageArrived();
  else if (Message.Msg == WebCopyDoneMsgValue)
    WebCopyArrived();
}

void TUltraWebScanData::HttpPageArrived() {
  if (!scanning_)
    ReportComplete();
  const QString charset = httpCli_ ? httpCli_->Header().Charset : QString();
  // An error page is no result page, whatever it holds.
  if (const int status = httpCli_ ? httpCli_->Header().Status : 0; status >= 400) {
    FailFetch({TWebPageFailure::HttpError, status});
    return;
  }
  HtmlResult = DecodePage(std::exchange(body_, {}), charset);
  if (HtmlResult.isEmpty())
    FailFetch({TWebPageFailure::Unreadable});
  else
    HandOn();
}

void TUltraWebScanData::BrowserPageArrived(quint64 Generation, const QString &Html) {
  if (Generation != fetchGeneration_)
    return;
  if (!scanning_)
    ReportComplete();
  if (Html.isEmpty()) {
    FailFetch({TWebPageFailure::Unreadable});
    return;
  }
  if (completionCount_ < DocDoneCountDown) {
    ++completionCount_;
    return;
  }
  HtmlResult = Html;
  HandOn();
}

void TUltraWebScanData::WebCopyArrived() {
  if (!scanning_)
    ReportComplete();
  HtmlResult.clear();
  QFile file(tempFile_);
  if (file.open(QIODevice::ReadOnly))
    HtmlResult = DecodePage(file.readAll(), QString());
  file.close();
  RemoveTempFile();
  // A download that failed has left no file (or an empty one): the fetch fails at once.
  if (HtmlResult.isEmpty())
    FailFetch({TWebPageFailure::Unreadable});
  else
    HandOn();
}

void TUltraWebScanData::HandOn() {
  if (visitHtmlOutTimer_)
    visitHtmlOutTimer_->stop();
  DoScan();
  if (!scanning_)
    ReportComplete();
}

void TUltraWebScanData::FailFetch(TWebPageFault Fault) {
  fetchFault_ = Fault;
  if (visitHtmlOutTimer_)
    visitHtmlOutTimer_->stop();
  ++fetchGeneration_;
  if (httpCli_ && httpCli_->Busy())
    httpCli_->Abort();
  body_ = {};
  if (GetMethod == ugmWebBrowser && webGetter_)
    webGetter_->StopBrowser(); // a page still loading (its report is dropped)
  if (GetMethod == ugmWebCopy && webCopy_) {
    webCopy_->StopThread(); // a cancelled copy ends at once
    RemoveTempFile();
  }
  HtmlResult.clear();
  ReportError(kCannotGetHtml);
}

void TUltraWebScanData::ReportError(const QString &Text) {
  errorText_ = Text;
  if (ReceiveWnd)
    Platform::SendMessage(ReceiveWnd, NotifyScanErrorMsgValue, scannerId_, qintptr(scanNumber_));
}

void TUltraWebScanData::ReportComplete() {
  if (ReceiveWnd)
    Platform::PostMessage(ReceiveWnd, NotifyScanCompleteMsgValue, scannerId_, qintptr(scanNumber_));
}

void TUltraWebScanData::RemoveTempFile() {
  if (!tempFile_.isEmpty())
    QFile::remove(std::exchange(tempFile_, {}));
}
