#include "Modules/CommonLib/MediaFormatComCtrl.h"

#include "Modules/CommonLib/ModuleLink.h"

std::shared_ptr<IVynFormats> VynMediaFormats;
bool VynMediaFormatsAttempted = false;

std::shared_ptr<IVynFormats> CreateMediaFormats() {
  return CreateModuleLink<IVynFormats>(VynFormatsProgId, VynMediaFormatsAttempted);
}

void ConnectMediaFormats() {
  ConnectModuleLink(VynFormatsProgId, VynMediaFormats, VynMediaFormatsAttempted);
}

void FinalizeMediaFormats() {
  VynMediaFormats.reset();
}
