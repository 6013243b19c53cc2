#pragma once

#include <csignal>
#include <sys/resource.h>

namespace ZydTest {

// A real write failure without a full disk: while it lives, the process may not write a
// file past Bytes (RLIMIT_FSIZE, as "ulimit -f" sets), so such a write fails with EFBIG
// (the SIGXFSZ it raises is ignored meanwhile). It holds for every thread of the test and
// every file, so a test keeps it to the step that is to fail.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    const rlimit limit{bytes, previous_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
  rlimit previous_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

} // namespace ZydTest
