#pragma once

// Ends the test program with a failure when a test body hangs (a deadlock), instead of
// blocking CI until its global time-out. Arm one at the top of any test that waits on
// another thread:
//   ZydTest::Watchdog watchdog(5s);

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace ZydTest {

// The watching thread sleeps in poll() on an eventfd that the destructor signals: a plain
// system call, which every thread checker follows (a timed condition wait is not followed
// by all of them, and reads as a data race there).
class Watchdog {
public:
  explicit Watchdog(std::chrono::milliseconds limit) {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "?";
    thread_ = std::thread([this, limit, name] {
      const auto deadline = std::chrono::steady_clock::now() + limit;
      pollfd wake{wake_, POLLIN, 0};
      while (!disarmed_.load()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          std::fprintf(stderr, "\n[  HUNG    ] %s did not finish within %lld ms\n", name.c_str(),
                       static_cast<long long>(limit.count()));
          std::fflush(stderr);
          std::_Exit(1);
        }
        if (::poll(&wake, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
          break; // no way to wait: the test runs unwatched
      }
    });
  }
  ~Watchdog() {
    disarmed_.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
  }
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

private:
  const int wake_ = ::eventfd(0, EFD_CLOEXEC);
  std::atomic<bool> disarmed_{false};
  std::thread thread_;
};

} // namespace ZydTest
