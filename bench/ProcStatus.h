#pragma once

// The process's own figures from /proc/self/status.

#include <QByteArray>
#include <QFile>

namespace BenchStatus {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline long StatusKiB(const char *field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(prefix))
      return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
  return -1;
}

} // namespace BenchStatus
