/*
 * Holds the browser-installed library texts and factory in file-local pointers, nullptr until set;
 * setting again replaces a pointer without freeing the old one.
 */
#include "library/model/VynMediaBrowserIntf.h"

namespace {
IVynLibraryTexts *LibraryTexts = nullptr;
IVynMediaBrowserFactory *BrowserFactory = nullptr;
} // namespace

IVynLibraryTexts *VynLibraryTexts() {
  return LibraryTexts;
}

void SetVynLibraryTexts(IVynLibraryTexts *texts) {
  LibraryTexts = texts;
}

QString VynLibraryText(const QString &key) {
  // Falls back to the key, so texts asked for before installation show their keys.
  return LibraryTexts ? LibraryTexts->Text(key) : key;
}

IVynMediaBrowserFactory *VynMediaBrowserFactory() {
  return BrowserFactory;
}

void SetVynMediaBrowserFactory(IVynMediaBrowserFactory *factory) {
  BrowserFactory = factory;
}
