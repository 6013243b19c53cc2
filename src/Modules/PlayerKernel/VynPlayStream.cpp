/*
 * Connects libmpv's stream callbacks to the program's stream events. The hub's OpenCallback hands
 * libmpv only the stream set last by SetCurrent, wrapped in a cookie that the read, seek, size,
 * cancel and close callbacks resolve under the cookie's own mutex. Each stream call fires an event
 * through Ask, and the handler answers through Answer on the same thread into a per-thread slot.
 * Release marks the stream cancelled and passes it to the close request, while TakeClose lets only
 * the first caller after a successful open fire the close event.
 */
#include "Modules/PlayerKernel/VynPlayStream.h"

#include "Modules/CommonLib/VynPlayerIntf.h"
#include "Modules/PlayerKernel/VynPlayEventSinks.h"

#include <algorithm>
#include <cstring>
#include <mpv/stream_cb.h>
#include <utility>

namespace {

constexpr char kProtocol[] = "zydstream";

// The answer of the stream event running on this thread.
struct TAnswerSlot {
  int DispId;
  qint64 Value;
};
// Ask saves the outer slot and restores it afterwards, so an event fired from inside another
// event's handler on this thread answers its own slot, and the outer one then resumes.
thread_local TAnswerSlot *answerSlot = nullptr;

} // namespace

TVynPlayStream::TVynPlayStream(quint64 id, std::shared_ptr<TVynPlayEventSinks> sinks,
                               TCloseRequest onClose)
    : id_(id), sinks_(std::move(sinks)), onClose_(std::move(onClose)) {}

QByteArray TVynPlayStream::Url() const {
  return QByteArray(kProtocol) + "://" + QByteArray::number(id_);
}

void TVynPlayStream::Cancel() {
  cancelled_ = true;
}

bool TVynPlayStream::TakeClose() {
  // Before a successful open this is false and leaves closeTaken_ unset. After it, the exchange
  // lets exactly one caller get true, even when two threads ask at once.
  return opened_ && !closeTaken_.exchange(true);
}

void TVynPlayStream::Answer(int dispId, qint64 value) {
  // An answer outside any event, or for an event other than the one running, is dropped; Ask then
  // returns 0.
  if (answerSlot && answerSlot->DispId == dispId)
    answerSlot->Value = value;
}

qint64 TVynPlayStream::Ask(int dispId, QVariantList params) {
  TAnswerSlot slot{dispId, 0};
  TAnswerSlot *outer = std::exchange(answerSlot, &slot);
  sinks_->Fire(dispId, params);
  answerSlot = outer;
  return slot.Value;
}

bool TVynPlayStream::Open() {
  // Any non-zero answer opens the stream; 0, or an event no handler answered, refuses it.
  if (cancelled_ || Ask(pceStreamFileOpen, {}) == 0)
    return false;
  // Opened even when cancelled meanwhile: the program took it as open, so it gets the close.
  opened_ = true;
  return true;
}

qint64 TVynPlayStream::Read(char *buffer, quint64 count) {
  if (cancelled_)
    return -1;
  // For example, libmpv asks for 131072 bytes and the program is asked for 16384.
  const int wanted = static_cast<int>(std::min<quint64>(count, ReadChunk));
  const qint64 available = Ask(pceStreamFileQuery, {wanted});
  if (cancelled_)
    return -1;
  if (available < 0) {
    failed_ = true;
    return -1;
  }
  // Nothing available: the read itself tells the end of the file from a failure.
  const int asked = available > 0 ? int(std::min<qint64>(wanted, available)) : wanted;
  const qint64 copied =
      Ask(pceStreamFileRead, {QVariant::fromValue(static_cast<void *>(buffer)), asked});
  if (cancelled_)
    return -1;
  if (copied < 0) {
    failed_ = true;
    return -1;
  }
  // The count given back to libmpv never exceeds what read was asked for, even when the handler
  // answers more.
  return std::min<qint64>(copied, asked);
}

