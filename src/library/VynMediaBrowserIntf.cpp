/*
 * Keeps one global, unowned library-texts pointer, null until SetVynLibraryTexts sets it.
 */
#include "library/VynMediaBrowserIntf.h"

namespace {
IVynLibraryTexts *LibraryTexts = nullptr;
}

IVynLibraryTexts *VynLibraryTexts() {
  return LibraryTexts;
}

void SetVynLibraryTexts(IVynLibraryTexts *texts) {
  LibraryTexts = texts;
}
