#pragma once
// Counts the opens of files through inotify (IN_OPEN): the kernel queues the event before
// the open returns, so the count is read at once, without waiting.

#include <QFile>
#include <QString>
#include <sys/inotify.h>
#include <unistd.h>

namespace ZydTest {

class OpenWatch {
public:
  OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  OpenWatch(const OpenWatch &) = delete;
  OpenWatch &operator=(const OpenWatch &) = delete;

  // Watches the file itself (a watched folder would report its files' opens too).
  bool Add(const QString &path) {
    return fd_ >= 0 && ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
  }
  // The opens of the watched files since the last call.
  int Opens() {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0)
        return count;
      for (ssize_t at = 0; at < n;) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
        count += (event->mask & IN_OPEN) != 0;
        at += ssize_t(sizeof(inotify_event)) + event->len;
      }
    }
  }

private:
  int fd_;
};

} // namespace ZydTest
