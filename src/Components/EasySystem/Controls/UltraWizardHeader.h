#pragma once

// The page header across the top of a dialog: a bold caption with a comment below it at
// the left, a glyph at the right (keyed on its bottom-left pixel) and an etched line along
// the bottom. Caption and comment are chosen by page number from two lists.
//
// The gradient and the symbol are kept and notify their changes, but nothing draws them:
// every header of the program has a glyph and an inactive gradient.

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <functional>

enum TFillDirection {
  fgdHorizontal,
  fgdVertical,
  fgdLeftBias,
  fgdRightBias,
  fgdRectangle,
  fgdHorzConvergent,
  fgdVertConvergent
};

// Gradient settings; OnChange fires once for every value that actually changes.
class TUltraGradient {
public:
  QColor FromColor() const { return FFromColor; }
  QColor ToColor() const { return FToColor; }
  bool Active() const { return FActive; }
  bool BufferedDraw() const { return FBufferedDraw; }
  TFillDirection Orientation() const { return FOrientation; }
  int Steps() const { return FSteps; }
  int PercentFilling() const { return FPercentFilling; }
  Qt::BrushStyle BrushStyle() const { return FBrushStyle; }

  void SetFromColor(const QColor &value) { Set(FFromColor, value); }
  void SetToColor(const QColor &value) { Set(FToColor, value); }
  void SetActive(bool value) { Set(FActive, value); }
  void SetBufferedDraw(bool value) { Set(FBufferedDraw, value); }
  void SetOrientation(TFillDirection value) { Set(FOrientation, value); }
  // Taken into 1..255.
  void SetSteps(int value) { Set(FSteps, std::clamp(value, 1, 255)); }
  // Taken into 0..100.
  void SetPercentFilling(int value) { Set(FPercentFilling, std::clamp(value, 0, 100)); }
  void SetBrushStyle(Qt::BrushStyle value) { Set(FBrushStyle, value); }

  std::function<void(TUltraGradient *sender)> OnChange;

private:
  template <class T> void Set(T &field, const T &value) {
    if (field == value)
      return;
    field = value;
    if (OnChange)
      OnChange(this);
  }

  QColor FFromColor = QColor(0x80, 0x80, 0x80);
  QColor FToColor = Qt::black;
  bool FActive = false;
  bool FBufferedDraw = false;
  TFillDirection FOrientation = fgdHorizontal;
  int FSteps = 255;
  int FPercentFilling = 100;
  Qt::BrushStyle FBrushStyle = Qt::SolidPattern;
};

class TUltraWizardHeader : public QWidget {
  Q_OBJECT
public:
  explicit TUltraWizardHeader(QWidget *parent = nullptr);

  QColor Color() const { return FColor; }
  QFont CaptionFont() const { return FCaptionFont; }
  QFont CommentFont() const { return FCommentFont; }
  QFont SymbolFont() const { return FSymbolFont; }
  QColor SymbolColor() const { return FSymbolColor; }
  int PageNo() const { return FPageNo; }
  QStringList Captions() const { return FCaptions; }
  QStringList Comments() const { return FComments; }
  QString Symbol() const { return FSymbol; }
  TUltraGradient &Gradient() { return FGradient; }
  QImage Glyph() const { return FGlyph; }
  bool BufferedDraw = false;

  // Each repaints when the value differs.
  void SetColor(const QColor &value);
  void SetCaptionFont(const QFont &value);
  void SetCommentFont(const QFont &value);
  void SetSymbolFont(const QFont &value);
  void SetPageNo(int value);
  void SetCaptions(const QStringList &value);
  void SetComments(const QStringList &value);
  void SetSymbol(const QString &value);
  void SetGlyph(const QImage &value);

  // The texts shown: by page number, the last entry for a number past the end, a
  // placeholder for an empty list.
  QString CurrentCaption() const;
  QString CurrentComment() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  template <class T> void Set(T &field, const T &value) {
    if (field == value)
      return;
    field = value;
    update();
  }
  void PaintOn(QPainter &painter);

  QColor FColor;
  QFont FCaptionFont, FCommentFont, FSymbolFont;
  QColor FSymbolColor;
  int FPageNo = 1;
  QStringList FCaptions, FComments;
  QString FSymbol;
  TUltraGradient FGradient;
  QImage FGlyph;
};
