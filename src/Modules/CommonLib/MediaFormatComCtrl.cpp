/*
 * Holds the single link to the built-in media-formats module; a connect made before registration
 * is reported.
 */
#include "Modules/CommonLib/MediaFormatComCtrl.h"

#include "Modules/CommonLib/ModuleLink.h"

std::shared_ptr<IVynFormats> VynMediaFormats;
bool VynMediaFormatsAttempted = false;

std::shared_ptr<IVynFormats> CreateMediaFormats() {
  return CreateModuleLink<IVynFormats>(VynFormatsProgId, TModuleLinkKind::BuiltIn,
                                       VynMediaFormatsAttempted);
}

void ConnectMediaFormats() {
  ConnectModuleLink(VynFormatsProgId, TModuleLinkKind::BuiltIn, VynMediaFormats,
                    VynMediaFormatsAttempted);
}

// The attempted flag stays set, so a later ConnectMediaFormats does not create the object again.
void FinalizeMediaFormats() {
  VynMediaFormats.reset();
}
