#pragma once

// What the seed writers share: reading a file whole and putting a seed into the corpus;
// either ends the program with status 1 when it fails.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdlib>

inline QByteArray SeedRead(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    std::exit(1);
  return file.readAll();
}

inline void SeedPut(const QString &folder, const QString &name, const QByteArray &bytes) {
  QDir().mkpath(folder);
  QFile file(folder + u'/' + name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    std::exit(1);
}
