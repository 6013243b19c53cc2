#pragma once

// The download job's slow check: every ten seconds (of UltraTickCount) the job compares
// the bytes done since the base with 10 KiB per second; a slow job restarts (up to its
// allowed count), a fast one moves the base to now.

#include <QtGlobal>

class TUltraDownloadSlowWatch {
public:
  static constexpr qint64 CheckMs = 10000;
  static constexpr double SlowBytesPerSecond = 10240.0;

  // The base the speed is measured from.
  void Rebase(qint64 Now, qint64 Done) {
    baseTick_ = Now;
    baseDone_ = Done;
  }
  // A check ran (or the checks began) at Now.
  void Checked(qint64 Now) { lastCheck_ = Now; }
  bool CheckDue(qint64 Now) const { return Now - lastCheck_ > CheckMs; }
  // Fewer than SlowBytesPerSecond were done since the base.
  bool Slow(qint64 Now, qint64 Done) const {
    return Now != baseTick_ &&
           double(Done - baseDone_) / (double(Now - baseTick_) / 1000.0) < SlowBytesPerSecond;
  }

private:
  qint64 baseTick_ = 0, baseDone_ = 0, lastCheck_ = 0;
};
