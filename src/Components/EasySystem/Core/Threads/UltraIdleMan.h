#pragma once

// A list of idle handlers: each runs whenever the UI thread's event loop has nothing left
// to do and is about to wait for the next event. No timer is involved, so an idle program
// stays asleep.

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class TUltraIdleMan;

// One handler slot; made empty by AddIdleHandler, filled by its caller. An empty slot is
// skipped.
struct TUltraIdleSlot {
  std::function<void(TUltraIdleMan *Sender)> Handler;
};

class TUltraIdleMan : public QObject {
public:
  // Takes part in the UI thread's idle processing from now on; make it on the UI thread.
  explicit TUltraIdleMan(QObject *Owner = nullptr);
  ~TUltraIdleMan() override;

  // Appends a new empty slot; it stays owned by the manager and valid until ClearHandlers.
  TUltraIdleSlot &AddIdleHandler();
  // Frees every slot.
  void ClearHandlers();
  int Count() const { return static_cast<int>(slots_.size()); }

  // Runs every filled slot in the order the slots were added, with this manager as Sender.
  // Called once per idle pass; exceptions of a handler are dropped.
  void DoIdle();

private:
  std::vector<std::unique_ptr<TUltraIdleSlot>> slots_;
  QMetaObject::Connection idleConnection_;
};
