/*
 * Runs a pool of link checkers. Each checker tests the first link of one record at a time, taken
 * from its own queue. Transfer callbacks only post messages to the pool. OnMessage sends each
 * message back to the checker named by WParam, which evaluates, follows a redirect, measures or
 * fails. Each abort goes through AbortThen, and the follow-up step runs only once the closed
 * session is reported. Finish writes the outcome, removes the record from the queue, posts the
 * next check and sends the outcome. A one-second timer applies the time limits.
 */
#include "online/search/VynSongLinkCheckers.h"

#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/Platform/Transfer.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/web/UltraWebPage.h"

#include <QUrl>
#include <algorithm>

namespace {

const quint32 msgNextCheck = Platform::RegisterWindowMessage("SongLinkCheckItemNextCheck");
const quint32 msgRedirect = Platform::RegisterWindowMessage("SongLinkCheckItemRedirect");
const quint32 msgErrorStop = Platform::RegisterWindowMessage("SongLinkCheckErrorStop");
const quint32 msgHeaderEnd = Platform::RegisterWindowMessage("SongLinkCheckHeaderEnd");
const quint32 msgSessionClosed = Platform::RegisterWindowMessage("SongLinkCheckCallSessionClosed");
const quint32 msgCheckDoneStop = Platform::RegisterWindowMessage("SongLinkCheckCheckDoneStop");

// Evaluate also needs a Location before it treats one of these codes as a redirect.
bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Only the first link of a record is ever tested.
TVynOnlineSongMultiUrlItem *FirstLink(TVynOnlineSongLinkDataItem *record) {
  return record && record->SongUrls()->Count() > 0 ? record->SongUrls()->GetItem(0) : nullptr;
}

} // namespace

// --- one checker ---

TVynOnlineSongLinkCheckerItem::TVynOnlineSongLinkCheckerItem(TVynOnlineSongLinkCheckers *pool,
                                                             int index)
    : pool_(pool), index_(index) {}

TVynOnlineSongLinkCheckerItem::~TVynOnlineSongLinkCheckerItem() = default;

// Created on first use and kept between requests, so Busy and Abort always refer to the latest
// request.
Platform::Transfer &TVynOnlineSongLinkCheckerItem::Client() {
  if (!client_)
    client_ = std::make_unique<Platform::Transfer>();
  return *client_;
}

// A check already in progress is never replaced. current_ is cleared first, so an empty queue
// leaves no current record.
void TVynOnlineSongLinkCheckerItem::NextCheck() {
  if (busy_)
    return;
  current_ = nullptr;
  if (queue_.empty())
    return;
  current_ = queue_.front();
  // An unfinished previous transfer is aborted first; StartCheck then runs from SessionClosed.
  if (client_ && client_->Busy())
    AbortThen(Pending::StartNext);
  else
    StartCheck();
}

void TVynOnlineSongLinkCheckerItem::StartCheck() {
  if (!current_)
    return;
  // A record with nothing to test would hold up the queue behind it for ever.
  const int links = current_->SongUrls()->Count();
  // A record with 0 links, more than 99 links, or an empty first URL fails at once.
  if (links < 1 || links > 99 || current_->SongUrls()->GetItem(0)->Url.isEmpty())
    return Finish(false);
  const QString target = current_->SongUrls()->GetItem(0)->Url;
  busy_ = true;
  // The redirect state and the hop count start again for each record.
  redirectLocation_.clear();
  hops_ = 0;
  Request(target);
}

void TVynOnlineSongLinkCheckerItem::Request(const QString &url) {
  Platform::TransferRequest request = ProxiedRequest(url);
  request.Kind = Mode == slcmConnect ? Platform::TransferKind::Size : Platform::TransferKind::Data;
  // Connect mode follows redirects itself, so that each hop is judged and counted; download
  // mode leaves them to the transfer, with the same limit.
  request.FollowRedirects = Mode != slcmConnect;
  request.MaxRedirects = MaxRedirects;
  Platform::Transfer &client = Client();
  const int index = index_;
  TVynOnlineSongLinkCheckers *pool = pool_;
  client.OnHeaderEnd = [this](const Platform::TransferHeader &) { HeaderEnd(); };
  // Counts bytes received. The first time the total reaches 65536, the done message is posted
  // once; stopFlag_ stops it being posted again.
  client.OnData = [this, pool, index](const char *, qint64 size) {
    received_ += size;
    if (!stopFlag_ && received_ >= DownloadCheckSize) {
      stopFlag_ = true;
      pool->Post(msgCheckDoneStop, index);
    }
  };
  // Clears an OnClosed handler left by an earlier AbortThen, so that only an abort posts
  // msgSessionClosed.
  client.OnDocumentEnd = nullptr;
  client.OnDone = nullptr;
  client.OnClosed = nullptr;
  requestUrl_ = url;
  received_ = 0;
  stopFlag_ = false;
  client.Start(request);
  startTick_ = UltraTickCount();
}

