// Starts like the program does and returns from main: the application object, the global
// resources with their language dialog, and the single-instance check. Prints "first" or
// "second" (a later copy that handed the re-show request to the running one) and ends
// with exit code 0, unless the teardown fails.
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"

#include <cstdio>

int main(int argc, char **argv) {
  TUltraApplication app(argc, argv);
  SingleInstanceMutexName = QStringLiteral("Zyd Media Player");
  CreateUltraGlobalRes();
  const bool second = fmUltraGlobalRes->ActivateOtherInstance(QStringLiteral("TfmZydPlayer"));
  std::puts(second ? "second" : "first");
  std::fflush(stdout);
  return 0;
}
