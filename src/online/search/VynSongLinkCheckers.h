#pragma once

// The link checker pool: proves the first link of each search result before it is shown as
// usable. Connect mode times a HEAD request (following up to five redirects itself) and
// wants a file larger than MinValidFileSize; download mode times the first 64 KiB of a GET
// (redirects followed by the transfer, also up to five) from the end of its header. The outcome is
// written into the record and sent to ReceiveWnd as message osmLinkGood or osmLinkFailed of the
// message centre, with a TVynSearchMessageData payload. Every record handed to AddItem and tested
// gets exactly one outcome (a record without a link to test fails at once); StopAll drops the
// queues and sends nothing for them. OnIdle fires after an outcome that left no check queued or
// running.
//
//   TVynOnlineSongLinkCheckers pool;
//   pool.SetCheckMode(slcmConnect);   // 50 checkers
//   pool.ReceiveWnd = window.Id();
//   pool.StartAll();
//   pool.AddItem(record);             // the record stays owned by the caller
//
// User-interface thread only. Every step after a transfer report or an abort is posted to
// the pool's own target (WParam: the checker's index), so a checker never starts a request
// from inside a transfer report.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/Platform/Messages.h"
#include "online/search/VynOnlineSearchMsgCenter.h"

#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

class TVynOnlineSongLinkDataItem;
class TVynSongSearchManager;
class TVynOnlineSongLinkCheckers;
namespace Platform {
class Transfer;
}

// The payload of the search messages. They are only ever sent (synchronously, on the
// receiver's own thread), so the record and the manager outlive the handler.
struct TVynSearchMessageData {
  TVynOnlineSongLinkDataItem *Record = nullptr;
  TVynSongSearchManager *Manager = nullptr;
};

// One checker: works through its own queue, one request at a time.
class TVynOnlineSongLinkCheckerItem : public TUltraItemObject {
  ULTRA_CLASS(TVynOnlineSongLinkCheckerItem)
  TVynOnlineSongLinkCheckerItem(TVynOnlineSongLinkCheckers *pool, int index);
  ~TVynOnlineSongLinkCheckerItem() override;

  static constexpr int DownloadCheckSize = 65536;
  static constexpr int MaxRedirects = 5;

  TVynSongLinkCheckMode Mode = slcmDownload;
  bool Busy() const { return busy_; }
  int QueueCount() const { return int(queue_.size()); }

private:
  friend class TVynOnlineSongLinkCheckers;
  enum class Pending { None, StartNext, FollowRedirect, Fail, Stop, Measure };

  void NextCheck();
  void StartCheck();
  void Request(const QString &url);
  void HeaderEnd();
  void Evaluate();
  void Redirect();
  void FollowRedirect();
  void CheckDoneStop();
  void Measure();
  void CountDown();
  void ErrorStop();
  void Fail();
  void Finish(bool ok);
  void Stop();
  void AbortThen(Pending action);
  void SessionClosed();
  Platform::Transfer &Client();

  TVynOnlineSongLinkCheckers *pool_;
  int index_;
  std::deque<TVynOnlineSongLinkDataItem *> queue_;
  std::unique_ptr<Platform::Transfer> client_;
  TVynOnlineSongLinkDataItem *current_ = nullptr;
  bool busy_ = false;
  bool stopped_ = false;
  qint64 startTick_ = 0;
  qint64 received_ = 0;
  bool stopFlag_ = false;
  Pending pending_ = Pending::None;
  QString redirectLocation_;
  QString requestUrl_;
  int hops_ = 0;
};

class TVynOnlineSongLinkCheckers : public TUltraItemObject {
  ULTRA_CLASS(TVynOnlineSongLinkCheckers)
  static constexpr int MaxCheckers = 100;

  explicit TVynOnlineSongLinkCheckers(TUltraLinkObject *owner = nullptr);
  ~TVynOnlineSongLinkCheckers() override;

  // Queues Record on the next checker in rotation; not owned.
  void AddItem(TVynOnlineSongLinkDataItem *Record);
  // Capped at 100.
  void SetActiveCheckerCount(int Count);
  // Download mode uses 10 checkers, connect mode 50; every active checker takes the mode.
  void SetCheckMode(TVynSongLinkCheckMode Mode);
  void StartAll();
  void StopAll();

  int ActiveCount() const { return activeCount_; }
  TVynSongLinkCheckMode CheckMode() const { return checkMode_; }
  TVynOnlineSongLinkCheckerItem *Checker(int Index) const;
  // No check queued or running.
  bool Idle() const;

  TVynSongSearchManager *Manager = nullptr;
  std::function<void()> OnIdle;
  Platform::TargetId ReceiveWnd = 0;
  qint64 MinValidFileSize = 102400;
  quint32 ConnectCountDownTickCount = 3000;
  quint32 DownloadCountDownTickCount = 10000;

private:
  using TUltraItemObject::AddItem; // the typed AddItem is the one to call
  friend class TVynOnlineSongLinkCheckerItem;
  void Post(quint32 msg, int checker);
  void OnMessage(Platform::Message &m);
  void CountDownTick();
  void SendOutcome(TVynOnlineSongLinkDataItem *Record, bool ok);

  std::vector<std::unique_ptr<TVynOnlineSongLinkCheckerItem>> checkers_;
  int activeCount_ = 0;
  TVynSongLinkCheckMode checkMode_ = slcmDownload;
  int nextIndex_ = 0;
  TVynOnlineSearchMsgCenter centre_;
  QTimer countDown_;
  std::unique_ptr<Platform::MessageTarget> window_;
};
