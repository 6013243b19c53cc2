#pragma once

// A file holding a fuzz input, for readers that take a file name.

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <unistd.h>

// The same name each time, a new file (a new inode) for each input, so that the INI engine
// never keeps an older copy.
inline QString FuzzInputFile(const QByteArray &text, const char *stem) {
  const QString name = QDir::tempPath() +
                       QStringLiteral("/zyd-fuzz-%1-%2.ini").arg(QLatin1String(stem)).arg(getpid());
  const QString next = name + QStringLiteral(".new");
  QFile file(next);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
    __builtin_trap();
  file.close();
  if (::rename(QFile::encodeName(next).constData(), QFile::encodeName(name).constData()) != 0)
    __builtin_trap();
  return name;
}
