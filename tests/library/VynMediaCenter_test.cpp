// The media centre and its change notifier.

#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "library/model/VynLibraryClasses.h"
#include "library/VynLocalManager.h"
#include "library/VynMediaCenter.h"
#include "library/model/VynMediaManager.h"
#include "library/VynNotifyMan.h"
#include "support/QtPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Each handler is called with the sender it was added with, in adding order, and a sender added
// twice is called twice.
TEST(VynNotifyMan, FiresEachListenerInOrderOncePerAdding) {
  TVynNotifyMan notifier;
  // Firing an empty notifier must not fail.
  notifier.FireFileChangeEvents(); // no listener: nothing happens

  QStringList calls;
  auto handler = [&calls](void *sender) {
    // A null sender is recorded as "?".
    calls << (sender ? *static_cast<QString *>(sender) : "?");
  };
  QString a = "a", b = "b";
  notifier.AddFileChangeEvent(&a, handler);
  notifier.AddFileChangeEvent(&b, handler);
  notifier.AddFileChangeEvent(&a, handler);
  notifier.FireFileChangeEvents();
  EXPECT_EQ(calls, QStringList({"a", "b", "a"}));
}

TEST(VynNotifyMan, ListenerWithoutHandlerDoesNothing) {
  TVynNotifyMan notifier;
  // A listener without a handler is skipped on firing, and firing removes no listener, so both
  // entries remain.
  notifier.AddFileChangeEvent(nullptr, nullptr);
  notifier.FileChanges.push_back(std::make_unique<TVynEventObj>());
  // A default-built TVynEventObj is its own sender.
  EXPECT_EQ(notifier.FileChanges[1]->Sender, notifier.FileChanges[1].get());
  notifier.FireFileChangeEvents();
  EXPECT_EQ(notifier.FileChanges.size(), 2u);
}

// A listener added during a firing is first called on the next one. After two firings the outer
// handler has added two listeners, and only the first of them has run.
TEST(VynNotifyMan, ListenerAddedWhileFiringWaitsForTheNextFiring) {
  TVynNotifyMan notifier;
  int later = 0;
  notifier.AddFileChangeEvent(
      nullptr, [&](void *) { notifier.AddFileChangeEvent(nullptr, [&](void *) { ++later; }); });
  notifier.FireFileChangeEvents();
  EXPECT_EQ(later, 0);
  notifier.FireFileChangeEvents();
  EXPECT_EQ(later, 1);
}

class MediaCenterTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    InitGlobalPaths();
    RegisterLibraryClasses();
  }
};

// A fresh centre has no folder and no window but does own a local manager that shares its
// notifier. The setters pass the folder and window on to that manager.
TEST_F(MediaCenterTest, HandsItsFolderWindowAndNotifierToTheLocalManager) {
  TVynMediaCenter center;
  EXPECT_EQ(center.WorkPath(), "");
  EXPECT_EQ(center.MainWnd(), nullptr);
  ASSERT_NE(center.LocalMan(), nullptr);
  EXPECT_EQ(center.LocalMan()->NotifyMan, center.NotifyMan());
  ASSERT_NE(center.NotifyMan(), nullptr);

  center.SetWorkPath(UserDataPath);
  EXPECT_EQ(center.WorkPath(), UserDataPath);
  EXPECT_EQ(center.LocalMan()->WorkPath, UserDataPath);
  // Only the pointer's identity is compared, so any address can serve as the window.
  int window = 0;
  center.SetMainWnd(&window);
  EXPECT_EQ(center.MainWnd(), &window);
  EXPECT_EQ(center.LocalMan()->MainWnd, &window);
}

// A listener that notes, when it is freed, whether the library was already gone.
class WitnessListener : public TVynEventObj {
public:
  explicit WitnessListener(bool &libraryGoneFirst) : libraryGoneFirst_(libraryGoneFirst) {}
  // Records, at destruction time, whether the global library was already freed.
  ~WitnessListener() override { libraryGoneFirst_ = TVynMediaManager::Global() == nullptr; }

private:
  bool &libraryGoneFirst_;
};

// Tearing down the centre frees the local manager, and with it the global library, before the
// notifier's listeners are destroyed. The test needs no global library beforehand.
TEST_F(MediaCenterTest, FreesTheLocalManagerBeforeTheNotifier) {
  ASSERT_EQ(TVynMediaManager::Global(), nullptr);
  bool libraryGoneFirst = false;
  {
    TVynMediaCenter center;
    // The centre's library is the process's global one.
    ASSERT_EQ(TVynMediaManager::Global(), center.LocalMan()->MediaManager());
    center.NotifyMan()->FileChanges.push_back(std::make_unique<WitnessListener>(libraryGoneFirst));
  }
  EXPECT_TRUE(libraryGoneFirst);
}

} // namespace
