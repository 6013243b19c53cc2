#pragma once

// Runs the calling thread's Qt event loop until done() answers true or the time-out
// passes; answers done() at the end. For tests that wait on a result delivered through
// the event loop (a queued call, a signal, a child process).

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace ZydTest {

inline bool SpinUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
  if (done())
    return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done())
      loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  poll.start();
  loop.exec();
  return done();
}

} // namespace ZydTest
