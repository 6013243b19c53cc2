#pragma once

// The stream source: libmpv reads a song that is still downloading through the program's
// stream events, under a protocol of our own ("zydstream://<n>", one name per opened song).
//
// libmpv calls open, size, read and seek on its reader thread; the events 15, 16, 18, 19
// and 20 fire there and their handlers answer through the kernel's Set...Result calls
// before they return (the answer is kept per thread, so no other thread can change it).
// No libmpv call is made from these callbacks.
//
//   open (15):  -1 opens the stream; 0 refuses it.
//   size (16):  the size in bytes; 0 or less when unknown.
//   read:       each read first asks query (19) for at most ReadChunk bytes, which may
//               block until they are there (or the end of the file), then read (18) for
//               what query answered. A read answer of 0 is the end of the file, below 0 a
//               failure: the player then ends the song, and the kernel reports it failed.
//   seek (20):  -1 moves to the position, 0 refuses it.
//   close (17): fired on the user-interface thread, once per opened stream: when libmpv
//               closes or cancels the stream, or when the program closes the song.
//
// After a cancel (libmpv stopping the song, or the program's Close) every call answers a
// failure at once without an event; a read blocked in a handler is released by that
// handler's owner on the close event.

#include <QByteArray>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct mpv_handle;
struct mpv_stream_cb_info;
class TVynPlayEventSinks;

class TVynPlayStream : public std::enable_shared_from_this<TVynPlayStream> {
public:
  // The largest read asked of the program at a time, so a read waits for no more data than
  // the player needs next (it asks for 128 KiB at once).
  static constexpr int ReadChunk = 16 * 1024;

  // Asks the owner, on any thread, to fire the close event on the user-interface thread.
  using TCloseRequest = std::function<void(const std::shared_ptr<TVynPlayStream> &stream)>;

  TVynPlayStream(quint64 id, std::shared_ptr<TVynPlayEventSinks> sinks, TCloseRequest onClose);

  QByteArray Url() const;
  // Any thread: every later call fails at once.
  void Cancel();
  // A read answered a failure: the song did not end at its end.
  bool Failed() const { return failed_; }
  // True once, after the stream was opened: the caller fires the close event.
  bool TakeClose();

  // Keeps Value as the answer when the calling thread is inside the event DispId.
  static void Answer(int dispId, qint64 value);
  // Adds the protocol to a player; Hub serves its opens and outlives the player.
  static int Register(mpv_handle *mpv, class TVynPlayStreamHub *hub);

private:
  friend class TVynPlayStreamHub;
  bool Open();
  qint64 Read(char *buffer, quint64 count);
  qint64 Seek(qint64 offset);
  qint64 Size();
  // Cancels the stream and asks for the close event (fired once, whoever asks first).
  void Release();
  qint64 Ask(int dispId, QVariantList params);

  const quint64 id_;
  const std::shared_ptr<TVynPlayEventSinks> sinks_;
  const TCloseRequest onClose_;
  std::atomic<bool> cancelled_ = false;
  std::atomic<bool> failed_ = false;
  std::atomic<bool> opened_ = false;
  std::atomic<bool> closeTaken_ = false;
};

// The one stream libmpv may open: the one of the song the kernel opened last.
class TVynPlayStreamHub {
public:
  void SetCurrent(std::shared_ptr<TVynPlayStream> stream);

private:
  friend class TVynPlayStream;
  static int OpenCallback(void *hub, char *uri, mpv_stream_cb_info *info);

  // What libmpv holds for one opened stream. libmpv may call cancel from another thread
  // after close has run, so a cookie is never freed while libmpv lives: close only lets go
  // of the stream, and the hub (which outlives libmpv's handle) frees the cookies.
  struct TCookie {
    std::mutex Mutex;
    std::shared_ptr<TVynPlayStream> Stream; // guarded by Mutex; empty once closed
    std::shared_ptr<TVynPlayStream> Get();
  };

  std::mutex mutex_;
  std::shared_ptr<TVynPlayStream> current_;       // guarded by mutex_
  std::vector<std::unique_ptr<TCookie>> cookies_; // guarded by mutex_
};
