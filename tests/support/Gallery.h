#pragma once

// Where the gallery tests save their screenshots, and the languages they show.

#include <QDir>
#include <QString>
#include <gtest/gtest.h>

#include <utility>

namespace ZydTest {

// English and simplified Chinese: the language's code and the file name part of each.
inline constexpr std::pair<int, const char *> kGalleryLanguages[] = {{1, "English"},
                                                                     {2, "ChineseGB"}};
// The three languages, for the windows shown in each.
inline constexpr std::pair<int, const char *> kAllLanguages[] = {
    {1, "English"}, {2, "ChineseGB"}, {3, "ChineseBig5"}};

// The path of the screenshot Name in the gallery folder (ZYD_GALLERY_DIR), made on demand.
inline QString GalleryFile(const QString &name) {
  const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
  EXPECT_TRUE(QDir().mkpath(folder));
  return folder + "/" + name;
}

} // namespace ZydTest
