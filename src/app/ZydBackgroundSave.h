#pragma once

// One stored file of the services saved off the window's thread (the finished-downloads
// catalog, the play queue): its bytes are made in steps of a few milliseconds on the core's
// clock (the source's MakeAhead), taken at once (Take) and written by a thread of its own
// (TUltraDownloadSaver: a temporary file synced and renamed over the old one, so a kill at
// any moment leaves the file before or the file after).
//
// The asks of one turn of the event loop make one save, and the next save is made once the
// one before is written, and no sooner than SpacingMs after it began: while songs finish
// many a second, the file is made about once in that time instead of back to back. A
// source that tells its changes (ChangesMarked: a change made while a save is made goes
// into it) has an ask met by the save under way; another's ask while a save is made makes
// the next one. A write that fails is tried again at the next ask and
// after RetryMs; the first failure after a write that succeeded (or the first of all) is
// told (OnNotSaved, with its errno), and told again only after a later success.
//
// Saves are numbered from 1 in the order they are handed to the writer: NextSave() is the
// first save that holds a change made now (asked for now, for a source that tells none), and
// OnWritten reports each save, in order; a save on disk holds every change an earlier one did.
//
// UI thread only; the writer reports through a message posted to this thread.

#include "Components/EasySystem/Core/Storage/UltraStream.h"

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class TUltraDownloadSaver;
namespace Platform {
class MessageTarget;
}

class TZydBackgroundSave {
public:
  static constexpr qint64 StepMs = 4;
  static constexpr qint64 SpacingMs = 1000;

  struct TSource {
    // Makes ahead of the next Take until the core's clock reaches UntilTick; true once
    // nothing is left to make.
    std::function<bool(qint64 untilTick)> MakeAhead;
    // The file's bytes now (what was made ahead taken).
    std::function<TUltraMemoryBlocks()> Take;
    bool ChangesMarked = true;
    // The save under way is let go (Drop); the next MakeAhead begins anew. May be empty.
    std::function<void()> LetGo;
  };

  TZydBackgroundSave(QString fileName, TSource source, int retryMs);
  // The saves the writer holds are written first.
  ~TZydBackgroundSave();
  TZydBackgroundSave(const TZydBackgroundSave &) = delete;
  TZydBackgroundSave &operator=(const TZydBackgroundSave &) = delete;

  // Save is on disk (Ok) or its write failed; Now: inside Finish, else from the event loop.
  std::function<void(quint64 save, bool ok, bool now)> OnWritten;
  // A write failed (Error: its errno) after none had or after one that succeeded.
  std::function<void(int error)> OnNotSaved;

  const QString &FileName() const { return fileName_; }
  // A change: it is saved soon.
  void Ask();
  // The saves asked for are made now and written; true when the last is on disk (or none
  // was due and the last written is).
  bool Finish();
  // A whole save written elsewhere takes over: the save being made is let go, a copy that
  // waits for the writer is dropped, one being written is waited for.
  void Drop();
  quint64 NextSave() const { return made_ + (making_ && !source_.ChangesMarked ? 2 : 1); }
  // A save is asked for and not yet handed to the writer, or is with the writer.
  bool Busy() const { return due_ || writing_; }

private:
  // Makes the save asked for (Sliced: a step, the next one timed) and hands it to the
  // writer; nothing while one is written.
  void Make(bool sliced);
  void Reported(quint64 save, bool ok, int error, bool now);
  // The first step of the next save: at once, or SpacingMs after the last save began.
  void StartSoon();
  qint64 SpacingLeft() const;

  const QString fileName_;
  const TSource source_;
  const int retryMs_;
  std::unique_ptr<TUltraDownloadSaver> saver_;
  std::unique_ptr<Platform::MessageTarget> target_;
  quint32 msgWritten_ = 0;
  QTimer timer_;         // the next step, or the retry
  bool due_ = false;     // a change waits for a save
  bool making_ = false;  // the steps of a save have begun
  bool again_ = false;   // an ask came while a save was made of a source that tells nothing
  bool writing_ = false; // a save is with the writer
  bool retrying_ = false;
  bool failing_ = false; // the last write failed (and was told)
  quint64 made_ = 0;     // the saves handed to the writer
  quint64 reported_ = 0; // the last of them whose report was taken
  bool lastOk_ = true;
  qint64 lastBegun_ = 0; // the core's tick at the first step of the last save
  bool anyBegun_ = false;
};
