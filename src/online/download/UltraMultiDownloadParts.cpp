/*
 * Implements the parts of a download job: the mirror, which wraps one connection, the sorted list
 * of slices and the list of fast URLs. A mirror passes its connection's data and done events to
 * its hooks. It measures speed from the bytes received since its last request began, and on an
 * error it waits a pause that grows with RetryCount before its retry hook or held retry runs.
 * Slices are ordered by Start, and AddRange either lists a new slice or moves the end of the done
 * prefix of the slice a written block falls in. Each part is stored as a versioned tuple of record
 * fields.
 */
#include "online/download/UltraMultiDownloadParts.h"

#include "Components/EasySystem/Core/Storage/UltraLoadDamage.h"
#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// Record versions written by SaveToStream; loading compares them with the stored one.
constexpr qint32 kMirrorVersion = 1;
constexpr qint32 kSliceVersion = 2;

// Version 1 stored the three as Integers.
constexpr auto SliceFields() {
  using R = TUltraDownSliceItem;
  return std::tuple{TUltraInt64Since{&R::Size, 2}, TUltraInt64Since{&R::Start, 2},
                    TUltraInt64Since{&R::Downloaded, 2}};
}
// Set through SetRetryDelayForTesting; shared by every mirror.
int gRetryDelayMs = 0; // tests: 0 means RetryDelayMs

// Runs a hook; exceptions are dropped, as in every handler of the connection's events.
void Notify(const TUltraMultiDownloadUrlItem::TMirrorEvent &hook,
            TUltraMultiDownloadUrlItem *mirror) {
  if (!hook)
    return;
  // A throwing hook must not unwind into the connection that raised the event.
  try {
    hook(mirror);
  } catch (...) {
  }
}

} // namespace

// ---- mirror -----------------------------------------------------------------------------

TUltraMultiDownloadUrlItem::TUltraMultiDownloadUrlItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner), connection_(std::make_unique<TUltraDownloadFileItem>()) {
  TUltraDownloadFileItem &c = *connection_;
  // The speed is updated before the hook, so the hook reads the speed of the finished request.
  c.OnDownloadDone = [this](TUltraDownloadFileItem *) {
    UpdateSpeed();
    Notify(OnConnectionDone, this);
  };
  // A source that refused for good is judged at once: no pause makes it answer otherwise.
  c.OnDownloadError = [this](TUltraDownloadFileItem *failed) {
    // A retry held by RetryAfterPause belonged to the request that just failed, so the coming tick
    // notifies OnRetryDue instead.
    pausedRetry_ = nullptr;
    StartRetryTimer(failed->RefusedForGood ? 0 : RetryPause());
  };
  c.OnDownloadData = [this](TUltraDownloadFileItem *) {
    UpdateSpeed();
    Notify(OnConnectionData, this);
  };
  c.OnClosed = [this](TUltraDownloadFileItem *, qintptr) {
    closed_ = true;
    if (Continuation) {
      const auto next = Continuation; // a copy: it may replace itself
      next();
    }
  };
}

TUltraMultiDownloadUrlItem::~TUltraMultiDownloadUrlItem() = default;

void TUltraMultiDownloadUrlItem::StartRetryTimer(int ms) {
  // Made on first use so that the timeout is connected only once; start restarts a running timer,
  // so a second error moves the retry to the new pause.
  if (!retryTimer_) {
    retryTimer_ = std::make_unique<QTimer>();
    QObject::connect(retryTimer_.get(), &QTimer::timeout, [this] { RetryTick(); });
  }
  retryTimer_->start(ms);
}

void TUltraMultiDownloadUrlItem::RetryTick() {
  // The timer repeats, so it is stopped here; otherwise the retry would fire again every pause.
  retryTimer_->stop(); // started at the failure: the retry is due
  // The held retry is taken before the job check, so a job that is no longer active drops it
  // instead of running it later.
  const std::function<void()> next = std::exchange(pausedRetry_, nullptr);
  if (!JobActive || !JobActive())
    return;
  if (next)
    next();
  else
    Notify(OnRetryDue, this);
}

int TUltraMultiDownloadUrlItem::RetryPause() const {
  const int delay = gRetryDelayMs > 0 ? gRetryDelayMs : RetryDelayMs;
  // The pause starts at a sixteenth of the delay (at least 1 ms), doubles with each retry up to
  // four times, and never exceeds the delay. With a 3200 ms delay: 200, 400, 800, 1600, then 3200
  // ms for RetryCount 4 and above.
  return std::min(delay, std::max(1, delay / 16) << std::clamp(RetryCount, 0, 4));
}

