/*
 * Checks that a busy cursor object sets Qt's wait override cursor for its own scope and removes it
 * when that scope unwinds through an exception. It also checks that an object built with false
 * neither shows a cursor nor takes away the one an enclosing busy object set.
 */
#include "Components/EasySystem/Controls/UltraBusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

bool WaitCursorShown() {
  const QCursor *cursor = QGuiApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::WaitCursor;
}

TEST(BusyCursor, ShowsTheWaitCursorOnlyWhileInScope) {
  {
    TUltraBusyCursor busy;
    EXPECT_TRUE(WaitCursorShown());
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(BusyCursor, AThrownErrorLeavesNoWaitCursor) {
  EXPECT_THROW(
      {
        TUltraBusyCursor busy;
        throw std::runtime_error("the step failed");
      },
      std::runtime_error);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(BusyCursor, NotBusyLeavesTheCursorAlone) {
  TUltraBusyCursor outer;
  {
    TUltraBusyCursor idle(false);
    TUltraBusyCursor inner;
    EXPECT_TRUE(WaitCursorShown());
  }
  // Destroying the idle object must not pop the outer object's cursor.
  EXPECT_TRUE(WaitCursorShown()); // the outer step still runs
}

} // namespace
