#pragma once

// A temporary tree for the scan tests: files and folders made by relative name under
// Root(), and a mount table of the test's own (mountinfo lines with "%R" for the root and
// injected capacities) that the scan reads instead of the machine's.

#include "Components/Platform/Mounts.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

namespace ZydTest {

class ScanTree {
public:
  ScanTree() : root_(dir_.Path() + QStringLiteral("/t/")) {
    QDir().mkpath(root_);
    // By default the tree's root is one fixed disk.
    SetMounts({"1 0 8:1 / %R rw - ext4 /dev/sda1 rw"});
  }
  ~ScanTree() { Platform::SetMountSources({}); }
  ScanTree(const ScanTree &) = delete;
  ScanTree &operator=(const ScanTree &) = delete;

  // Ends with "/".
  const QString &Root() const { return root_; }
  QString Path(const QString &relative) const { return root_ + relative; }

  // A file of Size bytes (folders made on the way).
  void File(const QString &relative, qint64 size = 200000) const {
    ASSERT_TRUE(WriteAll(Path(relative), QByteArray(size, 'x'))) << relative.toStdString();
  }
  void Folder(const QString &relative) const { ASSERT_TRUE(QDir().mkpath(Path(relative))); }

  // The mount table: each line of mountinfo with "%R" standing for the root (no final "/");
  // Capacities by mount path (from the root, "" for the root), others -1.
  void SetMounts(const QStringList &lines, const QMap<QString, qint64> &capacities = {}) {
    QString root = root_;
    root.chop(1);
    QByteArray table;
    for (QString line : lines)
      table += line.replace(QStringLiteral("%R"), root).toUtf8() + '\n';
    ASSERT_TRUE(WriteAll(dir_.File(QStringLiteral("mountinfo")), table));
    Platform::MountSources sources;
    sources.MountInfoFile = dir_.File(QStringLiteral("mountinfo"));
    sources.SysBlockDir = dir_.File(QStringLiteral("sys"));
    sources.Capacity = [root, capacities](const QString &path) {
      if (!path.startsWith(root))
        return qint64(-1);
      QString key = path.mid(root.size());
      if (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
      return capacities.value(key, -1);
    };
    Platform::SetMountSources(sources);
  }

  // Paths from the root.
  QStringList Relative(const QStringList &paths) const {
    QStringList out;
    for (const QString &p : paths)
      out << (p.startsWith(root_) ? p.mid(root_.size()) : p);
    return out;
  }

private:
  TempDir dir_;
  QString root_;
};

} // namespace ZydTest
