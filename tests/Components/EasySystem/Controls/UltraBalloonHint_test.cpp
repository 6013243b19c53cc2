/*
 * Tests where the balloon hint is placed and how long it lasts, using a 400 x 300 window that
 * holds one line edit. A hint shown at a control hangs from the control's bottom middle. A hint
 * shown at a point hangs from that point, on the side DefaultBalloonPosition names, unless the
 * screen edge forces it to turn. A hint goes away when its hide timer times out or when its window
 * moves or is resized.
 */
#include "support/GuiTest.h"

#include "Components/EasySystem/Controls/UltraBalloonHint.h"

#include <QLineEdit>
#include <QTimer>

namespace {

class UltraBalloonHintTest : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    window.setGeometry(300, 200, 400, 300);
    edit = new QLineEdit(&window);
    edit->setGeometry(100, 50, 120, 24);
    // Placement is checked in screen coordinates, so the window must be shown before any test
    // starts.
    ASSERT_TRUE(ShowAndWait(window));
  }

  // The middle of the edit's bottom edge on the screen.
  QPoint EditBottomMiddle() const { return edit->mapToGlobal(QPoint(edit->width() / 2, edit->height())); }

  QWidget window;
  QLineEdit *edit = nullptr;
  // One hint object serves the whole test, so each loop pass activates the same hint again.
  TUltraBalloonHint hint;
};

} // namespace

TEST_F(UltraBalloonHintTest, BalloonAtAControlStandsBelowItsBottomMiddleAndGoesAfterFiveSeconds) {
  hint.ActivateHint(edit, "Type a keyword first.", "Search");
  ASSERT_TRUE(hint.isVisible());
  EXPECT_EQ(hint.Header(), "Search");
  EXPECT_EQ(hint.Text(), "Type a keyword first.");
  EXPECT_EQ(hint.StemPoint(), EditBottomMiddle());
  // Left-down: the body lies below the stem's tip and reaches to its left.
  EXPECT_EQ(hint.ShownPosition(), bpLeftDown);
  EXPECT_EQ(hint.geometry().top(), EditBottomMiddle().y());
  EXPECT_LT(hint.geometry().left(), EditBottomMiddle().x());
  EXPECT_GT(hint.geometry().right(), EditBottomMiddle().x());

  ASSERT_TRUE(hint.HideTimer()->isActive());
  EXPECT_EQ(hint.HideTimer()->interval(), 5000);
  // Emitting the timer's timeout signal hides the hint at once, so the test need not wait the full
  // 5000 ms.
  QMetaObject::invokeMethod(hint.HideTimer(), "timeout");
  EXPECT_FALSE(hint.isVisible());
}

TEST_F(UltraBalloonHintTest, BalloonGoesWhenItsWindowMovesOrIsResized) {
  for (bool move : {true, false}) {
    hint.ActivateHint(edit, "Text", "Header");
    ASSERT_TRUE(hint.isVisible());
    if (move)
      window.move(window.pos() + QPoint(20, 10));
    else
      window.resize(window.size() + QSize(20, 10));
    // The hide comes through the event loop, so the check polls for up to five seconds. The hide
    // timer must also be stopped, not left to fire later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hint.isVisible(); }, 5000)) << (move ? "move" : "resize");
    EXPECT_FALSE(hint.HideTimer()->isActive());
  }
}

TEST_F(UltraBalloonHintTest, EachDefaultPositionPlacesTheBodyOnItsSideOfThePoint) {
  struct Case {
    TUltraBalloonPosition position;
    bool left, up;
  };
  const Case cases[] = {{bpLeftDown, true, false},
                        {bpRightDown, false, false},
                        {bpLeftUp, true, true},
                        {bpRightUp, false, true}};
  const QPoint point(200, 150);
  // The point is given in window coordinates, and the stem tip is expected at its global position.
  const QPoint tip = window.mapToGlobal(point);
  for (const Case &c : cases) {
    hint.DefaultBalloonPosition = c.position;
    hint.ActivateHintPos(&window, point, "Header", "Text", 5000, ikError);
    EXPECT_EQ(hint.StemPoint(), tip);
    EXPECT_EQ(hint.ShownPosition(), c.position);
    EXPECT_EQ(hint.IconKind(), ikError);
    const QRect box = hint.geometry();
    // QRect::bottom() is the last row inside the box, so for an upward body bottom() + 1 is the
    // edge that meets the tip.
    EXPECT_EQ(c.up ? box.bottom() + 1 : box.top(), tip.y()) << int(c.position);
    EXPECT_EQ(box.center().x() < tip.x(), c.left) << int(c.position);
  }
}

TEST_F(UltraBalloonHintTest, BalloonNearTheScreenEdgeTurnsAndStaysOnTheScreen) {
  // The screen is 1280 x 1024; a point at its right and bottom edges.
  window.setGeometry(1280 - 220, 1024 - 120, 200, 100);
  hint.DefaultBalloonPosition = bpRightDown;
  // The window sits at (1060, 904), so the point (195, 95) puts the tip at (1255, 999), 25 pixels
  // from the right and bottom screen edges. The body fits neither right nor down, so the requested
  // right-down turns into left-up.
  hint.ActivateHintPos(&window, QPoint(195, 95), "Header", "A text long enough to need room.");
  EXPECT_EQ(hint.ShownPosition(), bpLeftUp);
  EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(hint.geometry()));
}
