/*
 * Tests free helpers of the core: the DebugTrace handler, the routing of a transfer fault into the
 * trace, the path and file-name sanitizers, IsEmptyText, RegisterComServer, callback windows and
 * SafeJoinPath. ZydTest::TraceRecorder captures trace lines, and a local HttpTestServer serves the
 * page the transfer fetches. The module registry and the callback windows come from Platform, so
 * these tests also pin how the helpers use it.
 */
#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/Platform/ModuleFactory.h"
#include "Components/Platform/Transfer.h"
#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/TraceRecorder.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <thread>

struct SanitizeCase {
  const char *input;
  const char *path;
  const char *fileName;
};

// The worker is joined before the check, so its line must arrive after the test thread's line.
TEST(UltraClasses, DebugTraceReachesTheInstalledHandlerFromAnyThread) {
  ZydTest::TraceRecorder trace;
  DebugTrace(QStringLiteral("from the test"));
  std::thread([] { DebugTrace(QStringLiteral("from a worker")); }).join();
  EXPECT_EQ(trace.Lines(), (QStringList{"from the test", "from a worker"}));
}

// The transfers sit below the core; what a report of theirs throws reaches its trace.
TEST(UltraClasses, AFaultInATransfersReportReachesTheTrace) {
  ZydTest::Watchdog watchdog(std::chrono::seconds(60));
  ZydTest::TraceRecorder trace;
  ZydTest::HttpTestServer server;
  server.Handle("/page", [](const ZydTest::HttpLogEntry &) {
    return ZydTest::HttpReply{200, {}, "page"};
  });
  Platform::Transfer transfer;
  std::optional<Platform::TransferResult> result;
  // The body handler throws, so the transfer must end with TransferError::Fault rather than
  // finishing normally.
  transfer.OnData = [](const char *, qint64) { throw std::runtime_error("out of room"); };
  transfer.OnDone = [&](const Platform::TransferResult &done) { result = done; };
  transfer.Start({.Url = server.Url(QStringLiteral("/page"))});
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return result.has_value(); }, 30000));
  EXPECT_EQ(result->Error, Platform::TransferError::Fault);
  // The trace names the URL and carries the exception's what() text.
  const QString told = QStringLiteral("Transfer of ") + server.Url(QStringLiteral("/page")) +
                       QStringLiteral(": A report threw while receiving the body: out of room");
  EXPECT_TRUE(trace.Saw(told)) << trace.Lines().join(u'\n').toStdString();
}

TEST(UltraClasses, SanitizersBlankTheirCharacters) {
  const SanitizeCase cases[] = {
      {"a:b\\c?.mp3", "a:b c .mp3", "a b c .mp3"},
      {"/music/x|y.mp3", "/music/x y.mp3", " music x y.mp3"},
      {"C:\\x|y.mp3", "C: x y.mp3", "C  x y.mp3"},
      {"\"*<>?|", "      ", "      "},
      {"plain name.wma", "plain name.wma", "plain name.wma"},
      // Characters, not bytes: CJK and characters outside the BMP stay whole.
      {"歌曲?/张.mp3", "歌曲 /张.mp3", "歌曲  张.mp3"},
      {"😀*a", "😀 a", "😀 a"},
      {"", "", ""},
  };
  for (const auto &c : cases) {
    const QString input = QString::fromUtf8(c.input);
    EXPECT_EQ(SanitizePath(input), QString::fromUtf8(c.path)) << c.input;
    EXPECT_EQ(SanitizeFileName(input), QString::fromUtf8(c.fileName)) << c.input;
  }
}

// Only an empty string or a NUL in the first place counts as empty; a space does not, and a NUL
// later on does not either.
TEST(UltraClasses, IsEmptyTextForEmptyOrNulFirst) {
  EXPECT_TRUE(IsEmptyText(QString()));
  EXPECT_TRUE(IsEmptyText(QString(QChar(0)) + "abc"));
  EXPECT_FALSE(IsEmptyText(" "));
  EXPECT_FALSE(IsEmptyText(QString("a") + QChar(0)));
}

// The folder part, written with either kind of separator, and an extension in any letter case are
// set aside. The name before the dot is then checked against registered modules. A full module id
// is also accepted, and an empty or unknown name is refused.
TEST(UltraClasses, RegisterComServerAnswersWhetherTheModuleExists) {
  Platform::RegisterModule("VynMediaFormatsModule.VynFormats",
                           [] { return std::make_shared<Platform::IModule>(); });
  EXPECT_TRUE(RegisterComServer("VynMediaFormatsModule.dll"));
  EXPECT_TRUE(RegisterComServer("/opt/zyd/VynMediaFormatsModule.DLL"));
  EXPECT_TRUE(RegisterComServer("C:\\Program Files\\Zyd\\VynMediaFormatsModule.dll"));
  EXPECT_TRUE(RegisterComServer("VynMediaFormatsModule.VynFormats"));
  EXPECT_FALSE(RegisterComServer("P2PClientModule.dll"));
  EXPECT_FALSE(RegisterComServer("/no/such/folder/Missing.dll"));
  EXPECT_FALSE(RegisterComServer(""));
  Platform::UnregisterModule("VynMediaFormatsModule.VynFormats");
  // The answer comes from the registry at call time, so unregistering makes the same file name
  // fail.
  EXPECT_FALSE(RegisterComServer("VynMediaFormatsModule.dll"));
}

