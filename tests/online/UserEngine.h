#pragma once

// One search engine in the user's engines folder of EnginesFolder ("Engines/" unless named)
// for the test's lifetime: none ships, and a keyword is searched only with an engine. The
// engine names no site, so its searches find nothing and ask no host.

#include "online/search/VynSongSearchManager.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

namespace ZydTest {

class UserEngine {
public:
  explicit UserEngine(const QString &enginesFolder = QStringLiteral("Engines/"))
      : folder_(VynUserEnginesFolder(enginesFolder)) {
    EXPECT_TRUE(QDir().mkpath(folder_));
    EXPECT_TRUE(WriteAll(folder_ + "Quiet.ini", "[Engine]\nTitle=Quiet\n"));
    EXPECT_TRUE(WriteAll(folder_ + "Engines.ini", "[Engines]\nCount=1\nItem0=Quiet.ini\n"));
  }
  ~UserEngine() { QDir(folder_).removeRecursively(); }
  UserEngine(const UserEngine &) = delete;
  UserEngine &operator=(const UserEngine &) = delete;

private:
  QString folder_;
};

} // namespace ZydTest
