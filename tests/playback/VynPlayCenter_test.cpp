// The binding to the player kernel, over the recording fake kernel: events reach their
// handlers with their parameters in order, calls are forwarded, a missing kernel fails
// with its fixed text, and the start-up step keeps one kernel for the run.
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Modules/CommonLib/VynPlayerIntf.h"
#include "playback/VynPlayCenter.h"
#include "support/FakePlayKernel.h"

#include <gtest/gtest.h>

namespace {

// The fake kernel hands the parameters back from Fire. Each id from 0 to 21 is fired with the same
// two parameters, and only the Playing handler is connected, so exactly one id reaches a handler
// and every id returns its parameters unchanged.
TEST(VynPlayCenter, AnEventWithoutAHandlerDoesNothing) {
  auto kernel = ZydTest::RegisterFakePlayKernel();
  TVynPlayCenter core;
  core.Connect();
  // Connect registers one sink with the kernel. The later tests rely on that count falling to zero
  // at Disconnect and at destruction.
  ASSERT_EQ(kernel->SinkCount(), 1);
  int playing = 0;
  QObject::connect(&core, &TVynPlayCenter::Playing, [&]() { ++playing; });
  for (int id = 0; id <= 21; ++id) {
    QVariantList params = kernel->Fire(id, {QStringLiteral("text"), 2});
    EXPECT_EQ(params, (QVariantList{QStringLiteral("text"), 2})) << id;
  }
  EXPECT_EQ(playing, 1);
}

TEST(VynPlayCenter, EventsWithParametersReachTheirHandlersInOrder) {
  auto kernel = ZydTest::RegisterFakePlayKernel();
  TVynPlayCenter core;
  core.Connect();
  QStringList seen;
  // The read handler gets the buffer as a raw pointer. The first Fire below passes the plain
  // integer 1000, and the expected text shows it arriving as address 1000.
  core.OnStreamFileRead = [&](TVynPlayCenter *, void *buffer, int len) {
    seen << QStringLiteral("read %1 %2").arg(reinterpret_cast<quintptr>(buffer)).arg(len);
  };
  core.OnStreamFileQuery = [&](TVynPlayCenter *, int count) {
    seen << QStringLiteral("query %1").arg(count);
  };
  core.OnStreamFileSeek = [&](TVynPlayCenter *, qint64 position) {
    seen << QStringLiteral("seek %1").arg(position);
  };
  // The status handler takes its text by reference. The "changed" it assigns is what Fire hands
  // back as the first parameter.
  QObject::connect(&core, &TVynPlayCenter::StatusText, [&](QVariant &text) {
    seen << "status " + text.toString();
    text = QStringLiteral("changed");
  });
  char buffer[8];
  kernel->Fire(pceStreamFileRead, {1000, 4096});
  kernel->Fire(pceStreamFileRead, {QVariant::fromValue(static_cast<void *>(buffer)), 8});
  kernel->Fire(pceStreamFileQuery, {65536});
  kernel->Fire(pceStreamFileSeek, {300000});
  // 5 << 30 is 5,368,709,120, beyond 32 bits, so the position must travel as a 64-bit value to
  // appear as "seek 5368709120".
  kernel->Fire(pceStreamFileSeek, {qint64(5) << 30}); // a video past 4 GiB
  const QVariantList status = kernel->Fire(pceStatusText, {QStringLiteral("Buffering")});
  EXPECT_EQ(seen,
            (QStringList{"read 1000 4096",
                         QStringLiteral("read %1 8").arg(reinterpret_cast<quintptr>(buffer)),
                         "query 65536", "seek 300000", "seek 5368709120", "status Buffering"}));
  EXPECT_EQ(status.value(0).toString(), "changed");
}

TEST(VynPlayCenter, StreamAnswersGoToTheKernel) {
  auto kernel = ZydTest::RegisterFakePlayKernel();
  TVynPlayCenter core;
  // The handler answers through the kernel interface, not by a return value: a query of 4096
  // stores 2048 as the kernel's result for that event.
  core.OnStreamFileQuery = [](TVynPlayCenter *sender, int count) {
    sender->DefaultInterface()->SetStreamFileQueryResult(count / 2);
  };
  core.Connect();
  kernel->Fire(pceStreamFileQuery, {4096});
  EXPECT_EQ(kernel->StreamResults.value(pceStreamFileQuery), 2048);
}

TEST(VynPlayCenter, CallsAreForwardedInOrder) {
  auto kernel = ZydTest::RegisterFakePlayKernel();
  // OpenResult false makes Open fail, yet every later call is still forwarded. The recorded list
  // holds each call in the order made, including Close before any file was set.
  kernel->OpenResult = false;
  kernel->Duration = 183000;
  TVynPlayCenter core;
  core.Close();
  core.SetFileName("/music/a.mp3");
  EXPECT_FALSE(core.Open());
  core.Play();
  EXPECT_EQ(core.GetDuration(), 183000);
  core.DefaultInterface()->SetVolume(80);
  core.Pause();
  core.Resume();
  core.Stop();
  core.ChangeFileName("/music/b.mp3");
  EXPECT_EQ(core.GetFileName(), "/music/b.mp3");
  core.CloseKernel();
  EXPECT_EQ(kernel->Calls,
            (QStringList{"Close", "SetFileName /music/a.mp3", "Open", "Play", "GetDuration",
                         "SetVolume 80", "Pause", "Resume", "Stop", "ChangeFileName /music/b.mp3",
                         "GetFileName", "CloseKernel"}));
}

TEST(VynPlayCenter, DisconnectStopsTheEvents) {
  auto kernel = ZydTest::RegisterFakePlayKernel();
  int stops = 0;
  {
    TVynPlayCenter core;
    QObject::connect(&core, &TVynPlayCenter::Stopped, [&]() { ++stops; });
    core.Connect();
    // Only this pceStop arrives while connected. The one fired after Disconnect reaches no
    // handler, so stops ends at 1 although a second Connect follows.
    kernel->Fire(pceStop);
    core.Disconnect();
    EXPECT_EQ(kernel->SinkCount(), 0);
    kernel->Fire(pceStop);
    core.Connect();
    EXPECT_EQ(kernel->SinkCount(), 1);
  }
  // Destroying a connected component removes its sink from the kernel.
  EXPECT_EQ(kernel->SinkCount(), 0);
  EXPECT_EQ(stops, 1);
}

TEST(VynPlayCenter, WithoutAKernelEveryCallFailsWithTheFixedText) {
  // With the module unregistered, Connect does not throw and Connected reports false.
  // DefaultInterface, and calls that need it such as Open and GetPlaying, throw EUltraException
  // with the text below.
  Platform::UnregisterModule(VynPlayCenterProgId);
  TVynPlayCenter core;
  core.Connect();
  EXPECT_FALSE(core.Connected());
  const std::string text = "DefaultInterface is NULL. Component is not connected to Server. You "
                           "must call 'Connect' or 'ConnectTo' before this operation";
  try {
    core.DefaultInterface();
    FAIL() << "no exception";
  } catch (const EUltraException &error) {
    EXPECT_EQ(error.what(), text);
  }
  EXPECT_THROW(core.Open(), EUltraException);
  EXPECT_THROW(core.GetPlaying(), EUltraException);
}

TEST(VynPlayCenter, StartUpKeepsOneKernelForTheRun) {
  // The kernel is missing at start: the global stays empty, and is not tried again.
  Platform::UnregisterModule(VynPlayCenterProgId);
  // The flag must start false. InitializePlayerKernel sets it even when no kernel could be made,
  // and the second call, after the module is registered, creates nothing.
  ASSERT_FALSE(VynPlayKernelAttempted);
  InitializePlayerKernel();
  EXPECT_TRUE(VynPlayKernelAttempted);
  EXPECT_FALSE(VynPlayKernel);
  int created = 0;
  auto kernel = std::make_shared<ZydTest::FakePlayKernel>();
  // The factory counts its calls, so created shows whether a component asked for a new kernel or
  // used the global.
  Platform::RegisterModule(VynPlayCenterProgId, [&] {
    ++created;
    return kernel;
  });
  InitializePlayerKernel();
  EXPECT_FALSE(VynPlayKernel);
  EXPECT_EQ(created, 0);

  // Without a running kernel a component gets a new one; with one, it uses that one.
  {
    TVynPlayCenter core;
    // With the global empty, the component's kernel comes from the registered factory, called
    // once.
    EXPECT_EQ(core.DefaultInterface(), kernel);
    EXPECT_EQ(created, 1);
  }
  auto running = std::make_shared<ZydTest::FakePlayKernel>();
  // Once a running kernel sits in the global, a new component uses it and connects its sink there
  // without calling the factory.
  VynPlayKernel = running;
  {
    TVynPlayCenter core;
    EXPECT_EQ(core.DefaultInterface(), running);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(running->SinkCount(), 1);
  }
  // FinalizePlayerKernel leaves the global empty.
  FinalizePlayerKernel();
  EXPECT_FALSE(VynPlayKernel);
}

} // namespace