qint64 TVynPlayStream::Seek(qint64 offset) {
  if (cancelled_ || offset < 0)
    return MPV_ERROR_GENERIC;
  if (Ask(pceStreamFileSeek, {offset}) == 0)
    return MPV_ERROR_GENERIC;
  return offset;
}

qint64 TVynPlayStream::Size() {
  if (cancelled_)
    return MPV_ERROR_UNSUPPORTED;
  const qint64 size = Ask(pceStreamFileLen, {});
  // A size of 0 or less reaches libmpv as unsupported, which is read as an unknown size.
  if (size <= 0)
    return MPV_ERROR_UNSUPPORTED;
  return size;
}

void TVynPlayStream::Release() {
  cancelled_ = true;
  // Cancel and close may both reach this for one stream, so onClose_ can run twice; TakeClose
  // decides which call fires the event.
  onClose_(shared_from_this());
}

int TVynPlayStream::Register(mpv_handle *mpv, TVynPlayStreamHub *hub) {
  return mpv_stream_cb_add_ro(mpv, kProtocol, hub, &TVynPlayStreamHub::OpenCallback);
}

void TVynPlayStreamHub::SetCurrent(std::shared_ptr<TVynPlayStream> stream) {
  std::lock_guard lock(mutex_);
  current_ = std::move(stream);
}

std::shared_ptr<TVynPlayStream> TVynPlayStreamHub::TCookie::Get() {
  std::lock_guard lock(Mutex);
  return Stream;
}

int TVynPlayStreamHub::OpenCallback(void *hub, char *uri, mpv_stream_cb_info *info) {
  auto &self = *static_cast<TVynPlayStreamHub *>(hub);
  std::shared_ptr<TVynPlayStream> stream;
  {
    std::lock_guard lock(self.mutex_);
    stream = self.current_;
  }
  // Only the song the kernel opened last, so no other name can reach the program's cache.
  if (!stream || std::strcmp(uri, stream->Url().constData()) != 0 || !stream->Open())
    return MPV_ERROR_LOADING_FAILED;
  // The cookie lives in cookies_ until the hub is destroyed, because libmpv may still call cancel
  // after close.
  auto cookie = std::make_unique<TCookie>();
  cookie->Stream = stream;
  info->cookie = cookie.get();
  {
    std::lock_guard lock(self.mutex_);
    self.cookies_.push_back(std::move(cookie));
  }
  // Reads, seeks and sizes come on the demuxer thread before close; cancel may come on any
  // thread at any time, close once.
  info->read_fn = [](void *cookie, char *buffer, uint64_t count) -> int64_t {
    const auto stream = static_cast<TCookie *>(cookie)->Get();
    return stream ? stream->Read(buffer, count) : MPV_ERROR_GENERIC;
  };
  info->seek_fn = [](void *cookie, int64_t offset) -> int64_t {
    const auto stream = static_cast<TCookie *>(cookie)->Get();
    return stream ? stream->Seek(offset) : MPV_ERROR_GENERIC;
  };
  info->size_fn = [](void *cookie) -> int64_t {
    const auto stream = static_cast<TCookie *>(cookie)->Get();
    return stream ? stream->Size() : MPV_ERROR_UNSUPPORTED;
  };
  info->cancel_fn = [](void *cookie) {
    if (const auto stream = static_cast<TCookie *>(cookie)->Get())
      stream->Release();
  };
  info->close_fn = [](void *cookie) {
    auto &holder = *static_cast<TCookie *>(cookie);
    std::shared_ptr<TVynPlayStream> stream;
    {
      std::lock_guard lock(holder.Mutex);
      // The stream is moved out under the lock, so later callbacks on this cookie find it empty
      // and fail, while the cookie itself stays valid.
      stream = std::move(holder.Stream);
    }
    if (stream)
      stream->Release();
  };
  return 0;
}
