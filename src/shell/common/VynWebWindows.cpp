/*
 * Keeps the one installed web-windows object; SetVynWebWindows replaces it and nullptr clears it.
 */
#include "shell/common/VynWebWindows.h"

namespace {

IVynWebWindows *installed = nullptr;

} // namespace

IVynWebWindows *VynWebWindows() {
  return installed;
}

void SetVynWebWindows(IVynWebWindows *windows) {
  installed = windows;
}
