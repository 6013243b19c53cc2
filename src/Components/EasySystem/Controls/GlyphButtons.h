#pragma once

// Light controls that draw pictures with per-pixel alpha: the glyph view (one picture)
// and the transparent button (a strip of five frames, one per state), with the one
// manager that repairs hover states a button kept after the cursor left it.
//
// A "32-bit picture" is one with an alpha channel. It is drawn over what the parent
// painted (Transparent; Qt composes every light widget over its parent, and the picture
// goes over that with QPainter's SourceOver) or blended onto the control's Color by
// AlphaBlendBitmap. A picture without alpha is drawn as it is, whatever Transparent says.
// Outside its picture a control shows its parent either way.
//
// The button follows its Action (enabled, visible, checked) and a click triggers it; while
// disabled it shows its tbsDisable frame, so a command that has nothing to act on looks so. It
// takes tbsOver on a move and keeps it until a press, or until the manager's timer finds
// the cursor elsewhere; Qt's implicit grab is its capture.

#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QAction;
class QPainter;

// Blends N >= 1 straight ARGB pixels of Src over Dst, each byte
// ((s * a + 128) >> 8) + ((d * (255 - a) + 128) >> 8); alpha 0 leaves Dst as it is,
// alpha 255 copies Src.
void AlphaBlendRow(const QRgb *Src, QRgb *Dst, int N);
// Blends every row of Src over the same-sized Dst, top row first; both become
// Format_ARGB32 first.
void AlphaBlendBitmap(QImage &Dst, const QImage &Src);
// Picture at (X, Y) over what the painter's target holds: a picture without alpha
// plainly, one with alpha composed with SourceOver.
void DrawAlphaTransparent(QPainter &Canvas, int X, int Y, const QImage &Picture);
// The same onto a work picture filled with Color, blended with AlphaBlendBitmap.
void DrawAlphaOnColor(QPainter &Canvas, int X, int Y, const QColor &Color, const QImage &Picture);

// What the glyph view and the button share: the picture, AutoSize, Transparent, Color.
class TCustomGlyphControl : public QWidget {
  Q_OBJECT
public:
  explicit TCustomGlyphControl(QWidget *parent = nullptr);

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  const QImage &Glyph() const { return glyph_; }
  // Copies the picture, then ApplyAutoSize.
  void SetGlyph(const QImage &value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  // The palette's window colour; a control whose Color is not set takes its parent's.
  QColor Color() const;
  void SetColor(const QColor &value);
  // With AutoSize and a glyph, the control takes the size AutoSizeOf gives.
  void ApplyAutoSize();

protected:
  virtual QSize AutoSizeOf() const { return glyph_.size(); }
  // The picture paintEvent draws at (0, 0).
  virtual QImage Picture() const { return glyph_; }
  void paintEvent(QPaintEvent *event) override;

private:
  bool autoSize_ = true;
  QImage glyph_;
  bool transparent_ = false;
};

class TGlyphView : public TCustomGlyphControl {
  Q_OBJECT
public:
  using TCustomGlyphControl::TCustomGlyphControl;
};

enum TUltraTransButtonState { tbsNormal, tbsOver, tbsPress, tbsFocus, tbsDisable };

class TUltraTransButton : public TCustomGlyphControl {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TUltraTransButton *sender)>;

  // Registers the button with TransButtonsManager().
  explicit TUltraTransButton(QWidget *parent = nullptr);
  ~TUltraTransButton() override;

  TUltraTransButtonState State() const { return state_; }
  void SetState(TUltraTransButtonState value);
  // Glyph width div 5; frame k covers columns k * FrameWidth to (k + 1) * FrameWidth - 1,
  // so the last Glyph width mod 5 columns are never shown.
  int FrameWidth() const { return Glyph().width() / 5; }
  // The frame of State, in the glyph's pixel format.
  QImage ExtractFrame() const;

  QAction *Action() const { return action_; }
  // Enabled, visible and checked follow the action from now on; nullptr unbinds.
  void SetAction(QAction *value);
  bool Checked() const { return checked_; }

  // A left press and release on the button: OnClick when it is set, else the action.
  TNotifyEvent OnClick;

protected:
  QSize AutoSizeOf() const override { return QSize(FrameWidth(), Glyph().height()); }
  QImage Picture() const override { return ExtractFrame(); }
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  // A disabled button shows its tbsDisable frame, an enabled one its normal frame again.
  void changeEvent(QEvent *event) override;

private:
  void ActionChanged();
  void Click();

  TUltraTransButtonState state_ = tbsNormal;
  bool pressed_ = false;
  bool clicked_ = false; // a left single press that a release inside turns into a click
  bool checked_ = false;
  QPointer<QAction> action_;
  QMetaObject::Connection actionConnection_;
};

// Every transparent button registers here. While any is registered, a timer looks at
// each button in tbsOver every 2000 ms and sets it to tbsNormal when the cursor (read
// through the controls' input source) is not over it.
class TTransButtonsManager {
public:
  TTransButtonsManager();
  TTransButtonsManager(const TTransButtonsManager &) = delete;
  TTransButtonsManager &operator=(const TTransButtonsManager &) = delete;

  // Appends; starts the timer when the list was empty.
  void Register(TUltraTransButton *button);
  // Removes the first entry of the button, if any; stops the timer when none is left.
  void Unregister(TUltraTransButton *button);
  int IndexOf(TUltraTransButton *button) const { return int(buttons_.indexOf(button)); }
  int Count() const { return int(buttons_.size()); }
  bool TimerActive() const { return timer_.isActive(); }
  int Interval() const { return timer_.interval(); }
  // What the timer does at each tick.
  void TimerTick();

private:
  QList<TUltraTransButton *> buttons_; // not owned
  QTimer timer_;
};

// The program's manager, made on first use (on the user-interface thread).
TTransButtonsManager &TransButtonsManager();
