/*
 * Keeps Min, Max and PageSize in its own fields and derives Qt's range and page step from them
 * after each change. Value changes reach OnChange through valueChanged, and trough clicks are
 * stepped again by LargeChange.
 */
#include "Components/EasySystem/Controls/SkinScrollBar.h"

#include <QSignalBlocker>
#include <algorithm>

TSkinScrollBar::TSkinScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent) {
  setProperty("skinSection", QStringLiteral("SCROLLBAR"));
  setSingleStep(1);
  ApplyRange();
  connect(this, &QAbstractSlider::valueChanged, this, [this] {
    if (OnChange)
      OnChange(this);
  });
  connect(this, &QAbstractSlider::actionTriggered, this, &TSkinScrollBar::TakeLargeChange);
}

void TSkinScrollBar::ApplyRange() {
  // A wide range would overflow Max - PageSize + 1.
  const qint64 last = pageSize_ > 0 ? qint64(max_) - pageSize_ + 1 : max_;
  setPageStep(std::max(pageSize_, 0));
  // A last position below Min collapses the range to Min alone.
  setRange(min_, int(std::clamp<qint64>(last, min_, INT_MAX)));
}

void TSkinScrollBar::SetMin(int value) {
  min_ = value;
  ApplyRange();
}

void TSkinScrollBar::SetMax(int value) {
  max_ = value;
  ApplyRange();
}

void TSkinScrollBar::SetPageSize(int value) {
  pageSize_ = value;
  ApplyRange();
}

void TSkinScrollBar::SetPosition(int value) {
  setValue(value);
}

void TSkinScrollBar::SetParams(int position, int min, int max) {
  const int before = value();
  {
    // Signals are blocked while the range and position change, so OnChange fires at most once
    // afterwards, and only when the value differs.
    QSignalBlocker blocker(this);
    min_ = min;
    max_ = max;
    ApplyRange();
    setValue(position);
  }
  if (value() != before && OnChange)
    OnChange(this);
}

void TSkinScrollBar::TakeLargeChange(int action) {
  // Qt has moved the slider by the page; the trough steps by LargeChange instead.
  if (action == SliderPageStepAdd)
    setSliderPosition(int(std::min<qint64>(qint64(value()) + largeChange_, maximum())));
  else if (action == SliderPageStepSub)
    setSliderPosition(int(std::max<qint64>(qint64(value()) - largeChange_, minimum())));
}
