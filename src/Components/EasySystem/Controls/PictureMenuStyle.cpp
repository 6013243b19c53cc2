/*
 * A proxy style takes over the sizing and drawing of menu items that carry a picture and passes
 * every other element to the wrapped style. PartsOf lays out the check box, the picture and the
 * caption from the same constants that sizeFromContents adds up, so the width a row asks for
 * matches what is drawn.
 */
#include "Components/EasySystem/Controls/PictureMenuStyle.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace {

constexpr int kMargin = 4;       // left of the check column and around the rows
constexpr int kCheckColumn = 20; // the check mark's column
constexpr int kCheckBox = 13;
constexpr int kGap = 6;          // between the picture and the caption
constexpr int kRightMargin = 16;
constexpr int kRowPadding = 6;

// A normal item that carries a picture.
const QStyleOptionMenuItem *PictureItem(const QStyleOption *option) {
  const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
  return item && !item->icon.isNull() &&
                 (item->menuItemType == QStyleOptionMenuItem::Normal ||
                  item->menuItemType == QStyleOptionMenuItem::DefaultItem)
             ? item
             : nullptr;
}

} // namespace

TPictureMenuStyle::TPictureMenuStyle(QSize pictureSize)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), picture_(pictureSize) {}

void TPictureMenuStyle::Install(QMenu *menu, QSize pictureSize) {
  // A menu that already has this style keeps it, so repeated calls never stack proxies.
  if (!menu || dynamic_cast<TPictureMenuStyle *>(menu->style()))
    return;
  auto *style = new TPictureMenuStyle(pictureSize);
  style->setParent(menu);
  menu->setStyle(style);
}

TPictureMenuStyle::TParts TPictureMenuStyle::PartsOf(const QRect &item) const {
  TParts parts;
  const int middle = item.top() + item.height() / 2;
  // The check box is centred in its column, starting 4 + (20 - 13) / 2 = 7 pixels from the item's
  // left.
  parts.Check = QRect(item.left() + kMargin + (kCheckColumn - kCheckBox) / 2,
                      middle - kCheckBox / 2, kCheckBox, kCheckBox);
  // The picture starts 4 + 20 + 4 = 28 pixels from the item's left and is centred on its middle.
  const int pictureLeft = item.left() + kMargin + kCheckColumn + kMargin;
  parts.Picture = QRect(QPoint(pictureLeft, middle - picture_.height() / 2), picture_);
  const int captionLeft = parts.Picture.right() + 1 + kGap;
  parts.Caption = QRect(captionLeft, item.top(), qMax(0, item.right() - kMargin - captionLeft + 1),
                        item.height());
  return parts;
}

QSize TPictureMenuStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                          const QSize &size, const QWidget *widget) const {
  const QStyleOptionMenuItem *item = type == CT_MenuItem ? PictureItem(option) : nullptr;
  if (!item)
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  const int caption = item->fontMetrics.horizontalAdvance(item->text);
  // For an 80 x 16 picture and a 50-pixel caption: 4 + 20 + 4 + 80 + 6 + 50 + 16 = 180 wide; the
  // height is the taller of font and picture plus 6.
  return QSize(kMargin + kCheckColumn + kMargin + picture_.width() + kGap + caption + kRightMargin,
               qMax(item->fontMetrics.height(), picture_.height()) + kRowPadding);
}

void TPictureMenuStyle::drawControl(ControlElement element, const QStyleOption *option,
                                    QPainter *painter, const QWidget *widget) const {
  const QStyleOptionMenuItem *item = element == CE_MenuItem ? PictureItem(option) : nullptr;
  if (!item) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const bool enabled = item->state & State_Enabled;
  // A disabled item is never drawn as selected.
  const bool selected = enabled && (item->state & State_Selected);
  painter->save();
  if (selected)
    painter->fillRect(item->rect, item->palette.highlight());
  const TParts parts = PartsOf(item->rect);
  if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
    QStyleOptionButton mark;
    // Copies the shared QStyleOption fields, such as the palette and direction, before the rect
    // and state are replaced.
    mark.QStyleOption::operator=(*item);
    mark.rect = parts.Check;
    mark.state = (item->state & State_Enabled) | State_On;
    const PrimitiveElement indicator = item->checkType == QStyleOptionMenuItem::Exclusive
                                           ? PE_IndicatorRadioButton
                                           : PE_IndicatorCheckBox;
    proxy()->drawPrimitive(indicator, &mark, painter, widget);
  }
  // The icon may give a pixmap smaller than asked, so it is centred on the picture part rather
  // than placed at its corner.
  const QPixmap picture = item->icon.pixmap(picture_, enabled ? QIcon::Normal : QIcon::Disabled);
  QRect at(QPoint(0, 0), picture.deviceIndependentSize().toSize());
  at.moveCenter(parts.Picture.center());
  painter->drawPixmap(at.topLeft(), picture);
  const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
  painter->setPen(item->palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(item->font);
  painter->drawText(parts.Caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                    item->text.section(QLatin1Char('\t'), 0, 0));
  painter->restore();
}
