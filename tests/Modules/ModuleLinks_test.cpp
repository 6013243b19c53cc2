// The links to the outside modules when the modules are missing from the factory: each
// link is attempted once per run and then left alone.
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/CommonLib/ModuleCallGlobal.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"

#include <gtest/gtest.h>

TEST(ModuleLinks, MissingMediaFormatsLeavesTheGlobalEmptyAndIsNotRetried) {
  ASSERT_FALSE(Platform::ModuleExists(VynFormatsProgId));
  EXPECT_FALSE(VynMediaFormatsAttempted);
  ConnectMediaFormats();
  EXPECT_FALSE(VynMediaFormats);
  EXPECT_TRUE(VynMediaFormatsAttempted);

  // The module appears later in the run; the shell's repeated connect does not try again.
  RegisterMediaFormatsModule();
  ASSERT_TRUE(VynModuleCallGlobal);
  VynModuleCallGlobal->ConnectMediaFormats();
  ConnectMediaFormats();
  EXPECT_FALSE(VynMediaFormats);
  // The create step itself does find it now.
  EXPECT_TRUE(CreateMediaFormats());
}

TEST(ModuleLinks, P2PClientHasNoImplementationAndStaysEmpty) {
  EXPECT_FALSE(VynP2PClientAttempted);
  ConnectP2PClient();
  EXPECT_FALSE(VynP2PClient);
  EXPECT_TRUE(VynP2PClientAttempted);
  ConnectP2PClient();
  EXPECT_FALSE(VynP2PClient);
  EXPECT_FALSE(CreateP2PClient());
  FinalizeP2PClient();
}
