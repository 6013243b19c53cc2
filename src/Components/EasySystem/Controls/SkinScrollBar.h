#pragma once

// The skinned scroll bar of the owner-drawn lists and trees: a QScrollBar (skin section
// "SCROLLBAR") with the range rules those callers are written for.
//
// - Max includes the last page: with a page of PageSize the position runs from Min to
//   Max - PageSize + 1 (to Max with no page), and that is Qt's range. The page is Qt's
//   page step, so the slider shows the share of the content in view.
// - Nothing is refused: a Max below Min or below the page leaves a range of one position
//   (Min), as a page larger than the content does.
// - OnChange fires on every change of Position, whoever made it: the user, a setter, or
//   a range that clamped the position. SetParams fires it at most once.
// - LargeChange is the step of a click in the trough (separate from the page);
//   SmallChange the step of the arrows.
//
// Callers that rebuild the range reset it in this order, so that no stale value clamps
// another: PageSize 0, Position 0, Min, Max, PageSize, then the new Position.

#include <QScrollBar>
#include <functional>

class TSkinScrollBar : public QScrollBar {
  Q_OBJECT
public:
  explicit TSkinScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);
  explicit TSkinScrollBar(QWidget *parent = nullptr) : TSkinScrollBar(Qt::Vertical, parent) {}

  int Min() const { return min_; }
  int Max() const { return max_; }
  int PageSize() const { return pageSize_; }
  int Position() const { return value(); }
  int SmallChange() const { return singleStep(); }
  int LargeChange() const { return largeChange_; }

  void SetMin(int value);
  void SetMax(int value);
  void SetPageSize(int value);
  void SetPosition(int value);
  void SetParams(int position, int min, int max);
  void SetSmallChange(int value) { setSingleStep(value); }
  void SetLargeChange(int value) { largeChange_ = value; }

  std::function<void(TSkinScrollBar *sender)> OnChange;

private:
  void ApplyRange();
  void TakeLargeChange(int action);

  int min_ = 0;
  int max_ = 100;
  int pageSize_ = 0;
  int largeChange_ = 1;
};