void TVynOnlineSongLinkCheckerItem::HeaderEnd() {
  if (Mode == slcmDownload) {
    // The transfer is timed from the end of the header.
    startTick_ = UltraTickCount();
    // A status other than 200 or 206 stops the download once, unless a stop is already under way.
    const int status = client_->Header().Status;
    if (status != 200 && status != 206 && !stopFlag_) {
      // An error page is no file, however long it is.
      stopFlag_ = true;
      pool_->Post(msgErrorStop, index_);
    }
    return;
  }
  // The header is only judged while the record is still being checked. The judging runs later from
  // the message, outside the transfer report.
  if (busy_ && !queue_.empty())
    pool_->Post(msgHeaderEnd, index_);
}

void TVynOnlineSongLinkCheckerItem::Evaluate() {
  if (!busy_ || !current_ || !FirstLink(current_) || !client_)
    return;
  const Platform::TransferHeader &header = client_->Header();
  // A redirect is followed through a posted message. The hop is counted in FollowRedirect.
  if (IsRedirect(header.Status) && !header.Location.isEmpty()) {
    pool_->Post(msgRedirect, index_);
    return;
  }
  busy_ = false;
  TVynOnlineSongLinkDataItem *record = current_;
  bool ok = false;
  // For example, status 200 with 5,000,000 bytes after 800 ms succeeds. With 50,000 bytes it
  // fails, because the default minimum is 102400. It also fails if the header came after more than
  // ConnectCountDownTickCount ms.
  if (header.Status == 200 && header.ContentLength > pool_->MinValidFileSize) {
    TVynOnlineSongMultiUrlItem *link = FirstLink(record);
    // Records the URL that was last requested, which is the final one after any redirects.
    link->Url = requestUrl_;
    const qint64 elapsed = UltraTickCount() - startTick_;
    record->SongFileSize = header.ContentLength;
    link->ConnectSpeed = qint32(elapsed);
    record->ConnectSpeed = qint32(elapsed);
    ok = elapsed <= qint64(pool_->ConnectCountDownTickCount);
  }
  Finish(ok);
}

void TVynOnlineSongLinkCheckerItem::Redirect() {
  if (stopped_ || !current_ || !FirstLink(current_) || !client_)
    return;
  const QString location = client_->Header().Location;
  redirectLocation_ =
      location.isEmpty() ? QString() : QUrl(requestUrl_).resolved(QUrl(location)).toString();
  if (client_->Busy())
    AbortThen(Pending::FollowRedirect);
  else
    FollowRedirect();
}

void TVynOnlineSongLinkCheckerItem::FollowRedirect() {
  if (redirectLocation_.isEmpty())
    return;
  // With MaxRedirects at 5, five hops are followed and the sixth redirect fails the record.
  if (++hops_ > MaxRedirects) {
    busy_ = false;
    Fail();
    return;
  }
  Request(redirectLocation_);
}

void TVynOnlineSongLinkCheckerItem::CheckDoneStop() {
  if (!client_ || !current_)
    return;
  const Platform::TransferHeader &header = client_->Header();
  if (TVynOnlineSongMultiUrlItem *link = FirstLink(current_);
      link && !header.EffectiveUrl.isEmpty())
    link->Url = header.EffectiveUrl;
  // An unknown length arrives as a negative value and is stored as 0.
  current_->SongFileSize = std::max<qint64>(header.ContentLength, 0);
  busy_ = false;
  if (client_->Busy())
    AbortThen(Pending::Measure);
  else
    Measure();
}

void TVynOnlineSongLinkCheckerItem::Measure() {
  if (!current_)
    return;
  // A check that took no measurable time still ends with an outcome: one millisecond.
  const qint64 elapsed = std::max<qint64>(UltraTickCount() - startTick_, 1);
  // Bytes per second. For example, 65536 bytes in 500 ms gives 131072.
  const float speed = float(received_) / (float(elapsed) / 1000.0f);
  if (TVynOnlineSongMultiUrlItem *link = FirstLink(current_)) {
    link->ConnectSpeed = qint32(elapsed);
    link->DownloadSpeed = speed;
  }
  current_->ConnectSpeed = qint32(elapsed);
  current_->DownloadSpeed = speed;
  Finish(true);
}