void TUltraMultiDownloadUrlItem::RetryAfterPause(std::function<void()> next) {
  pausedRetry_ = std::move(next);
  StartRetryTimer(RetryPause());
}

void TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(int ms) {
  gRetryDelayMs = ms;
}

std::unique_ptr<TUltraLinkObject>
TUltraMultiDownloadUrlItem::CreateItemByClassName(const QString &className) {
  return OnlyOf<TUltraMultiDownloadUrlItem>(TUltraItemObject::CreateItemByClassName(className));
}

bool TUltraMultiDownloadUrlItem::RetryPending() const {
  return retryTimer_ && retryTimer_->isActive();
}

void TUltraMultiDownloadUrlItem::Begin() {
  // Clearing closed_ and restarting started_ makes Speed and the close wait refer to this request
  // only.
  pausedRetry_ = nullptr; // a new request: the retry of the old one is over
  closed_ = false;
  connection_->SetURL(Url);
  Speed = 0;
  started_.start();
}

void TUltraMultiDownloadUrlItem::StartData() {
  // Clearing the header hook keeps a data request from reporting OnSizeDone, which StartSize sets
  // for size requests.
  connection_->OnHeaderDone = nullptr;
  Begin();
  connection_->Start();
}

void TUltraMultiDownloadUrlItem::StartSize() {
  connection_->OnHeaderDone = [this](TUltraDownloadFileItem *) { Notify(OnSizeDone, this); };
  Begin();
  connection_->RequestSize();
}

void TUltraMultiDownloadUrlItem::StopMirror() {
  // Clearing both the held retry and the timer means a stopped mirror cannot restart itself from
  // an earlier failure.
  pausedRetry_ = nullptr;
  if (retryTimer_)
    retryTimer_->stop();
  connection_->Stop();
  UpdateSpeed();
}

void TUltraMultiDownloadUrlItem::UpdateSpeed() {
  // Bytes per second since Begin; for example, 500000 bytes in 2000 ms gives 250000. With no time
  // elapsed, Speed keeps its last value.
  const qint64 ms = started_.isValid() ? started_.elapsed() : 0;
  if (ms > 0)
    Speed = float(double(connection_->ReceivedSize) * 1000.0 / double(ms));
}

// The written size is copied, never stored.
auto TUltraMultiDownloadUrlItem::Fields() {
  using R = TUltraMultiDownloadUrlItem;
  return std::tuple{TUltraField{&R::Url}, TUltraField{&R::WrittenSize, UltraCopyOnly},
                    TUltraBlock{&R::connection_}};
}

void TUltraMultiDownloadUrlItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  auto *target = dynamic_cast<TUltraMultiDownloadUrlItem *>(&dest);
  if (!target)
    return;
  CopyRecordFields(*this, *target, Fields());
  // The copied Url is also handed to the target's connection, so a request started from the copy
  // goes to that address.
  target->connection_->SetURL(Url);
}

void TUltraMultiDownloadUrlItem::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, kMirrorVersion, *this, Fields());
  TUltraItemObject::LoadFromStream(stream);
}

void TUltraMultiDownloadUrlItem::SaveToStream(TUltraStream &stream) {
  SaveRecordFields(stream, kMirrorVersion, *this, Fields());
  TUltraItemObject::SaveToStream(stream);
}

// ---- slice ------------------------------------------------------------------------------

TUltraDownSliceItem::TUltraDownSliceItem(TUltraLinkObject *owner) : TUltraItemObject(owner) {
  // Children are kept ordered by Compare, that is, by Start.
  SetSorted(true);
}

namespace {

// The end of Length bytes from Start; none when a part is negative or the sum does not fit
// (a loaded list can hold any values).
std::optional<qint64> RangeEnd(qint64 start, qint64 length) {
  qint64 end = 0;
  // Negative parts or an overflowing sum give no end, and AddRange then refuses the block.
  if (start < 0 || length < 0 || __builtin_add_overflow(start, length, &end))
    return std::nullopt;
  return end;
}

} // namespace

