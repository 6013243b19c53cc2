#pragma once

// The flat container panel of the skinned windows: no bevels, optionally transparent,
// a caption drawn inside a text margin with word wrap, and notices of the mouse entering
// and leaving.
//
// Qt composes a child over its parent, so a transparent panel simply paints no
// background and the parent shows through; an opaque one fills Color. Disabling the panel
// disables its children through Qt's own propagation: a child disabled on its own stays
// disabled when the panel is enabled again, and children added meanwhile follow the panel.
// The panel is placed by its parent's layout or by SetBounds; Align only tells SetBounds
// which edge to keep (see there).
//
// objectName is the panel's component name; language stores set its Caption through the
// "text" property.

#include <QColor>
#include <QWidget>

class QPainter;

enum class TUltraAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

class TUltraCustomPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ Caption WRITE SetCaption)
public:
  explicit TUltraCustomPanel(QWidget *parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString &value);
  // Horizontal placement of the caption: Qt::AlignLeft, AlignRight or AlignHCenter.
  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment value);
  TUltraAlign Align() const { return align_; }
  void SetAlign(TUltraAlign value) { align_ = value; }
  // Shrinks the area of laid-out children on every side (the contents margins).
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);

  // The fill of an opaque panel: the parent's (the palette's window colour) while
  // ParentColor is set; setting Color clears ParentColor.
  QColor Color() const;
  void SetColor(const QColor &value);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool value);

  // Stored only; nothing is drawn with them.
  QColor BorderColor() const { return borderColor_; }
  QColor BorderHighlight() const { return borderHighlight_; }
  QColor BorderShadow() const { return borderShadow_; }
  QColor FlatColor() const { return flatColor_; }
  int FlatColorAdjustment() const { return flatColorAdjustment_; }
  virtual void SetBorderColor(const QColor &value);
  virtual void SetBorderHighlight(const QColor &value);
  virtual void SetBorderShadow(const QColor &value);
  virtual void SetFlatColor(const QColor &value);
  virtual void SetFlatColorAdjustment(int value);
  // Kept for the windows that set it; Qt repaints a resized panel whole anyway.
  bool FullRepaint() const { return fullRepaint_; }
  void SetFullRepaint(bool value) { fullRepaint_ = value; }

  bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool value);
  int TextMargin() const { return textMargin_; }
  virtual void SetTextMargin(int value);
  bool WordWrap() const { return wordWrap_; }
  virtual void SetWordWrap(bool value);

  // A bottom-aligned panel whose height changes keeps its bottom edge, a right-aligned
  // one whose width changes keeps its right edge.
  void SetBounds(int left, int top, int width, int height);
  void SetWidth(int value) { SetBounds(x(), y(), value, height()); }
  void SetHeight(int value) { SetBounds(x(), y(), width(), value); }

  // The cursor in the panel's coordinates (from the program's input source).
  virtual QPoint GetCursorClientPos() const;
  // R shrunk by BorderWidth on every side when apply is set.
  virtual QRect AdjustBorderRect(const QRect &r, bool apply) const;
  virtual QRect GetPaintRect() const { return rect(); }

protected:
  // The caption inside R less TextMargin: tabs expanded, centred vertically, wrapped at
  // words when WordWrap is set. Disabled: embossed, first in the palette's light colour
  // one pixel right and down, then in its dark colour.
  virtual void DrawCaption(QPainter &painter, const QRect &r);

  void paintEvent(QPaintEvent *event) override;

private:
  void SetStored(QColor &field, const QColor &value);
  void InvalidateWithChildren();

  QString caption_;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  TUltraAlign align_ = TUltraAlign::alNone;
  int borderWidth_ = 0;
  QColor color_;
  bool parentColor_ = true;
  QColor borderColor_, borderHighlight_, borderShadow_, flatColor_;
  int flatColorAdjustment_ = 30;
  bool fullRepaint_ = true;
  bool transparent_ = true;
  int textMargin_ = 0;
  bool wordWrap_ = true;
};

// The panel the windows place; it adds nothing to the custom panel.
class TUltraPanel : public TUltraCustomPanel {
  Q_OBJECT
public:
  using TUltraCustomPanel::TUltraCustomPanel;
};
