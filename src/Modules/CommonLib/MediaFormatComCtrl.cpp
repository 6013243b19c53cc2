#include "Modules/CommonLib/MediaFormatComCtrl.h"

#include "Components/EasySystem/Core/UltraClasses.h"
#include "Components/Platform/ModuleFactory.h"

std::shared_ptr<IVynFormats> VynMediaFormats;
bool VynMediaFormatsAttempted = false;

std::shared_ptr<IVynFormats> CreateMediaFormats() {
  std::shared_ptr<IVynFormats> result;
  // Modules live in the module factory, never in a library found by name. Registering
  // only tells whether the module is present; its answer changes nothing here.
  RegisterComServer(VynFormatsProgId);
  result = Platform::CreateModuleAs<IVynFormats>(VynFormatsProgId);
  VynMediaFormatsAttempted = true;
  return result;
}

void ConnectMediaFormats() {
  if (VynMediaFormatsAttempted)
    return;
  VynMediaFormats = CreateMediaFormats();
}

void FinalizeMediaFormats() {
  VynMediaFormats.reset();
}
