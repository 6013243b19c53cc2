// The program: everything happens in the shell's main block.
#include "shell/ZydPlayerMain.h"

// QtWebEngine frees some of its own objects through a base of another size, which
// AddressSanitizer would report in a sanitizer build; nothing of ours is involved.
extern "C" const char *__asan_default_options() {
  return "new_delete_type_mismatch=0";
}

int main(int argc, char **argv) {
  return ZydPlayerMain(argc, argv);
}