// Called each second for a busy checker. In download mode the time counts from the end of the
// header; stopFlag_ keeps the timer from stopping a transfer that is already stopping.
void TVynOnlineSongLinkCheckerItem::CountDown() {
  const qint64 elapsed = UltraTickCount() - startTick_;
  if (Mode == slcmDownload) {
    if (!stopFlag_ && elapsed > qint64(pool_->DownloadCountDownTickCount)) {
      stopFlag_ = true;
      ErrorStop();
    }
  } else if (elapsed > qint64(pool_->ConnectCountDownTickCount)) {
    ErrorStop();
  }
}

void TVynOnlineSongLinkCheckerItem::ErrorStop() {
  // busy_ is cleared first, so later timer ticks skip this checker.
  busy_ = false;
  if (client_ && client_->Busy())
    AbortThen(Pending::Fail);
  else
    Fail();
}

void TVynOnlineSongLinkCheckerItem::Fail() {
  // After Stop, current_ is null and no outcome is sent.
  if (current_)
    Finish(false);
}

void TVynOnlineSongLinkCheckerItem::Finish(bool ok) {
  TVynOnlineSongLinkDataItem *record = current_;
  if (ok) {
    record->ConnectState = lcsSuccess;
  } else {
    // A failure zeroes speed and size, so no partial measurement remains visible.
    record->ConnectSpeed = 0;
    record->SongFileSize = 0;
    record->ConnectState = lcsFailed;
  }
  // The record is removed only if it is still at the front; Stop may already have cleared the
  // queue.
  if (!queue_.empty() && queue_.front() == record)
    queue_.pop_front();
  current_ = nullptr;
  // Posted before the outcome is sent. The next check therefore starts only after the synchronous
  // receiver has returned.
  pool_->Post(msgNextCheck, index_);
  pool_->SendOutcome(record, ok);
}

void TVynOnlineSongLinkCheckerItem::Stop() {
  // The records belong to the manager's result list, which may be freed right after.
  queue_.clear();
  current_ = nullptr;
  stopFlag_ = true;
  if (client_ && client_->Busy()) {
    AbortThen(Pending::Stop);
  } else {
    stopped_ = true;
    busy_ = false;
  }
}

// Header and data handlers are removed, so the aborted transfer reports nothing more. A second
// abort before the close is reported replaces the pending action.
void TVynOnlineSongLinkCheckerItem::AbortThen(Pending action) {
  pending_ = action;
  Platform::Transfer &client = Client();
  client.OnHeaderEnd = nullptr;
  client.OnData = nullptr;
  TVynOnlineSongLinkCheckers *pool = pool_;
  const int index = index_;
  // The transfer queues exactly one OnClosed after an abort.
  client.OnClosed = [pool, index] { pool->Post(msgSessionClosed, index); };
  client.Abort();
}

void TVynOnlineSongLinkCheckerItem::SessionClosed() {
  stopFlag_ = false;
  // The pending action is cleared before it runs, so an action that aborts again can set a new
  // one.
  const Pending action = std::exchange(pending_, Pending::None);
  switch (action) {
  case Pending::StartNext:
    StartCheck();
    break;
  case Pending::FollowRedirect:
    // Skipped when a stop came in between.
    if (!stopped_ && current_)
      FollowRedirect();
    break;
  case Pending::Fail:
    Fail();
    break;
  case Pending::Stop:
    stopped_ = true;
    busy_ = false;
    break;
  case Pending::Measure:
    Measure();
    break;
  case Pending::None:
    break;
  }
}

// --- the pool ---

TVynOnlineSongLinkCheckers::TVynOnlineSongLinkCheckers(TUltraLinkObject *owner)
    : TUltraItemObject(owner) {
  // All 100 checkers are made up front. Their indexes never change and serve as WParam;
  // activeCount_ only limits how many are used.
  checkers_.reserve(MaxCheckers);
  for (int i = 0; i < MaxCheckers; ++i)
    checkers_.push_back(std::make_unique<TVynOnlineSongLinkCheckerItem>(this, i));
  centre_.RegisterMessages();
  // Limits are checked once per second. A 3000 ms limit is noticed on the first tick after it has
  // passed.
  countDown_.setInterval(1000);
  QObject::connect(&countDown_, &QTimer::timeout, [this] { CountDownTick(); });
}

TVynOnlineSongLinkCheckers::~TVynOnlineSongLinkCheckers() {
  countDown_.stop();
  window_.reset();   // drops every message still queued for the checkers
  checkers_.clear(); // a busy transfer is aborted without a report
}

