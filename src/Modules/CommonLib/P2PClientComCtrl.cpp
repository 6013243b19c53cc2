/*
 * Holds the optional P2P client link, where an empty global is normal, and a separate dispatch
 * pointer set from outside.
 */
#include "Modules/CommonLib/P2PClientComCtrl.h"

#include "Modules/CommonLib/ModuleLink.h"

std::shared_ptr<IVynP2PClient> VynP2PClient;
bool VynP2PClientAttempted = false;

std::shared_ptr<IVynP2PClient> CreateP2PClient() {
  return CreateModuleLink<IVynP2PClient>(VynP2PClientProgId, TModuleLinkKind::Optional,
                                         VynP2PClientAttempted);
}

void ConnectP2PClient() {
  ConnectModuleLink(VynP2PClientProgId, TModuleLinkKind::Optional, VynP2PClient,
                    VynP2PClientAttempted);
}

void FinalizeP2PClient() {
  VynP2PClient.reset();
}

namespace {
// Stored but not owned; null until SetVynP2PDispatch runs, and passing null clears it again.
IVynP2PDispatch *dispatchInUse = nullptr;
}

IVynP2PDispatch *VynP2PDispatch() {
  return dispatchInUse;
}

void SetVynP2PDispatch(IVynP2PDispatch *dispatch) {
  dispatchInUse = dispatch;
}
