#pragma once

// Window tests. Include this header before anything that includes QTest: it makes QTest's
// mouse input take the real path through the window system (hit-testing, the implicit
// grab, enter and leave, timed double clicks). Wait with QTest::qWaitFor.
//
// ZydTest::GuiTest installs TestInputSource as the controls' input source for each test:
// the cursor follows the last mouse event delivered, the modifiers the last input event
// (a test may set them), and the program is active unless the test says otherwise.

#define QTEST_QPA_MOUSE_HANDLING
#include "Components/EasySystem/Controls/UltraInputSource.h"
#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QInputEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>

namespace ZydTest {

class TestInputSource : public QObject, public TUltraInputSource {
public:
  TestInputSource() { qApp->installEventFilter(this); }
  ~TestInputSource() override { qApp->removeEventFilter(this); }

  QPoint CursorPos() const override { return cursor; }
  Qt::KeyboardModifiers KeyboardModifiers() const override { return modifiers; }
  bool ApplicationActive() const override { return active; }

  QPoint cursor;
  Qt::KeyboardModifiers modifiers;
  bool active = true;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      cursor = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
      modifiers = static_cast<QInputEvent *>(event)->modifiers();
      break;
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      modifiers = static_cast<QInputEvent *>(event)->modifiers();
      break;
    default:
      break;
    }
    return false;
  }
};

class GuiTest : public ::testing::Test {
protected:
  void SetUp() override { previous_ = UltraInput::SetSource(&input); }
  void TearDown() override { UltraInput::SetSource(previous_); }

  // Shows a top-level window and waits until it can take input.
  static bool ShowAndWait(QWidget &window) {
    window.show();
    return QTest::qWaitForWindowExposed(&window);
  }

  // Clicks the item named Text of a menu that shows, as the mouse does; false when the
  // menu does not show or has no such item.
  static bool ClickMenuItem(QMenu &menu, const QString &text) {
    if (!menu.isVisible())
      return false;
    for (QAction *item : menu.actions())
      if (item->text() == text) {
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(item).center());
        return true;
      }
    return false;
  }

  // Clicks a check box on its square, where a person clicks (the middle of a wide box is
  // empty space that takes no click).
  static void ClickCheckBox(QAbstractButton *box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
  }

  // Runs Act on the modal dialog of that class once it shows (call it before the code that
  // opens the dialog and waits in it).
  template <class Dialog> static void WhenShown(std::function<void(Dialog *)> act) {
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
      auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
      if (!dialog)
        return;
      poll->stop();
      poll->deleteLater();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
      act(dialog);
    });
    poll->start();
  }

  TestInputSource input;

private:
  TUltraInputSource *previous_ = nullptr;
};

} // namespace ZydTest
