#pragma once

// The options commands of the main window over MainWindowBaseTestSupport.h: steps run in the
// modal options dialog once it shows. The programs with the web windows take it through
// WithWebWindows (MainWindowTestSupport.h).

#include "MainWindowBaseTestSupport.h"

#include "shell/dialogs/Options.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace ZydTest {

class OptionsCommandsTestBase : public MainWindowBaseTest {
protected:
  // Runs Steps once the modal options dialog shows, then clicks Button.
  void WhenOptionsShow(const std::function<void()> &steps, QPushButton *TfmOptions::*button) {
    QTimer::singleShot(0, [this, steps, button] {
      ASSERT_TRUE(Centres().Options);
      EXPECT_TRUE(Centres().Options->isVisible());
      EXPECT_EQ(QApplication::overrideCursor(), nullptr);
      steps();
      QTest::mouseClick(Centres().Options.data()->*button, Qt::LeftButton);
    });
  }
};

} // namespace ZydTest
