/*
 * Cuts masked pictures into equal tiles and serves them by index as images, drawings or icons. An
 * index out of range gives a null image, an empty icon or no drawing.
 */
#include "Components/EasySystem/Controls/ImageList.h"

#include "Components/EasySystem/Controls/UltraGraphicUtils.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

TImageList::TImageList(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {}

int TImageList::AddMasked(const QImage &picture, TColor32 maskColor) {
  // Integer division: a 40-pixel-wide picture in a 16-wide list gives 2 images, and its last 8
  // columns are dropped.
  const int count = picture.isNull() ? 0 : picture.width() / width_;
  if (count == 0)
    return -1;
  const QImage masked = TUltraGraphicUtils::KeyToTransparent(picture, maskColor);
  // The new images take indices from the current count upward.
  const int first = Count();
  for (int i = 0; i < count; ++i)
    // copy() fills what lies outside the picture with 0, which is transparent.
    images_.append(masked.copy(i * width_, 0, width_, height_));
  return first;
}

QImage TImageList::Image(int index) const {
  return index >= 0 && index < Count() ? images_.at(index) : QImage();
}

void TImageList::Draw(QPainter &painter, int x, int y, int index) const {
  if (index >= 0 && index < Count())
    painter.drawImage(x, y, images_.at(index));
}

QIcon TImageList::Icon(int index) const {
  if (index < 0 || index >= Count())
    return QIcon();
  return QIcon(QPixmap::fromImage(images_.at(index)));
}
