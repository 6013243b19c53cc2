#include "Modules/PlayerKernel/VynPlayKernel.h"

#include "Components/Platform/SyncQueue.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/CommonLib/VynPlayerIntf.h"
#include "Modules/PlayerKernel/VynPlayEventSinks.h"
#include "Modules/PlayerKernel/VynPlaySource.h"
#include "Modules/PlayerKernel/VynPlayStream.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <climits>
#include <clocale>
#include <cmath>
#include <mpv/client.h>
#include <utility>
#include <vector>

namespace {

// No user configuration, scripts (the user's or the built-in statistics, console and
// profile ones), downloader, terminal output, key bindings or on-screen controller; the
// player stays alive without a file; and it follows no reference from inside a file
// (playlists, HLS segments, linked files), so it reads nothing but what the kernel opened.
// The built-in scripts run on threads of their own and set up fonts there, reading the
// environment while the program's other libraries start.
constexpr std::pair<const char *, const char *> kOptions[] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"ytdl", "no"},
    {"terminal", "no"},
    {"input-default-bindings", "no"},
    {"osc", "no"},
    {"idle", "yes"},
    {"access-references", "no"},
};

enum : quint64 { kObserveDuration = 1, kObserveTimePos, kObserveCoreIdle };
// Reply tag of the unpause sent by Play and Resume; the loads are tagged with their
// session's number, which stays far below it.
constexpr quint64 kReplyUnpause = ~quint64(0);

constexpr int kVolumeMax = 100;
constexpr qint64 kMovedIntervalMs = 250;

qint64 Milliseconds(double seconds) {
  return std::llround(seconds * 1000.0);
}

// The TVynSongType of a file: its content when it is on disk (a song saved under another
// format's extension plays by its content), else its name's extension; -1 when neither
// tells or the media-formats module is missing.
int MediaTypeOf(const QString &fileName) {
  if (!VynMediaFormats)
    return -1;
  IVynFormats &formats = *VynMediaFormats;
  TVynFormatsLock lock(formats);
  QString onDisk;
  switch (VynPlaySourceOf(fileName)) {
  case TVynPlaySourceKind::LocalFile:
    onDisk = fileName;
    break;
  case TVynPlaySourceKind::CacheStream:
    onDisk = VynPartialFileName(fileName);
    break;
  default:
    break;
  }
  if (!onDisk.isEmpty()) {
    const int real = formats.GetRealFormat(onDisk);
    if (real >= 0)
      return real;
  }
  auto format = formats.GetFormat();
  format->SetExtension(QFileInfo(fileName).suffix());
  return format->FormatIndex();
}

class TVynPlayKernelObject : public IVynPlayKernelObject {
public:
  explicit TVynPlayKernelObject(QString fileName) : fileName_(std::move(fileName)) {}
  int GetMediaType() override { return MediaTypeOf(fileName_); }
  bool GetCacheUsed() override { return VynIsCachedUrl(fileName_); }
  quint8 GetTimeFormat() override { return 0; }

private:
  QString fileName_;
};

// One opening of a file, from Open (or Play after an end) to its end.
struct TVynPlaySession {
  quint64 Id = 0;
  QString Name;                           // what the kernel reports; ChangeFileName moves it
  std::shared_ptr<TVynPlayStream> Stream; // none for a file or a link
  qint64 EntryId = 0;                     // libmpv's playlist entry, once the load answered
  bool Loaded = false;
  bool MaxValueSent = false;
  bool Started = false; // OnAfterPlay was fired
  bool Ended = false;
  qint64 Duration = 0;
  qint64 Position = 0;
};

class TVynPlayKernel : public IVynPlayCenter, public std::enable_shared_from_this<TVynPlayKernel> {
public:
  ~TVynPlayKernel() override;
  bool Initialize(const TVynPlayKernelOptions &extraOptions);

