#pragma once

// The 32-bit bitmap the owner-drawn controls paint into, and its colours and rectangles.
//
// TBitmap32 is a QImage of Format_ARGB32 (straight, not premultiplied alpha) with the
// drawing the controls use: fills that write a colour as it is, lines, frames, polygons
// and closed polylines that blend by the colour's alpha, draws of other bitmaps (opaque
// or blended, at a point or stretched), and text through its Font. The stream's Bitmap32
// stores such an image (TUltraStream::WriteBitmap32(&bitmap.Image())).
//
// Changes notify: every drawing call fires OnChanging before and OnChange after it, both
// held while UpdateCount is above 0. Lock/Unlock only count (the bitmap belongs to the
// user-interface thread); a paint box locks its buffer around painting.
//
// Rectangles: TRect is the design's rectangle, right and bottom exclusive
// (Right = Left + Width). FillRectS alone takes inclusive edges, as its callers give them.
// TRect::ToQRect is the one place where such a rectangle becomes a QRect (whose right
// edge is inclusive).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <functional>

class QPainter;

// 0xAARRGGBB, the same word as QRgb; alpha 0xFF is opaque.
using TColor32 = QRgb;
// The windowing toolkit's colour of the design: 0x00BBGGRR.
using TColor = quint32;

// The colour of a TColor, opaque.
constexpr TColor32 Color32(TColor color) {
  return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}
// The TColor of a colour: red and blue exchanged, alpha dropped.
constexpr TColor WinColor(TColor32 color) {
  return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
  static TRect FromQRect(const QRect &r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  bool operator==(const TRect &) const = default;
};

// How a bitmap is drawn onto another: copied with its alpha (dmOpaque) or composed over
// the target by its alpha (dmBlend).
enum TDrawMode { dmOpaque, dmBlend };
// How a bitmap is resampled when drawn stretched: nearest pixel, or smooth (the spline
// filter of the design, Qt's smooth transformation).
enum TStretchFilter { sfNearest, sfSpline };

// The DrawText flags of the design's text output (the values Windows gives them).
inline constexpr unsigned DT_TOP = 0x0000;
inline constexpr unsigned DT_LEFT = 0x0000;
inline constexpr unsigned DT_CENTER = 0x0001;
inline constexpr unsigned DT_RIGHT = 0x0002;
inline constexpr unsigned DT_VCENTER = 0x0004;
inline constexpr unsigned DT_BOTTOM = 0x0008;
inline constexpr unsigned DT_WORDBREAK = 0x0010;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_EXPANDTABS = 0x0040;
inline constexpr unsigned DT_NOCLIP = 0x0100;
inline constexpr unsigned DT_NOPREFIX = 0x0800;

// Ascent plus descent: the height of a line of the font.
int FontTextHeight(const QFont &font);

class TBitmap32 {
public:
  using TNotifyEvent = std::function<void(TBitmap32 *sender)>;
  // Sees every text a bitmap draws, before it is drawn.
  using TTextHook = std::function<void(const TBitmap32 &bitmap, const TRect &rect, unsigned flags,
                                       const QString &text)>;

  TBitmap32() = default;
  TBitmap32(int width, int height);
  TBitmap32(const TBitmap32 &) = delete;
  TBitmap32 &operator=(const TBitmap32 &) = delete;

  // Copies the picture, DrawMode, StretchFilter, Font and FontColor; not the events.
  void Assign(const TBitmap32 &source);
  // Takes the image, converted to Format_ARGB32.
  void Assign(const QImage &image);

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool Empty() const { return image_.isNull() || Width() == 0 || Height() == 0; }
  TRect BoundsRect() const { return {0, 0, Width(), Height()}; }
  const QImage &Image() const { return image_; }

  // The new pixels are all 0 (transparent black); a size of 0 empties the bitmap.
  void SetSize(int width, int height);
  void Clear(TColor32 color = 0xFF000000);

  // The pixel, 0 outside the bitmap; a write outside is ignored.
  TColor32 Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor32 color);

  // Fills with the colour as it is (no blending), clipped to the bitmap. FillRect's right
  // and bottom edges are exclusive, FillRectS's inclusive.
  void FillRect(int x1, int y1, int x2, int y2, TColor32 color);
  void FillRectS(int x1, int y1, int x2, int y2, TColor32 color);

  // Blending by the colour's alpha. LineTS draws both end points; FrameRectTS outlines
  // the rectangle whose right and bottom edges are exclusive; PolygonTS fills the pixels
  // whose centres lie inside; PolylineTS joins the points, and the last to the first
  // when Closed, blending each pixel once.
  void LineTS(int x1, int y1, int x2, int y2, TColor32 color);
  void FrameRectTS(int x1, int y1, int x2, int y2, TColor32 color);
  void PolygonTS(const QPolygon &points, TColor32 color);
  void PolylineTS(const QPolygon &points, TColor32 color, bool closed);

  // How this bitmap is drawn onto others.
  TDrawMode DrawMode = dmOpaque;
  TStretchFilter StretchFilter = sfNearest;

  // Draws Source with Source's DrawMode: at a point, or its SrcRect stretched into
  // DstRect with Source's StretchFilter.
  void Draw(int dstX, int dstY, const TBitmap32 &source);
  void Draw(const TRect &dstRect, const TRect &srcRect, const TBitmap32 &source);

  // Text output. Flags are the DT_ values; without DT_NOPREFIX an "&" marks the next
  // character as a mnemonic, with it "&" is drawn as it is. Text is clipped to Rect
  // unless DT_NOCLIP is given.
  QFont Font;
  QColor FontColor = Qt::black;
  void Textout(const TRect &rect, unsigned flags, const QString &text);
  // One line at (X, Y), "&" as it is.
  void Textout(int x, int y, const QString &text);
  int TextWidth(const QString &text) const;
  int TextHeight(const QString &text) const;
  // Installs the hook and answers the previous one (an empty one removes it).
  static TTextHook SetTextHook(TTextHook hook);

  void Lock() { ++lockCount_; }
  // Throws EUltraException without a matching Lock.
  void Unlock();
  int LockCount() const { return lockCount_; }
  void BeginUpdate() { ++updateCount_; }
  // Throws EUltraException without a matching BeginUpdate; notifies nothing itself.
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;
  void Changing();
  void Changed();

private:
  // Runs Paint with a painter on the image between Changing and Changed.
  void PaintWith(const std::function<void(QPainter &)> &paint, bool blend);
  void FillClipped(const QRect &area, TColor32 color);

  QImage image_;
  int lockCount_ = 0;
  int updateCount_ = 0;
};
