// The media-formats link when the module is registered before the first connect.
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/CommonLib/VynModuleCallGlobal.h"
#include "Modules/MediaFormats/VynFormats.h"

#include <gtest/gtest.h>

// Once the module is registered, the first connect sets the global link. A second connect through
// the shell keeps the same instance, and finalizing clears the link.
TEST(ModuleLinksPresent, FirstConnectCreatesTheModuleAndLaterConnectsKeepIt) {
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  ASSERT_TRUE(VynMediaFormats);
  const auto first = VynMediaFormats;
  VynModuleCallGlobal->ConnectMediaFormats();
  EXPECT_EQ(VynMediaFormats, first);
  auto format = VynMediaFormats->GetFormat();
  format->SetExtension(".mp3");
  EXPECT_TRUE(format->Known());
  FinalizeMediaFormats();
  EXPECT_FALSE(VynMediaFormats);
}
