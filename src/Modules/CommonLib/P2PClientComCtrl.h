#pragma once

// The program's one link to the P2P client module, attempted once per run. No client
// exists on this system, so the global stays empty and callers take their path without it.

#include "Modules/CommonLib/VynP2PClientIntf.h"

#include <memory>

extern std::shared_ptr<IVynP2PClient> VynP2PClient;
extern bool VynP2PClientAttempted;

std::shared_ptr<IVynP2PClient> CreateP2PClient();
void ConnectP2PClient();
void FinalizeP2PClient();