  QString GetFileName() override { return fileName_; }
  void SetFileName(const QString &value) override { fileName_ = value; }
  void CloseKernel() override;
  bool Open() override;
  void Close() override;
  void Pause() override;
  void Resume() override;
  void Play() override;
  void Stop() override;
  qint64 GetDuration() override { return session_ ? session_->Duration : 0; }
  bool GetPlaying() override { return Active() && !wantPause_; }
  bool GetShuffled() override { return shuffled_; }
  void SetShuffled(bool value) override { shuffled_ = value; }
  bool GetRepeated() override { return repeated_; }
  void SetRepeated(bool value) override { repeated_ = value; }
  int GetVolumeMax() override { return kVolumeMax; }
  int GetVolumeMin() override { return 0; }
  void SetVolume(int value) override;
  void SetDirectSoundUsed(bool value) override { directSoundUsed_ = value; }
  void SetDirectSoundVolumeFixed(bool value) override { directSoundVolumeFixed_ = value; }
  void SetStreamFileOpenResult(int value) override {
    TVynPlayStream::Answer(pceStreamFileOpen, value);
  }
  void SetStreamFileLenResult(qint64 value) override {
    TVynPlayStream::Answer(pceStreamFileLen, value);
  }
  void SetStreamFileReadResult(int value) override {
    TVynPlayStream::Answer(pceStreamFileRead, value);
  }
  void SetStreamFileQueryResult(int value) override {
    TVynPlayStream::Answer(pceStreamFileQuery, value);
  }
  void SetStreamFileSeekResult(int value) override {
    TVynPlayStream::Answer(pceStreamFileSeek, value);
  }
  std::shared_ptr<IVynPlayKernelObject> GetKernelObject() override;
  void ChangeFileName(const QString &value) override;
  void SetVideoWindow(quintptr window) override;
  int GetPosition() override;
  void SetPosition(int value) override;
  void Advise(const std::shared_ptr<IVynPlayCenterEvents> &sink) override { sinks_->Advise(sink); }
  void Unadvise(const std::shared_ptr<IVynPlayCenterEvents> &sink) override {
    sinks_->Unadvise(sink);
  }

private:
  // Posts one drain at a time to the kernel's thread; called by libmpv on any thread.
  struct TWaker {
    std::atomic<bool> Posted = false;
    std::shared_ptr<Platform::SyncQueue> Queue;
    std::weak_ptr<TVynPlayKernel> Kernel;
    static void Wake(void *waker);
  };

  void CheckThread() const { Q_ASSERT(queue_->IsCurrent()); }
  bool Active() const { return session_ && !session_->Ended; }
  // The session libmpv is playing now: its load answered and libmpv started its entry.
  bool IsCurrent(const std::shared_ptr<TVynPlaySession> &session) const {
    return session && !session->Ended && session->EntryId != 0 && session->EntryId == playingEntry_;
  }
  void Fire(int dispId);
  bool StartSession(const QString &name, bool play);
  // Ends the active file by the program's request: stops the player, fires OnStop.
  void StopActive();
  // Stops the file and forgets it.
  void DropSession();
  // Cancels the session's stream and fires its close event now.
  void CloseStream(const std::shared_ptr<TVynPlaySession> &session);
  void StreamClosed(const std::shared_ptr<TVynPlayStream> &stream);
  void Unpause();
  void PlayStarted();
  void Terminate();

  void Command(std::initializer_list<const char *> args, quint64 tag = 0);
  void SetPauseProperty(bool paused, quint64 tag);

  void Drain();
  void OnReply(quint64 tag, int error, qint64 entryId);
  void OnFileLoaded();
  void OnPlaybackRestart();
  // Reports a start seen in this drain. Kept to the drain's end, since libmpv hands out
  // property changes (the duration) only after its queued events.
  void FlushStart();
  void OnDuration(double seconds);
  void OnTimePos(double seconds);
  void OnCoreIdle(bool idle);
  void OnEndFile(qint64 entryId, int reason);

  mpv_handle *mpv_ = nullptr;
  std::shared_ptr<Platform::SyncQueue> queue_;
  std::unique_ptr<TWaker> waker_;
  std::unique_ptr<TVynPlayStreamHub> streams_;
  std::shared_ptr<TVynPlayEventSinks> sinks_ = std::make_shared<TVynPlayEventSinks>();

  QString fileName_;
  std::shared_ptr<TVynPlaySession> session_;
  quint64 lastSessionId_ = 0;
  qint64 playingEntry_ = 0; // the entry libmpv started last, 0 after its end
  bool wantPause_ = true;
  bool awaitingPlay_ = false; // OnPlaying is due at the next playback start
  bool coreIdle_ = true;      // libmpv's last report: not playing
  bool startPending_ = false; // a playback start was seen in this drain
  QElapsedTimer lastMoved_;

  bool shuffled_ = false;
  bool repeated_ = false;
  bool directSoundUsed_ = true;
  bool directSoundVolumeFixed_ = true;
};

void TVynPlayKernel::TWaker::Wake(void *waker) {
  auto &self = *static_cast<TWaker *>(waker);
  if (self.Posted.exchange(true))
    return;
  self.Queue->Post([kernel = self.Kernel] {
    if (auto alive = kernel.lock())
      alive->Drain();
  });
}

