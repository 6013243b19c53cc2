/*
 * Keeps the installed shell in one file-local pointer, without any locking.
 */
#include "library/VynShellIntf.h"

namespace {
IVynLibraryShell *LibraryShell = nullptr;
}

IVynLibraryShell *VynLibraryShell() {
  return LibraryShell;
}

void SetVynLibraryShell(IVynLibraryShell *shell) {
  LibraryShell = shell;
}
