#pragma once

// The program's one link to the media-formats module. It is attempted once per run;
// when the module is missing the global stays empty and every user does without tags
// and format detection. The module is part of the program: RegisterMediaFormatsModule()
// runs at start, before the first connect or create; a link tried earlier is reported
// (see ModuleLink.h).

#include "Modules/CommonLib/VynFormatsIntf.h"

#include <memory>

// The connected module, empty before the first connect and when the module is missing.
// Used on the user-interface thread only.
extern std::shared_ptr<IVynFormats> VynMediaFormats;
// Set by the first connect, whatever its outcome.
extern bool VynMediaFormatsAttempted;

// Registers the module and creates its object; empty when either fails.
std::shared_ptr<IVynFormats> CreateMediaFormats();
// Runs CreateMediaFormats into the global on the first call only.
void ConnectMediaFormats();
// Releases the module object at shutdown.
void FinalizeMediaFormats();