TVynOnlineSongLinkCheckerItem *TVynOnlineSongLinkCheckers::Checker(int Index) const {
  return Index >= 0 && Index < MaxCheckers ? checkers_[Index].get() : nullptr;
}

void TVynOnlineSongLinkCheckers::AddItem(TVynOnlineSongLinkDataItem *Record) {
  if (!Record)
    return;
  // Round robin over the active checkers. With 3 active, records go to 0, 1, 2, 0 and so on. With
  // none active, nothing is queued and the rotation stays at 0.
  if (nextIndex_ >= 0 && nextIndex_ < activeCount_) {
    TVynOnlineSongLinkCheckerItem *checker = checkers_[nextIndex_].get();
    checker->queue_.push_back(Record);
    // A busy checker reaches the record later, through the next-check message that Finish posts.
    if (!checker->busy_)
      Post(msgNextCheck, nextIndex_);
  }
  if (++nextIndex_ >= activeCount_)
    nextIndex_ = 0;
}

void TVynOnlineSongLinkCheckers::SetActiveCheckerCount(int Count) {
  activeCount_ = std::clamp(Count, 0, MaxCheckers);
  // Checkers beyond the active count keep whatever mode they had.
  for (int i = 0; i < activeCount_; ++i)
    checkers_[i]->Mode = checkMode_;
}

void TVynOnlineSongLinkCheckers::SetCheckMode(TVynSongLinkCheckMode Mode) {
  checkMode_ = Mode;
  SetActiveCheckerCount(Mode == slcmConnect ? 50 : 10);
}

void TVynOnlineSongLinkCheckers::StartAll() {
  nextIndex_ = 0;
  for (int i = 0; i < activeCount_; ++i) {
    TVynOnlineSongLinkCheckerItem &checker = *checkers_[i];
    // Queues are cleared and stopped_ is reset; Redirect does nothing while stopped_ is set.
    checker.queue_.clear();
    checker.stopped_ = false;
    checker.busy_ = false;
    // A stop whose abort is still closing must not stop the checker again afterwards.
    if (checker.pending_ == TVynOnlineSongLinkCheckerItem::Pending::Stop)
      checker.pending_ = TVynOnlineSongLinkCheckerItem::Pending::None;
  }
  countDown_.start();
}

void TVynOnlineSongLinkCheckers::StopAll() {
  countDown_.stop();
  for (int i = 0; i < activeCount_; ++i)
    checkers_[i]->Stop();
}

void TVynOnlineSongLinkCheckers::Post(quint32 msg, int checker) {
  // The message target is made on the first post. Freeing it in the destructor drops any messages
  // still queued.
  if (!window_)
    window_ =
        std::make_unique<Platform::MessageTarget>([this](Platform::Message &m) { OnMessage(m); });
  Platform::PostMessage(window_->Id(), msg, quintptr(checker));
}

void TVynOnlineSongLinkCheckers::OnMessage(Platform::Message &m) {
  TVynOnlineSongLinkCheckerItem *checker = Checker(int(m.WParam));
  // An index outside 0..99 is ignored.
  if (!checker)
    return;
  if (m.Msg == msgNextCheck) {
    // Every outcome posts this: the step after the last one finds the pool idle.
    checker->NextCheck();
    // Idle looks at the queues of all 100 checkers, not just the active ones.
    if (OnIdle && Idle())
      OnIdle();
  } else if (m.Msg == msgHeaderEnd)
    checker->Evaluate();
  else if (m.Msg == msgRedirect)
    checker->Redirect();
  else if (m.Msg == msgCheckDoneStop)
    checker->CheckDoneStop();
  else if (m.Msg == msgErrorStop)
    checker->ErrorStop();
  else if (m.Msg == msgSessionClosed)
    checker->SessionClosed();
}

bool TVynOnlineSongLinkCheckers::Idle() const {
  return std::all_of(checkers_.begin(), checkers_.end(),
                     [](const auto &checker) { return checker->queue_.empty(); });
}

void TVynOnlineSongLinkCheckers::CountDownTick() {
  for (int i = activeCount_ - 1; i >= 0; --i)
    if (checkers_[i]->busy_)
      checkers_[i]->CountDown();
}

void TVynOnlineSongLinkCheckers::SendOutcome(TVynOnlineSongLinkDataItem *Record, bool ok) {
  if (!ReceiveWnd)
    return;
  // Sent synchronously. Nothing is sent while no ReceiveWnd is set.
  Platform::SendMessage(ReceiveWnd, centre_.GetMessageId(ok ? osmLinkGood : osmLinkFailed), 0, 0,
                        Platform::MessagePayload::Of(TVynSearchMessageData{Record, Manager}));
}
