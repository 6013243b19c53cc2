#pragma once

// Picture files for the browser's tests: solid pictures of a colour, and damaged ones,
// written into a temporary images folder. And the shared library texts, installed for the
// painters' tests.

#include "browser/LocalGlobalResource.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

namespace ZydTest {

// Writes a WidthxHeight picture of one colour (the file's suffix picks PNG or BMP).
inline bool WritePicture(const QString &fileName, QRgb colour, int width = 16, int height = 16) {
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QImage picture(width, height, QImage::Format_ARGB32);
  picture.fill(colour);
  return picture.save(fileName);
}

// A file whose name and signature say PNG and whose data is broken.
inline bool WriteDamagedPng(const QString &fileName) {
  return WriteAll(fileName, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\x17'));
}

// The shared library texts installed as the library's texts while the object lives.
class InstalledSharedTexts {
public:
  InstalledSharedTexts() { SetVynLibraryTexts(&CreateLocalGlobalResource()); }
  ~InstalledSharedTexts() {
    SetVynLibraryTexts(nullptr);
    FreeLocalGlobalResource();
  }
  InstalledSharedTexts(const InstalledSharedTexts &) = delete;
  InstalledSharedTexts &operator=(const InstalledSharedTexts &) = delete;
};

} // namespace ZydTest
