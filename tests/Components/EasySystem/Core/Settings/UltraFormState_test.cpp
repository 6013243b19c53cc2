// Window placement kept in a settings section, on real offscreen windows.
#include "Components/EasySystem/Core/Settings/UltraFormState.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using ZydTest::ReadAll;
using ZydTest::TempDir;
using ZydTest::WriteAll;

namespace {

// The section name is the owner's object name followed by "FormState". An unnamed widget gives its
// class name instead, an owner that is not a widget gives bare "FormState", and SetSection
// replaces the derived name.
TEST(UltraFormStateTest, SectionNameFollowsTheOwner) {
  QWidget form;
  form.setObjectName("fmMain");
  EXPECT_EQ((new TUltraFormState(&form))->SectionName(), "fmMainFormState");
  QWidget unnamed;
  EXPECT_EQ((new TUltraFormState(&unnamed))->SectionName(), "QWidgetFormState");
  QObject notAForm;
  EXPECT_EQ((new TUltraFormState(&notAForm))->SectionName(), "FormState");
  auto *named = new TUltraFormState(&form);
  named->SetSection("MiniPlayerFormState");
  EXPECT_EQ(named->SectionName(), "MiniPlayerFormState");
}

TEST(UltraFormStateTest, SaveStateWritesTheSixKeysThenTheEvent) {
  TempDir dir;
  TUltraRegIniFile store;
  store.SetPath(dir.File("ZydPlayer.ini"));
  QWidget form;
  form.setObjectName("fmMain");
  TUltraFormState state(&form);
  state.SetRegIniFile(&store);
  // The window state is stored as its enum number, so wsMaximized appears as WindowState=2 in the
  // expected text.
  state.WindowState = wsMaximized;
  state.Left = 10;
  state.Top = 20;
  state.Width = 300;
  state.Height = 200;
  // IsSaved stays false until SaveState has written Saved=1 after the five placement keys.
  EXPECT_FALSE(state.IsSaved());
  state.SaveState();
  EXPECT_TRUE(state.IsSaved());
  EXPECT_EQ(ReadAll(dir.File("ZydPlayer.ini")),
            QByteArray("[fmMainFormState]\nWindowState=2\nLeft=10\nTop=20\nWidth=300\n"
                       "Height=200\nSaved=1\n"));
}

TEST(UltraFormStateTest, RestoreOfAnEmptySectionKeepsBoundsAndSetsNormal) {
  TempDir dir;
  ASSERT_TRUE(WriteAll(dir.File("a.ini"), "[FormState]\nOther=1\n"));
  TUltraRegIniFile store;
  store.SetPath(dir.File("a.ini"));
  // With no owner the section is "FormState", which is the section the file holds.
  TUltraFormState state;
  state.SetRegIniFile(&store);
  state.WindowState = wsMinimized;
  state.Left = 1;
  state.Top = 2;
  state.Width = 3;
  state.Height = 4;
  // No placement key is found, so the bounds set above survive. Only WindowState is reset, to
  // wsNormal, even from wsMinimized.
  state.RestoreState();
  EXPECT_EQ(state.WindowState, wsNormal);
  EXPECT_EQ(state.Left, 1);
  EXPECT_EQ(state.Top, 2);
  EXPECT_EQ(state.Width, 3);
  EXPECT_EQ(state.Height, 4);
}

TEST(UltraFormStateTest, FreedStoreIsForgottenAndSavingWritesNothing) {
  TempDir dir;
  auto store = std::make_unique<TUltraRegIniFile>();
  store->SetPath(dir.File("a.ini"));
  TUltraFormState state;
  state.SetRegIniFile(store.get());
  state.Width = 300;
  // Destroying the store clears the state's pointer to it. After that SaveState and RestoreState
  // do nothing, so no file appears, IsSaved stays false and Width keeps 300.
  store.reset();
  EXPECT_EQ(state.RegIniFile(), nullptr);
  state.SaveState();
  state.RestoreState();
  EXPECT_FALSE(state.IsSaved());
  EXPECT_EQ(state.Width, 300) << "nothing was read back";
  EXPECT_FALSE(QFileInfo::exists(dir.File("a.ini")));
}

// A hooked window saves its placement when it closes and gets it back when shown.
TEST(UltraFormStateTest, HookedWindowComesBackWithSizeAndMaximisedState) {
  TempDir dir;
  TUltraRegIniFile store;
  store.SetPath(dir.File("ZydPlayer.ini"));
  // Attaches a state to the widget on the shared store. HookOwnerEvents makes it save when the
  // widget closes and restore when it is shown.
  auto hook = [&](QWidget *form) {
    auto *state = new TUltraFormState(form);
    state->SetRegIniFile(&store);
    state->HookOwnerEvents();
    return state;
  };
  {
    QWidget form;
    form.setObjectName("fmMain");
    TUltraFormState *state = hook(&form);
    form.setGeometry(40, 50, 320, 240);
    form.show();
    // Lets the show and the geometry take effect before the close saves them.
    QApplication::processEvents();
    form.close();
    EXPECT_EQ(state->Width, 320);
    EXPECT_EQ(state->Height, 240);
    EXPECT_TRUE(state->IsSaved());
    form.show();
    form.setGeometry(40, 50, 330, 250);
    // The window is maximised after the resize. The close saves the maximised state, and the
    // bounds kept are the 330 by 250 normal size, as the second block checks.
    form.showMaximized();
    QApplication::processEvents();
    form.close();
  }
  {
    QWidget form;
    form.setObjectName("fmMain");
    // The same object name gives the same section, so the first show restores the placement saved
    // above.
    hook(&form);
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    form.showNormal();
    QApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(330, 250));
  }
  {
    QWidget other;
    other.setObjectName("fmOther"); // another section: nothing saved there
    other.resize(111, 99);
    hook(&other);
    other.show();
    QApplication::processEvents();
    // Nothing was saved in this section, so the widget keeps its own size and is not maximised.
    EXPECT_EQ(other.size(), QSize(111, 99));
    EXPECT_FALSE(other.windowState() & Qt::WindowMaximized);
  }
}

} // namespace