bool TVynPlayKernel::Initialize(const TVynPlayKernelOptions &extraOptions) {
  queue_ = Platform::SyncQueue::Current();
  // libmpv refuses to start unless numbers are read the C way; the application object has
  // set the user's locale by now, and Qt itself does not depend on this category.
  std::setlocale(LC_NUMERIC, "C");
  mpv_ = mpv_create();
  if (!mpv_)
    return false;
  for (const auto &[name, value] : kOptions)
    mpv_set_option_string(mpv_, name, value);
  for (const auto &[name, value] : extraOptions)
    mpv_set_option_string(mpv_, name.constData(), value.constData());
  if (mpv_initialize(mpv_) < 0) {
    Terminate();
    return false;
  }
  mpv_observe_property(mpv_, kObserveDuration, "duration", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_, kObserveTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_, kObserveCoreIdle, "core-idle", MPV_FORMAT_FLAG);
  streams_ = std::make_unique<TVynPlayStreamHub>();
  TVynPlayStream::Register(mpv_, streams_.get());
  waker_ = std::make_unique<TWaker>();
  waker_->Queue = queue_;
  waker_->Kernel = weak_from_this();
  mpv_set_wakeup_callback(mpv_, &TWaker::Wake, waker_.get());
  return true;
}

TVynPlayKernel::~TVynPlayKernel() {
  if (session_ && session_->Stream)
    session_->Stream->Cancel();
  Terminate();
}

void TVynPlayKernel::Terminate() {
  // Joins libmpv's threads, so no callback runs after this; the waker and the stream hub
  // they use go after it.
  if (mpv_)
    mpv_terminate_destroy(std::exchange(mpv_, nullptr));
}

void TVynPlayKernel::Fire(int dispId) {
  QVariantList params;
  sinks_->Fire(dispId, params);
}

void TVynPlayKernel::Command(std::initializer_list<const char *> args, quint64 tag) {
  std::vector<const char *> list(args);
  list.push_back(nullptr);
  mpv_command_async(mpv_, tag, list.data());
}

void TVynPlayKernel::SetPauseProperty(bool paused, quint64 tag) {
  int flag = paused ? 1 : 0;
  mpv_set_property_async(mpv_, tag, "pause", MPV_FORMAT_FLAG, &flag);
}

bool TVynPlayKernel::StartSession(const QString &name, bool play) {
  CheckThread();
  if (!mpv_)
    return false;
  const TVynPlaySourceKind kind = VynPlaySourceOf(name);
  if (kind == TVynPlaySourceKind::None)
    return false;
  if (Active()) {
    // The new load ends the old file in libmpv, which cancels its stream.
    session_->Ended = true;
    Fire(pceStop);
  }
  auto session = std::make_shared<TVynPlaySession>();
  session->Id = ++lastSessionId_;
  session->Name = name;
  QByteArray url;
  if (kind == TVynPlaySourceKind::CacheStream) {
    session->Stream = std::make_shared<TVynPlayStream>(
        session->Id, sinks_, [kernel = weak_from_this(), queue = queue_](const auto &stream) {
          queue->Post([kernel, stream] {
            if (auto alive = kernel.lock())
              alive->StreamClosed(stream);
          });
        });
    url = session->Stream->Url();
  } else {
    url = kind == TVynPlaySourceKind::LocalFile ? QFile::encodeName(name) : name.toUtf8();
  }
  streams_->SetCurrent(session->Stream);
  session_ = session;
  wantPause_ = !play;
  awaitingPlay_ = play;
  SetPauseProperty(wantPause_, 0);
  Command({"loadfile", url.constData(), "replace"}, session->Id);
  return true;
}

bool TVynPlayKernel::Open() {
  if (StartSession(fileName_, false))
    return true;
  // Nothing is open after a refused name, so a later Play cannot bring back the song before.
  if (mpv_)
    DropSession();
  return false;
}

void TVynPlayKernel::StopActive() {
  if (!Active())
    return;
  session_->Ended = true;
  awaitingPlay_ = false;
  Command({"stop"});
  Fire(pceStop);
}

void TVynPlayKernel::Stop() {
  CheckThread();
  if (Active())
    StopActive();
  else
    Fire(pceStop);
}

void TVynPlayKernel::CloseStream(const std::shared_ptr<TVynPlaySession> &session) {
  if (!session || !session->Stream)
    return;
  session->Stream->Cancel();
  StreamClosed(session->Stream);
}

void TVynPlayKernel::StreamClosed(const std::shared_ptr<TVynPlayStream> &stream) {
  if (stream->TakeClose())
    Fire(pceStreamFileClose);
}

