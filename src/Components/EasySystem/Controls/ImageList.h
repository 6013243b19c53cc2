#pragma once

// Images of one fixed size, each with its transparent pixels, for tree views, menus and
// actions: the program's image lists. A picture added to a list is cut into images of the
// list's width, left to right; the pixels of its mask colour become transparent.

#include "Components/Graphic32/Bitmap32.h"

#include <QIcon>
#include <QImage>
#include <QList>

class QPainter;

class TImageList {
public:
  explicit TImageList(int width = 16, int height = 16);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return int(images_.size()); }

  // Adds Picture as Picture.width() div Width images (a rest narrower than Width is
  // dropped; rows below Height are cut, missing rows stay transparent), each pixel equal
  // to MaskColor transparent. Answers the index of the first image added; -1, adding
  // nothing, when the picture is narrower than one image.
  int AddMasked(const QImage &picture, TColor32 maskColor);
  void Clear() { images_.clear(); }

  // The image at Index as Format_ARGB32; a null image out of range.
  QImage Image(int index) const;
  // Draws the image with its top-left corner at (X, Y); nothing out of range.
  void Draw(QPainter &painter, int x, int y, int index) const;
  // The image as an icon for an action or a menu item; an empty icon out of range.
  QIcon Icon(int index) const;

private:
  int width_;
  int height_;
  QList<QImage> images_;
};