TEST(UltraClasses, CallbackWindowHandsEveryMessageToItsMethod) {
  std::vector<quint32> seen;
  // The handler sees every message and sets Result to WParam plus one.
  auto window = CreateCallbackWindow("", [&](Platform::Message &m) {
    seen.push_back(m.Msg);
    m.Result = static_cast<qintptr>(m.WParam) + 1;
  });
  EXPECT_EQ(window->objectName(), "TPUtilWindowEx");
  // SendMessage runs the handler at once and returns its Result: 41 plus 1 gives 42.
  EXPECT_EQ(Platform::SendMessage(window->Id(), 0x8001, 41), 42);
  ASSERT_TRUE(Platform::PostMessage(window->Id(), 0x8002));
  QCoreApplication::processEvents();
  // A posted message reaches the handler only when events are processed.
  EXPECT_EQ(seen, (std::vector<quint32>{0x8001, 0x8002}));

  // An empty class name gives the default object name; a given name is used as it is.
  auto named = CreateCallbackWindow("TMyNotifier", {});
  EXPECT_EQ(named->objectName(), "TMyNotifier");
  EXPECT_EQ(Platform::SendMessage(named->Id(), 0x8001), 0) << "no method: unhandled";

  const auto id = window->Id();
  ASSERT_TRUE(Platform::PostMessage(id, 0x8003));
  // DestroyCallbackWindow also sets the pointer to null, and the message still queued for the
  // destroyed window never reaches the handler.
  DestroyCallbackWindow(window);
  EXPECT_EQ(window, nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.size(), 2u);
  DestroyCallbackWindow(window); // none: nothing
}

struct JoinCase {
  QStringList components;
  // No value means SafeJoinPath must refuse the components.
  std::optional<QString> expected; // relative to the base folder
};

// Separators and reserved characters inside a component are blanked, as "a/b" becomes "a b". A
// component that is exactly "." or "..", an empty one, one holding NUL, or an empty list is
// refused. Percent escapes are kept literally.
TEST(UltraClasses, SafeJoinPathNeverLeavesTheBaseFolder) {
  const QString base = "/home/u/Music/Downloads";
  const JoinCase cases[] = {
      {{"Artist", "Song.mp3"}, "Artist/Song.mp3"},
      {{"..%2F..%2Fetc"}, "..%2F..%2Fetc"},
      {{"../../x"}, ".. .. x"},
      {{"..\\..\\x"}, ".. .. x"},
      {{"a/b"}, "a b"},
      {{"AC:DC", "Back?.mp3"}, "AC DC/Back .mp3"},
      {{"..."}, "..."},
      {{".hidden"}, ".hidden"},
      {{".."}, std::nullopt},
      {{"."}, std::nullopt},
      {{"x", ".."}, std::nullopt},
      {{""}, std::nullopt},
      {{"ok", ""}, std::nullopt},
      {{}, std::nullopt},
      // A NUL would cut the name the system sees: "..<NUL>" names the parent folder.
      {{QStringLiteral("..") + QChar(0)}, std::nullopt},
      {{"ok", QStringLiteral("a") + QChar(0) + "b"}, std::nullopt},
  };
  for (const auto &c : cases) {
    const auto joined = SafeJoinPath(base, c.components);
    const QString label = c.components.join(" | ");
    if (!c.expected) {
      EXPECT_FALSE(joined.has_value()) << label.toStdString();
      continue;
    }
    ASSERT_TRUE(joined.has_value()) << label.toStdString();
    EXPECT_EQ(*joined, base + "/" + *c.expected) << label.toStdString();
  }
}

TEST(UltraClasses, SafeJoinPathNormalisesTheBaseFolder) {
  // The base is normalised first: "/tmp/a/../b/" becomes "/tmp/b". A root base gives "/x" rather
  // than "//x", and an empty base is refused.
  EXPECT_EQ(SafeJoinPath("/tmp/a/../b/", {"x.mp3"}), QString("/tmp/b/x.mp3"));
  EXPECT_EQ(SafeJoinPath("/", {"x"}), QString("/x"));
  EXPECT_EQ(SafeJoinPath("", {"x"}), std::nullopt);
}