void TVynPlayKernel::DropSession() {
  const auto session = session_;
  StopActive();
  // A handler of OnStop may have opened the next file already.
  if (session_ != session)
    return;
  session_.reset();
  streams_->SetCurrent(nullptr);
  awaitingPlay_ = false;
}

void TVynPlayKernel::Close() {
  CheckThread();
  CloseStream(session_);
  DropSession();
  Fire(pceClose);
}

void TVynPlayKernel::CloseKernel() {
  CheckThread();
  if (!mpv_)
    return;
  CloseStream(std::exchange(session_, nullptr));
  Terminate();
  Fire(pceKernelClose);
}

void TVynPlayKernel::Pause() {
  CheckThread();
  if (!Active() || wantPause_)
    return;
  wantPause_ = true;
  awaitingPlay_ = false;
  SetPauseProperty(true, 0);
}

void TVynPlayKernel::Unpause() {
  wantPause_ = false;
  awaitingPlay_ = true;
  SetPauseProperty(false, kReplyUnpause);
}

void TVynPlayKernel::Resume() {
  CheckThread();
  if (Active() && wantPause_)
    Unpause();
}

void TVynPlayKernel::Play() {
  CheckThread();
  if (!session_)
    return;
  if (session_->Ended)
    StartSession(session_->Name, true);
  else if (wantPause_)
    Unpause();
}

void TVynPlayKernel::SetVolume(int value) {
  CheckThread();
  if (!mpv_)
    return;
  double volume = std::clamp(value, 0, kVolumeMax);
  mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

void TVynPlayKernel::SetVideoWindow(quintptr window) {
  CheckThread();
  if (!mpv_)
    return;
  // Applies when libmpv next makes its video output; -1 is its own window.
  int64_t id = window ? static_cast<int64_t>(window) : -1;
  mpv_set_property_async(mpv_, 0, "wid", MPV_FORMAT_INT64, &id);
  // Only EGL on X11 can draw into an X11 window, so the "gpu" output starts no other
  // context. Its automatic probe would also try the Vulkan display context, whose failed
  // start in libmpv 0.35 closes descriptor 0, which it never opened: the program's
  // standard input, or at the next video the X connection that got 0 in the meantime.
  // Where EGL cannot start either, the next output of the "vo" list takes over.
  const char *context = window ? "x11egl" : "auto";
  mpv_set_property_async(mpv_, 0, "gpu-context", MPV_FORMAT_STRING, &context);
}

std::shared_ptr<IVynPlayKernelObject> TVynPlayKernel::GetKernelObject() {
  if (fileName_.isEmpty())
    return nullptr;
  return std::make_shared<TVynPlayKernelObject>(fileName_);
}

void TVynPlayKernel::ChangeFileName(const QString &value) {
  fileName_ = value;
  if (session_)
    session_->Name = value;
}

int TVynPlayKernel::GetPosition() {
  return session_ ? static_cast<int>(std::clamp<qint64>(session_->Position, 0, INT_MAX)) : 0;
}

void TVynPlayKernel::SetPosition(int value) {
  CheckThread();
  if (!mpv_ || !Active() || !session_->Loaded)
    return;
  const QByteArray seconds = QByteArray::number(std::max(value, 0) / 1000.0, 'f', 3);
  Command({"seek", seconds.constData(), "absolute"});
}

void TVynPlayKernel::PlayStarted() {
  awaitingPlay_ = false;
  const auto session = session_;
  Fire(pcePlaying);
  if (session_ != session || session->Started)
    return;
  session->Started = true;
  Fire(pceAfterPlay);
  lastMoved_.invalidate();
}

void TVynPlayKernel::Drain() {
  const auto self = shared_from_this(); // a handler may drop every other reference
  waker_->Posted = false;
  // Each event's data is copied before a handler runs: a handler may drain again (a nested
  // event loop) or close the kernel, and either ends the event's life.
  while (mpv_) {
    const mpv_event &event = *mpv_wait_event(mpv_, 0);
    switch (event.event_id) {
    case MPV_EVENT_NONE:
      FlushStart();
      return;
    case MPV_EVENT_COMMAND_REPLY: {
      qint64 entryId = 0;
      const mpv_node &result = static_cast<mpv_event_command *>(event.data)->result;
      if (result.format == MPV_FORMAT_NODE_MAP)
        for (int i = 0; i < result.u.list->num; ++i)
          if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
              result.u.list->values[i].format == MPV_FORMAT_INT64)
            entryId = result.u.list->values[i].u.int64;
      OnReply(event.reply_userdata, event.error, entryId);
      break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
      OnReply(event.reply_userdata, event.error, 0);
      break;
    case MPV_EVENT_START_FILE:
      playingEntry_ = static_cast<mpv_event_start_file *>(event.data)->playlist_entry_id;
      break;
    case MPV_EVENT_FILE_LOADED:
      OnFileLoaded();
      break;
    case MPV_EVENT_PLAYBACK_RESTART:
      OnPlaybackRestart();
      break;
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto &property = *static_cast<mpv_event_property *>(event.data);
      if (event.reply_userdata == kObserveCoreIdle && property.format == MPV_FORMAT_FLAG)
        OnCoreIdle(*static_cast<int *>(property.data) != 0);
      else if (property.format != MPV_FORMAT_DOUBLE)
        break;
      else if (event.reply_userdata == kObserveDuration)
        OnDuration(*static_cast<double *>(property.data));
      else if (event.reply_userdata == kObserveTimePos)
        OnTimePos(*static_cast<double *>(property.data));
      break;
    }
    case MPV_EVENT_END_FILE: {
      const auto &end = *static_cast<mpv_event_end_file *>(event.data);
      OnEndFile(end.playlist_entry_id, end.reason);
      break;
    }
    default:
      break;
    }
  }
}

