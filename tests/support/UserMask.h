#pragma once

// The user's own file-creation mask for a test: the program keeps the mask it started
// with as the user's (Platform::MakeNewFilesUserOnly) and gives the files it makes for the
// user 0666 (folders 0777) less it. Only the first mask a process keeps counts, so each
// mask runs in a process of its own: a "threadsafe" death test whose child starts with the
// mask, as the program does, and reports each failed check on stderr.

#include "Components/Platform/FileModes.h"

#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ZydTest {

// The permission bits of Path (0 when it is missing).
inline mode_t ModeOf(const QString &path) {
  struct stat info = {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0)
    return 0;
  return info.st_mode & 07777;
}

// What "find Folder -perm /Mask" prints: everything below Folder with a bit of Mask.
inline QByteArray FindWithBits(const QString &folder, mode_t mask) {
  QProcess find;
  find.start(QStringLiteral("find"), {folder, QStringLiteral("-perm"),
                                      QStringLiteral("/%1").arg(mask, 3, 8, QLatin1Char('0'))});
  find.waitForFinished(30000);
  return find.readAllStandardOutput() + find.readAllStandardError();
}

// Runs Body in a death test's process that starts as the program does under the user's
// Mask, and ends that process: code 0 when no check failed, else 1 with each failure
// written to stderr, which the death test shows.
[[noreturn]] inline void RunUnderUserMask(mode_t mask, const std::function<void()> &body) {
  ::umask(mask);
  Platform::MakeNewFilesUserOnly();
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
    body();
  }
  for (int i = 0; i < failures.size(); ++i) {
    const ::testing::TestPartResult &failure = failures.GetTestPartResult(i);
    std::fprintf(stderr, "%s:%d: %s\n", failure.file_name() ? failure.file_name() : "?",
                 failure.line_number(), failure.message());
  }
  std::_Exit(failures.size() > 0 ? 1 : 0);
}

// Runs Body under the user's Mask in a process of its own (see above); a failure there
// fails the calling test.
inline void ExpectUnderUserMask(mode_t mask, const std::function<void()> &body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunUnderUserMask(mask, body), ::testing::ExitedWithCode(0), "");
}

} // namespace ZydTest
