#pragma once

// Copies a list of files from or to the web on a worker thread: HTTP and FTP downloads,
// HTTP and FTP uploads, plain file copies. The page scanner and the next-page getter use
// single HTTP downloads into a file or a memory stream and learn of the end through
// OnCopyDone, which they turn into a message to their own thread.
//
//   TUltraWebCopy copy;
//   TUltraWebCopyItem *item = copy.Items->AddItem();
//   item->URL = "http://example.org/page.html";
//   item->TargetDir = folder;
//   copy.OnCopyDone = [&](TUltraWebCopy *) { Platform::PostMessage(...); }; // on the worker
//   copy.Execute();
//
// Every event fires on the worker thread; set the items and events before Execute and
// leave them alone until the run has ended. Each run transfers through the transfer layer
// on the worker (an engine of its own, run by a local event loop). The proxy is the global
// one (GlobalWebProxy) read at every Execute; its user and password go to the proxy alone,
// never into a URL. Without the program's proxy the system's proxy settings apply.
//
// An item succeeds only when its copy ended cleanly and complete (a download that broke
// off, or delivered less than the server announced, fails); a file target of a download
// or copy that failed or was cancelled is deleted. Target names are joined to TargetDir
// with SafeJoinPath: a name that would leave the folder fails the item with code 3. A
// failed item's reason (its code and text) and an address that cannot be reached are
// noted in the debug trace; the item's Success, NotNewer and RemoteFileDate tell the rest.
// Connecting a network share (wpFile with FTPHost) does not exist here: it reports
// OnConnectError and the item fails.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class TUltraThread;

enum TUltraWebCopyProtocol { wpHttp, wpFtp, wpFile, wpFtpUpload, wpHttpUpload };
inline constexpr const char *TUltraWebCopyProtocolNames[] = {"wpHttp", "wpFtp", "wpFile",
                                                             "wpFtpUpload", "wpHttpUpload"};

enum TUltraWebCopyHTTPCommand { hcPost, hcPut };
inline constexpr const char *TUltraWebCopyHTTPCommandNames[] = {"hcPost", "hcPut"};

// One file to copy.
class TUltraWebCopyItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraWebCopyItem)
  explicit TUltraWebCopyItem(TUltraLinkObject *owner = nullptr);

  bool Active = true;         // the item is copied
  bool CopyNewerOnly = false; // only when the server's file is newer than FileDate
  QDateTime FileDate;         // the date of the copy already held; invalid: none
  QString FTPHost;            // the FTP server (or, for wpFile, a network share)
  QString FTPUserID;
  QString FTPPassword;
  qint32 FTPPort = 21;
  TUltraWebCopyHTTPCommand HTTPCommand = hcPost; // the method of an HTTP upload
  TUltraWebCopyProtocol Protocol = wpHttp;
  QString TargetDir;
  QString TargetFilename; // empty: the last segment of URL
  QString URL;
  // When set, an HTTP download goes into these bytes (emptied first) instead of a file.
  std::shared_ptr<QByteArray> TargetStream;
  // An HTTP download of a web page (UltraWebPage.h): an answer whose type is no page's fails
  // at its header, one that passes kMaxWebPageBytes fails there; its target is dropped.
  bool PageOnly = false;

  // After a run.
  bool Success = false;     // copied, complete and not cancelled
  bool NotNewer = false;    // skipped: the server's file was not newer
  QDateTime RemoteFileDate; // the date found on the server
};

// The items of a copy, in order.
class TUltraWebCopyItems : public TUltraItemObject {
  ULTRA_CLASS(TUltraWebCopyItems)
  explicit TUltraWebCopyItems(TUltraLinkObject *owner = nullptr);
  using TUltraLinkObject::AddItem;
  // A new item appended to the list (owned by it).
  TUltraWebCopyItem *AddItem();
  // The item at Index, nullptr out of range.
  TUltraWebCopyItem *Item(int index) const;
};

class TUltraWebCopy : public TUltraComponent {
public:
  TUltraWebCopy();
  // Stops a running copy (cancels and waits for it).
  ~TUltraWebCopy() override;

  std::unique_ptr<TUltraWebCopyItems> Items;
  // Filled from the global proxy at every Execute: "address:port", user, password.
  QString Proxy;
  QString ProxyUserID;
  QString ProxyPassword;
  bool FTPPassive = false;
  // True once a run has ended (also when an exception ended it); false while one runs.
  bool CopyCompleted() const { return copyCompleted_; }

  // Settings of a progress dialog that is never shown, with its captions.
  bool AlwaysOnTop = false;
  bool ShowDialog = false;
  bool ShowOpenFile = false;
  bool ShowOpenFolder = false;
  bool ShowCompletion = false;
  bool ShowTime = false;
  QString DlgCancel, DlgCaption, DlgCompleted, DlgFileLabel, DlgFileOfLabel, DlgFromServerLabel,
      DlgToServerLabel, DlgProgressLabel, DlgRateLabel, DlgTimeLabel, DlgCopying, DlgDwnload,
      DlgUpload, DlgOpenFile, DlgOpenFolder;

  std::function<void(TUltraWebCopy *Sender)> OnCopyDone;
  std::function<void(TUltraWebCopy *Sender)> OnConnectError;

  // Stops a previous run, then copies the items on a new worker thread.
  void Execute();
  // Asks the run to stop at once (on the creating thread, or inside an event of the run).
  void Cancel();
  // Cancels a run that has not completed and waits for its thread (running the calling
  // thread's queue meanwhile).
  void StopThread();

  struct RunControl;

private:
  friend class UltraWebCopyRun;

  std::unique_ptr<TUltraThread> thread_;
  std::shared_ptr<RunControl> control_; // the cancel flag of the current run
  std::atomic<bool> copyCompleted_{false};
};
