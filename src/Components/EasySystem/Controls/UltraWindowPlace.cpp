#include "Components/EasySystem/Controls/UltraWindowPlace.h"

#include <QGuiApplication>
#include <QLayout>
#include <QRect>
#include <QScreen>
#include <QWidget>

void UltraPlaceCentred(QWidget &window) {
  const QScreen *on = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!on)
    return;
  // The size it shows with: its layout may widen it to fit the texts of the language.
  window.ensurePolished();
  if (window.layout())
    window.layout()->activate();
  // Never sized yet: the size its first showing would give it (a placed window keeps its
  // size as it shows).
  if (!window.testAttribute(Qt::WA_Resized))
    window.adjustSize();
  QRect place(QPoint(), window.size());
  place.moveCenter(on->availableGeometry().center());
  window.setGeometry(place);
}
