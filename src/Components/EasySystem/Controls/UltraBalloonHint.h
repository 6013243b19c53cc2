#pragma once

// The balloon of the windows: one frameless widget with a header, an information or error
// icon and a word-wrapped text, whose stem points at the middle of a control's bottom edge
// or at a point of a window.
//
//   hint->DefaultBalloonPosition = bpRightDown;
//   hint->ActivateHint(edit, "Type a keyword first.", "Search", 5000);
//
// DefaultBalloonPosition says where the body lies from the stem's tip: left or right of
// it, below (down) or above (up). A body that would leave the screen is turned to the
// other side, then moved inside the screen; the stem keeps pointing at the anchor.
//
// A balloon stays VisibleTime milliseconds (HideTimer), and goes at once when the anchor's
// window moves, is resized, hides or loses activation, or when another balloon is shown.
// It never takes the activation itself.
//
// UI thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

class QPainterPath;
class QTimer;

enum TUltraBalloonPosition { bpLeftDown, bpRightDown, bpLeftUp, bpRightUp };
enum TUltraBalloonIconKind { ikNone, ikInformation, ikError };

class TUltraBalloonHint : public QWidget {
public:
  static constexpr int kDefaultVisibleTime = 5000;
  // Stem: its height, the width of its base and its tip's distance from the body's near
  // end.
  static constexpr int kStemHeight = 14;
  static constexpr int kStemWidth = 14;
  static constexpr int kStemOffset = 24;
  // The widest text line before it wraps.
  static constexpr int kMaxTextWidth = 320;

  // A top-level widget of its own; its owner frees it.
  TUltraBalloonHint();
  ~TUltraBalloonHint() override;

  TUltraBalloonPosition DefaultBalloonPosition = bpLeftDown;

  // At the middle of the control's bottom edge.
  void ActivateHint(QWidget *control, const QString &text, const QString &header,
                    int visibleTime = kDefaultVisibleTime, TUltraBalloonIconKind icon = ikInformation);
  // At a point in the window's client coordinates.
  void ActivateHintPos(QWidget *anchorWindow, const QPoint &pos, const QString &header,
                       const QString &text, int visibleTime = kDefaultVisibleTime,
                       TUltraBalloonIconKind icon = ikInformation);
  void CancelHint();

  QString Header() const { return header_; }
  QString Text() const { return text_; }
  TUltraBalloonIconKind IconKind() const { return iconKind_; }
  // Where the stem points, in screen coordinates.
  QPoint StemPoint() const { return tip_; }
  // The side the body was shown on, after turning it to stay on the screen.
  TUltraBalloonPosition ShownPosition() const { return shown_; }
  QTimer *HideTimer() const { return timer_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Show(QWidget *anchorWindow, const QPoint &tip, const QString &header, const QString &text,
            int visibleTime, TUltraBalloonIconKind icon);
  void Layout();
  QPainterPath Outline() const;
  void Watch(QWidget *window);

  QString header_, text_;
  TUltraBalloonIconKind iconKind_ = ikInformation;
  TUltraBalloonPosition shown_ = bpLeftDown;
  QPoint tip_;
  QRect body_;     // in widget coordinates
  int stemX_ = 0;  // the tip's x in widget coordinates
  QTimer *timer_;
  QPointer<QWidget> watched_;
};
