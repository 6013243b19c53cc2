#pragma once

// The companions of a download job: its mirrors (a URL with its connection), its planned
// slices (byte ranges of the target file with their progress) and its list of fast URLs.
// Each class is at the same time the list of its kind: the job's Urls, DownSliceItems,
// UnusedSliceItems and high-speed list are objects of these classes whose children are
// the entries.
//
// Mirror block: Integer version (1), String Url, the connection's block, then the
//   TUltraItemObject block. Another version reads neither Url nor the connection.
// Slice block: Integer version (2), Int64 Size, Int64 Start, Int64 Downloaded, then the
//   TUltraItemObject block (the child slices). Version 1 holds the three as Integers;
//   another version reads none of them. Reading first drops the slice's children.
// A list holds children of its own class only: a stored child of another class is damage.
// The high-speed entries are not stored.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "online/download/UltraDownloadFileItem.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

class QTimer;

// One mirror of a job. The job wires the hooks below to its own messages; the mirror turns
// its connection's events into them.
class TUltraMultiDownloadUrlItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraMultiDownloadUrlItem)
  using TMirrorEvent = std::function<void(TUltraMultiDownloadUrlItem *mirror)>;

  static constexpr int RetryDelayMs = 5000;

  explicit TUltraMultiDownloadUrlItem(TUltraLinkObject *owner = nullptr);
  ~TUltraMultiDownloadUrlItem() override;

  QString Url;
  qint64 WrittenSize = 0; // bytes of the connection's current range written to the file
  qint64 QueuedSize = 0;  // bytes of the range after those, handed to the job's writer
  quint32 RangeEpoch = 0; // changes with each new range, so a late write report of an old
                          // range leaves the new one alone
  qint32 RetryCount = 0;
  float Speed = 0; // bytes per second since the last start
  TUltraDownloadFileItem *Connection() const { return connection_.get(); }
  bool Closed() const { return closed_; }
  // Runs when the connection reports closed (after the closed flag is set).
  std::function<void()> Continuation;

  // The job's side: the connection's request ended well; a failed request's retry is due
  // (RetryPause() after the failure, at once for a refusal for good, only while JobActive
  // answers true); a block was accepted (the connection's LastBuffer); a size request was
  // answered.
  TMirrorEvent OnConnectionDone;
  TMirrorEvent OnRetryDue;
  TMirrorEvent OnConnectionData;
  TMirrorEvent OnSizeDone;
  std::function<bool()> JobActive;

  // Starts the connection's data request on Url.
  void StartData();
  // Asks Url for its size.
  void StartSize();
  // Stops the retry timer and the connection, and updates the speed.
  void StopMirror();
  // Speed := the connection's ReceivedSize per second since the last start.
  void UpdateSpeed();
  // The retry timer is waiting.
  bool RetryPending() const;
  // The pause before the next try of a failed request: a sixteenth of the retry delay
  // (RetryDelayMs) while no retry was spent, doubling with each retry spent (RetryCount),
  // at most the retry delay.
  int RetryPause() const;
  // Runs Next once RetryPause() is over, while JobActive answers true, instead of the job's
  // failure rule; a stop of the mirror, or its next failure, drops it.
  void RetryAfterPause(std::function<void()> Next);
  // Tests: the retry delay (0: RetryDelayMs).
  static void SetRetryDelayForTesting(int Ms);

  // A stored child of another class is damage.
  std::unique_ptr<TUltraLinkObject> CreateItemByClassName(const QString &className) override;
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  void Begin();
  void RetryTick();
  static auto Fields();

  std::unique_ptr<TUltraDownloadFileItem> connection_;
  void StartRetryTimer(int ms);

  std::unique_ptr<QTimer> retryTimer_; // made on first use
  std::function<void()> pausedRetry_;  // what runs when the retry timer ends, if set
  QElapsedTimer started_;
  bool closed_ = false;
};

// One planned byte range of the target file, and the sorted list of them (ascending Start;
// a slice with the Start of a listed one is not added). An unused slice is the pair
// (Start, length) with the length in Downloaded.
class TUltraDownSliceItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraDownSliceItem)
  explicit TUltraDownSliceItem(TUltraLinkObject *owner = nullptr);

  qint64 Size = 0;       // planned length (of the list: the target file's size)
  qint64 Start = 0;      // file offset
  qint64 Downloaded = 0; // bytes done from Start

  // Size above 0: adds the slice (Start, Downloaded, Size), false when one with that Start
  // is there. Otherwise updates the slice holding Start (the one starting there, or whose
  // done part covers it, else the last one starting before it with no other slice in
  // between): starting there, its Downloaded := Downloaded; else, when Start lies within
  // or at the end of its done part, it grows to reach Start + Downloaded. False when no
  // slice holds Start, or Start lies past that slice's done part (a gap is never counted).
  bool AddRange(qint64 Start, qint64 Downloaded, qint64 Size);
  TUltraDownSliceItem *GetItem(int Index) const;

  // A stored child of another class is damage.
  std::unique_ptr<TUltraLinkObject> CreateItemByClassName(const QString &className) override;
  // The sign of Start minus Other's Start.
  qint32 Compare(const TUltraLinkObject *other) const override;
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

// A URL with its measured speed, and the sorted list of them (fastest first; an entry
// within one byte per second of a listed one is not added).
class TUltraMultiDownloadHighSpeedUrl : public TUltraItemObject {
  ULTRA_CLASS(TUltraMultiDownloadHighSpeedUrl)
  explicit TUltraMultiDownloadHighSpeedUrl(TUltraLinkObject *owner = nullptr);

  QString Url;
  float Speed = 0; // bytes per second

  // Adds an entry; false when one of nearly the same speed is there.
  bool AddUrl(const QString &Url, float Speed);
  TUltraMultiDownloadHighSpeedUrl *GetItem(int Index) const;

  // Other's Speed minus this one's, truncated.
  qint32 Compare(const TUltraLinkObject *other) const override;
  std::unique_ptr<TUltraLinkObject> CreateItemByClassName(const QString &className) override;
};
