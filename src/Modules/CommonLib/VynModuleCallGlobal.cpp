/*
 * Creates the global TVynModuleCallGlobal, whose ConnectMediaFormats only forwards to the free
 * ConnectMediaFormats function.
 */
#include "Modules/CommonLib/VynModuleCallGlobal.h"

#include "Modules/CommonLib/MediaFormatComCtrl.h"

std::unique_ptr<TVynModuleCallGlobal> VynModuleCallGlobal =
    std::make_unique<TVynModuleCallGlobal>();

void TVynModuleCallGlobal::ConnectMediaFormats() {
  ::ConnectMediaFormats();
}
