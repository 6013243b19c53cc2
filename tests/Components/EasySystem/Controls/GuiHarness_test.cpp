/*
 * Checks the GUI test harness itself. Simulated QTest mouse input must reach a widget in the order
 * a real click gives, the cursor, modifiers and activity that UltraInput reports must follow that
 * input, and the screen, DPI, pixel ratio and style are fixed. MouseLog records the events of
 * interest through an event filter. Each test starts with a shown 300 by 200 window that holds a
 * button at (10, 10).
 */
#include "support/GuiTest.h"

#include <QHash>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <memory>

namespace {

// Writes down the mouse events a widget gets.
class MouseLog : public QObject {
public:
  explicit MouseLog(QWidget *widget) { widget->installEventFilter(this); }
  QStringList events;

protected:
  // The filter returns false, so every event still reaches the widget. Only the five listed types
  // are named, from a table built once.
  bool eventFilter(QObject *, QEvent *e) override {
    static const QHash<QEvent::Type, QString> names = {
        {QEvent::Enter, "enter"},
        {QEvent::Leave, "leave"},
        {QEvent::MouseButtonPress, "press"},
        {QEvent::MouseButtonRelease, "release"},
        {QEvent::MouseButtonDblClick, "double click"}};
    if (names.contains(e->type()))
      events << names.value(e->type());
    return false;
  }
};

class GuiHarness : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    window.resize(300, 200);
    button = new QPushButton("Press", &window);
    button->setGeometry(10, 10, 100, 30);
    // The log is installed before the window is shown, so it sees every event the button gets from
    // then on.
    log = std::make_unique<MouseLog>(button);
    ASSERT_TRUE(ShowAndWait(window));
  }

  QWidget window;
  QPushButton *button = nullptr;
  std::unique_ptr<MouseLog> log;
};

} // namespace

TEST_F(GuiHarness, ClickGivesEnterPressReleaseClickAndLeaveInOrder) {
  // Clicked is logged between release and leave, which shows the signal fires on release.
  QObject::connect(button, &QPushButton::clicked, [this] { log->events << "click"; });
  QTest::mouseClick(button, Qt::LeftButton);
  // The point (250, 150) is outside the button, so moving there produces the leave event.
  QTest::mouseMove(&window, QPoint(250, 150));
  EXPECT_EQ(log->events, QStringList({"enter", "press", "release", "click", "leave"}));
}

TEST_F(GuiHarness, DoubleClickArrivesAsPressReleaseDoubleClickRelease) {
  QTest::mouseMove(button);
  // Clearing the log drops the enter event from the move, leaving only the double-click sequence.
  log->events.clear();
  QTest::mouseDClick(button, Qt::LeftButton);
  EXPECT_EQ(log->events, QStringList({"press", "release", "double click", "release"}));
}

TEST_F(GuiHarness, TestCursorFollowsTheMouse) {
  QTest::mouseMove(&window, QPoint(120, 80));
  EXPECT_EQ(UltraInput::CursorPos(), window.mapToGlobal(QPoint(120, 80)));
  // The position (5, 6) is in button coordinates. The control modifier is still reported after the
  // click ends.
  QTest::mouseClick(button, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 6));
  EXPECT_EQ(UltraInput::CursorPos(), button->mapToGlobal(QPoint(5, 6)));
  EXPECT_EQ(UltraInput::KeyboardModifiers(), Qt::ControlModifier);
  EXPECT_TRUE(UltraInput::ApplicationActive());
}

TEST_F(GuiHarness, ScreenIs1280By1024At96Dpi) {
  const QScreen *screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // These fixed values are what the pixel and size checks in the other GUI tests rely on.
  EXPECT_EQ(screen->geometry(), QRect(0, 0, 1280, 1024));
  EXPECT_EQ(screen->logicalDotsPerInch(), 96);
  EXPECT_EQ(screen->devicePixelRatio(), 1.0);
  EXPECT_EQ(QApplication::style()->name(), "fusion");
}
