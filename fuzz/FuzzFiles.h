#pragma once

// A file holding a fuzz input, for readers that take a file name.

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <unistd.h>

// Path holds Bytes, in a new file (a new inode), so that the INI engine never keeps an
// older copy of a file of that name.
inline void FuzzPutFile(const QString &path, const QByteArray &bytes) {
  const QString next = path + QStringLiteral(".new");
  QFile file(next);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    __builtin_trap();
  file.close();
  if (::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) != 0)
    __builtin_trap();
}

// The same name each time, a new file for each input.
inline QString FuzzInputFile(const QByteArray &text, const char *stem) {
  const QString name = QDir::tempPath() +
                       QStringLiteral("/zyd-fuzz-%1-%2.ini").arg(QLatin1String(stem)).arg(getpid());
  FuzzPutFile(name, text);
  return name;
}