bool TUltraDownSliceItem::AddRange(qint64 start, qint64 downloaded, qint64 size) {
  if (size > 0) {
    auto slice = std::make_unique<TUltraDownSliceItem>(this);
    slice->Start = start;
    slice->Downloaded = downloaded;
    slice->Size = size;
    Add(slice);
    return !slice; // left with us when an equal one is listed
  }
  // With size zero or below, the call records written bytes: downloaded is the length of a block
  // at start, not a slice size.
  const std::optional<qint64> end = RangeEnd(start, downloaded);
  if (!end)
    return false;
  TUltraDownSliceItem *holder = nullptr;
  // First choice: the slice that starts at the block, or whose done prefix already contains the
  // block's start.
  for (int i = 0; i < Count() && !holder; ++i) {
    TUltraDownSliceItem *slice = GetItem(i);
    const std::optional<qint64> doneEnd = RangeEnd(slice->Start, slice->Downloaded);
    if (start == slice->Start || (doneEnd && slice->Start <= start && start < *doneEnd))
      holder = slice;
  }
  // Otherwise, the slice whose range the block starts in: the last one that starts before it.
  for (int i = 0; i < Count() && !holder; ++i) {
    TUltraDownSliceItem *slice = GetItem(i);
    const TUltraDownSliceItem *next = GetItem(i + 1);
    if (slice->Start < start && (!next || next->Start > start))
      holder = slice;
  }
  if (!holder)
    return false;
  const std::optional<qint64> doneEnd = RangeEnd(holder->Start, holder->Downloaded);
  // The done part is a prefix of bytes written one after another: a block past its end
  // (a gap between) counts nothing, or the bytes of the gap, never written, were counted
  // and a file could complete with them.
  if (!doneEnd || start > *doneEnd)
    return false;
  // A block at the slice's start sets the count outright. Any other block only extends it: with
  // Start 1000 and Downloaded 500, a block at 1200 of 400 bytes gives Downloaded 600, and a block
  // at 1600 is refused.
  if (start == holder->Start)
    holder->Downloaded = downloaded;
  else if (*end >= *doneEnd)
    holder->Downloaded = *end - holder->Start;
  return true;
}

TUltraDownSliceItem *TUltraDownSliceItem::GetItem(int index) const {
  return static_cast<TUltraDownSliceItem *>(Items(index));
}

std::unique_ptr<TUltraLinkObject>
TUltraDownSliceItem::CreateItemByClassName(const QString &className) {
  return OnlyOf<TUltraDownSliceItem>(TUltraItemObject::CreateItemByClassName(className));
}

qint32 TUltraDownSliceItem::Compare(const TUltraLinkObject *other) const {
  const auto *slice = dynamic_cast<const TUltraDownSliceItem *>(other);
  // A child of another class compares below everything.
  if (!slice)
    return MinInt;
  return Start < slice->Start ? -1 : Start > slice->Start ? 1 : 0;
}

void TUltraDownSliceItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *target = dynamic_cast<TUltraDownSliceItem *>(&dest))
    CopyRecordFields(*this, *target, SliceFields());
}

void TUltraDownSliceItem::LoadFromStream(TUltraStream &stream) {
  // Children are dropped first, so the loaded slices replace the current ones instead of being
  // added to them.
  Clear();
  LoadRecordFields(stream, kSliceVersion, *this, SliceFields());
  TUltraItemObject::LoadFromStream(stream);
}

void TUltraDownSliceItem::SaveToStream(TUltraStream &stream) {
  SaveRecordFields(stream, kSliceVersion, *this, SliceFields());
  TUltraItemObject::SaveToStream(stream);
}

// ---- high-speed list --------------------------------------------------------------------

TUltraMultiDownloadHighSpeedUrl::TUltraMultiDownloadHighSpeedUrl(TUltraLinkObject *owner)
    : TUltraItemObject(owner) {
  SetSorted(true);
}

bool TUltraMultiDownloadHighSpeedUrl::AddUrl(const QString &url, float speed) {
  auto entry = std::make_unique<TUltraMultiDownloadHighSpeedUrl>(this);
  entry->Url = url;
  entry->Speed = speed;
  Add(entry);
  return !entry;
}

TUltraMultiDownloadHighSpeedUrl *TUltraMultiDownloadHighSpeedUrl::GetItem(int index) const {
  return static_cast<TUltraMultiDownloadHighSpeedUrl *>(Items(index));
}

std::unique_ptr<TUltraLinkObject>
TUltraMultiDownloadHighSpeedUrl::CreateItemByClassName(const QString &className) {
  return OnlyOf<TUltraMultiDownloadHighSpeedUrl>(
      TUltraItemObject::CreateItemByClassName(className));
}

qint32 TUltraMultiDownloadHighSpeedUrl::Compare(const TUltraLinkObject *other) const {
  const auto *entry = dynamic_cast<const TUltraMultiDownloadHighSpeedUrl *>(other);
  if (!entry)
    return MinInt;
  // The difference is the other entry's speed minus this one's, truncated, so faster entries sort
  // first, and speeds less than one apart compare equal.
  return qint32(std::trunc(double(entry->Speed) - double(Speed)));
}
