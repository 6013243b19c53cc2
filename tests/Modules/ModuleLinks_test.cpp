// The links to the outside modules when the modules are missing from the factory: each
// link is attempted once per run and then left alone; a built-in module that is not
// registered yet is a wrong start order, reported at once.
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/CommonLib/VynModuleCallGlobal.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "support/TraceRecorder.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

struct EarlyCall {
  const char *Name;
  void (*Call)();
};

class ModuleLinksDeathTest : public ::testing::TestWithParam<EarlyCall> {};

} // namespace

// Debug builds stop at the assertion; the test runs the call in a child process and reads
// the trace line it printed first. Builds without assertions run it here and go on with
// an empty link.
TEST_P(ModuleLinksDeathTest, MediaFormatsTriedBeforeRegistrationIsTracedAndStopsDebugBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_FALSE(Platform::ModuleExists(VynFormatsProgId));
  const auto previous = SetDebugTraceHandler(
      [](const QString &text) { std::fprintf(stderr, "trace: %s\n", qPrintable(text)); });
  EXPECT_DEBUG_DEATH(GetParam().Call(),
                     "trace: ModuleLink: VynMediaFormatsModule\\.VynFormats was connected "
                     "before its module registered itself");
  SetDebugTraceHandler(previous);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ModuleLinksDeathTest,
    ::testing::Values(EarlyCall{"Connect", [] { ConnectMediaFormats(); }},
                      EarlyCall{"ShellConnect", [] { VynModuleCallGlobal->ConnectMediaFormats(); }},
                      EarlyCall{"Create", [] { CreateMediaFormats(); }}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(ModuleLinks, P2PClientHasNoImplementationAndStaysEmptyWithoutAWord) {
  ZydTest::TraceRecorder trace;
  EXPECT_FALSE(VynP2PClientAttempted);
  ConnectP2PClient();
  EXPECT_FALSE(VynP2PClient);
  EXPECT_TRUE(VynP2PClientAttempted);
  ConnectP2PClient();
  EXPECT_FALSE(VynP2PClient);
  EXPECT_FALSE(CreateP2PClient());
  FinalizeP2PClient();
  EXPECT_TRUE(trace.Lines().isEmpty()) << qPrintable(trace.Lines().join('\n'));
}
