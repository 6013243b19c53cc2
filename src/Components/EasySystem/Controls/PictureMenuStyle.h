#pragma once

// A menu style that shows each item's picture at the size of the menu's pictures (the
// rating strip's 80 x 16), between the check column and the caption, where a menu would
// squeeze every picture into its square icon slot. Items without a picture, separators and
// submenus are drawn by the application's style. UI thread only.

#include <QProxyStyle>

class QMenu;

class TPictureMenuStyle : public QProxyStyle {
public:
  // Gives Menu this style for pictures of PictureSize (once; the menu owns the style).
  static void Install(QMenu *menu, QSize pictureSize);

  QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                         const QWidget *widget) const override;
  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget) const override;

  // The item's parts within its rectangle: the check mark's box, the picture, the caption.
  struct TParts {
    QRect Check, Picture, Caption;
  };
  TParts PartsOf(const QRect &item) const;

private:
  explicit TPictureMenuStyle(QSize pictureSize);

  QSize picture_;
};