void TVynPlayKernel::OnReply(quint64 tag, int error, qint64 entryId) {
  if (tag == kReplyUnpause) {
    // The unpause is in effect; when libmpv never reported the pause, it is playing
    // already and no start will be reported.
    if (!coreIdle_)
      OnPlaybackRestart();
    return;
  }
  if (!session_ || tag != session_->Id || session_->Ended)
    return;
  if (error < 0) {
    session_->Ended = true;
    awaitingPlay_ = false;
    Fire(pcePlayFailed);
    return;
  }
  session_->EntryId = entryId;
}

void TVynPlayKernel::OnFileLoaded() {
  const auto session = session_;
  if (!IsCurrent(session) || session->Loaded)
    return;
  session->Loaded = true;
  Fire(pceAfterOpen);
  if (session_ == session && session->Duration > 0 && !session->MaxValueSent) {
    session->MaxValueSent = true;
    Fire(pceSetMaxValue);
  }
}

void TVynPlayKernel::OnPlaybackRestart() {
  startPending_ = true;
}

void TVynPlayKernel::FlushStart() {
  if (std::exchange(startPending_, false) && awaitingPlay_ && !wantPause_ && IsCurrent(session_) &&
      session_->Loaded)
    PlayStarted();
}

void TVynPlayKernel::OnCoreIdle(bool idle) {
  coreIdle_ = idle;
  if (!idle)
    OnPlaybackRestart();
}

void TVynPlayKernel::OnDuration(double seconds) {
  const auto session = session_;
  if (!IsCurrent(session) || seconds <= 0)
    return;
  session->Duration = Milliseconds(seconds);
  if (session->Loaded && !session->MaxValueSent) {
    session->MaxValueSent = true;
    Fire(pceSetMaxValue);
  }
}

void TVynPlayKernel::OnTimePos(double seconds) {
  const auto session = session_;
  if (!IsCurrent(session) || !session->Loaded)
    return;
  session->Position = std::max<qint64>(Milliseconds(seconds), 0);
  if (!session->Started || (lastMoved_.isValid() && lastMoved_.elapsed() < kMovedIntervalMs))
    return;
  lastMoved_.start();
  Fire(pceStreamMoved);
}

void TVynPlayKernel::OnEndFile(qint64 entryId, int reason) {
  FlushStart(); // a song too short to be seen playing still starts before it ends
  if (entryId == playingEntry_)
    playingEntry_ = 0;
  const auto session = session_;
  if (!session || session->Ended || session->EntryId != entryId)
    return;
  session->Ended = true;
  awaitingPlay_ = false;
  switch (reason) {
  case MPV_END_FILE_REASON_EOF:
    // libmpv reads a failed stream read as the end of the file.
    Fire(session->Stream && session->Stream->Failed() ? pcePlayFailed : pcePlayComplete);
    break;
  case MPV_END_FILE_REASON_STOP:
  case MPV_END_FILE_REASON_QUIT:
    Fire(pceStop);
    break;
  default: // an error, or a playlist (which the player refuses to follow)
    Fire(pcePlayFailed);
    break;
  }
}

} // namespace

void RegisterPlayerKernelModule(const TVynPlayKernelOptions &extraOptions) {
  Platform::RegisterModule(VynPlayCenterProgId,
                           [extraOptions]() -> std::shared_ptr<Platform::IModule> {
                             auto kernel = std::make_shared<TVynPlayKernel>();
                             if (!kernel->Initialize(extraOptions))
                               return nullptr;
                             return kernel;
                           });
}
