// The program: the web windows are made ready and installed, then everything happens in the
// shell's main block.
#include "Components/Platform/AllocationArenas.h"
#include "shell/main/ZydComposition.h"
#include "shell/main/ZydPlayerMain.h"
#include "shell/web/WebWindowsMaker.h"

#include <csignal>
#include <cstdlib>

// QtWebEngine frees some of its own objects through a base of another size, which
// AddressSanitizer would report in a sanitizer build; nothing of ours is involved.
extern "C" const char *__asan_default_options() {
  return "new_delete_type_mismatch=0";
}

int main(int argc, char **argv) {
  // Before any thread starts: each video start's threads would otherwise leave arenas of
  // the allocator behind, and the process would grow with every video.
  Platform::BoundAllocationArenas();
  // A write past the user's file-size limit ("ulimit -f") fails with EFBIG, which every
  // save tells and retries as a full disk; the signal it also raises would end the program
  // at once, with a temporary file cut short.
  std::signal(SIGXFSZ, SIG_IGN);
  // With TZ unset the C library looks at /etc/localtime again for every local date-time,
  // and a library load makes three per song. Naming the same file reads it once; a zone
  // changed while the program runs then shows from the next start. Qt takes this value as
  // the system's own zone.
  ::setenv("TZ", ":/etc/localtime", 0);
  TZydComposition::InstallWebWindows(RegisterWebWindows());
  return ZydPlayerMain(argc, argv);
}
