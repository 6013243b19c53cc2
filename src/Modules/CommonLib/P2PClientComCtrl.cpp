#include "Modules/CommonLib/P2PClientComCtrl.h"

#include "Components/EasySystem/Core/UltraClasses.h"
#include "Components/Platform/ModuleFactory.h"

std::shared_ptr<IVynP2PClient> VynP2PClient;
bool VynP2PClientAttempted = false;

std::shared_ptr<IVynP2PClient> CreateP2PClient() {
  std::shared_ptr<IVynP2PClient> result;
  // Registering tells only whether the module is present; its answer changes nothing.
  RegisterComServer(VynP2PClientProgId);
  result = Platform::CreateModuleAs<IVynP2PClient>(VynP2PClientProgId);
  VynP2PClientAttempted = true;
  return result;
}

void ConnectP2PClient() {
  if (VynP2PClientAttempted)
    return;
  VynP2PClient = CreateP2PClient();
}

void FinalizeP2PClient() {
  VynP2PClient.reset();
}
