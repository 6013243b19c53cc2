#pragma once

// The picture and text routines that controls and windows share: loading a picture file,
// adding one to an image list keyed on its corner colour, cutting a text to a width with
// "...", rectangle helpers, a font's text height, corner pixels, and drawing a bitmap
// transparently by a key colour. Class methods only, no state.

#include "Components/Graphic32/Bitmap32.h"

#include <QFont>
#include <QImage>
#include <QString>

class QPainter;
class TImageList;

class TUltraGraphicUtils {
public:
  TUltraGraphicUtils() = delete;

  // Reads the picture with the reader of the format its suffix names (any letter case):
  // the content is not sniffed, so a PNG named ".jpg" does not load. False, with the
  // reader's error text and Picture left as it was, for a missing file, a suffix no
  // reader knows (Qt's readers: PNG, BMP, JPEG and more), or a file that does not decode.
  static bool LoadPicture(const QString &FileName, QImage &Picture, QString &ErrorText);
  static bool LoadPicture(const QString &FileName, QImage &Picture);

  // Loads the file and adds it to the list with its bottom-left pixel as the mask colour.
  // The index of the (first) image added; -1 when nothing was added.
  static int AddImageFile(TImageList &ImageList, const QString &FileName);

  // Text shortened with "..." to fit MaxWidth, measured in Font (UTF-16). Text stays whole
  // when it fits with ExtraWidth, or when MaxWidth leaves no room beside "...". Otherwise
  // the prefix grows one character at a time until the prefix's width plus that of "..."
  // plus ExtraWidth reaches MaxWidth less the width of "..." (so "..." counts twice), and
  // that prefix is followed by "...". A surrogate pair counts as one character.
  static QString EllipsisText(const QFont &Font, int MaxWidth, const QString &Text, int ExtraWidth);

  // A text from outside (a title, a file name, an address) as a tooltip shows it, as it
  // stands: Qt would read one that looks like markup as rich text, so such a text becomes
  // the markup that shows it literally; any other text is returned as it is.
  static QString PlainHint(const QString &Text);

  // The larger left and top and the smaller right and bottom; all four 0 when nothing is
  // left (Right < Left or Bottom < Top). Touching rectangles keep their zero-width result.
  static TRect IntersectRect(const TRect &R1, const TRect &R2);
  static bool IsRectZero(const TRect &R);
  // Swaps Left and Right when Right < Left, Top and Bottom when Bottom < Top.
  static void NormalizeRect(TRect &R);

  // Ascent plus descent of the font.
  static int TextHeight(const QFont &Font);

  // The pixel at corner 1 top-left, 2 bottom-left, 3 top-right, 4 bottom-right; 0 for
  // any other corner or an empty bitmap.
  static TColor32 GetCornerColor(const QImage &Bitmap, int Corner);

  // Draws Bitmap at (Rect.Left + X, Rect.Top + Y) after composing it over
  // TransparentColor (pixels it leaves transparent show that colour). With Transparent
  // the pixels of TransparentColor are left out, so the target shows through them.
  static void DrawBitmap(QPainter &DC, const QImage &Bitmap, const TRect &Rect, int X, int Y,
                         bool Transparent, TColor32 TransparentColor);

  // An ARGB32 copy of the picture whose pixels equal to Key are transparent (0).
  static QImage KeyToTransparent(const QImage &Picture, TColor32 Key);
};
