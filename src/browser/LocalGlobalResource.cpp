/*
 * Keeps one shared library resource in a file-local owner. CreateLocalGlobalResource makes it on
 * the first call, LocalGlobalResource answers it or nullptr, and FreeLocalGlobalResource drops it.
 * The constructor ties the text store to the global language dispatcher when one exists, and loads
 * the rating pictures. BuildRatingMenu captions its items through GetRatingCaption, so the menu
 * and the captions agree on the step scale.
 */
#include "browser/LocalGlobalResource.h"

#include "Components/EasySystem/Controls/PictureMenuStyle.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <memory>

namespace {

std::unique_ptr<TfmLocalGlobalResource> Resource;

QString RatingGroupName(int groupIndex) {
  return QStringLiteral("RatingGroup%1").arg(groupIndex);
}

} // namespace

TfmLocalGlobalResource::TfmLocalGlobalResource()
    : langGlobal(QStringLiteral("fmLocalGlobalResource"),
                 fmUltraGlobalRes ? fmUltraGlobalRes->LangDispatcher : nullptr) {
  TUltraGraphicUtils::AddImageFile(ilRating,
                                   ImagesPath + QStringLiteral("ImageLists/ilRating.bmp"));
}

TfmLocalGlobalResource::~TfmLocalGlobalResource() = default;

QString TfmLocalGlobalResource::GetRatingCaption(int rating) const {
  // For example, rating 7 gives step 3 and "Rate3", and rating -1 gives step 0 and "Rate0". Rating
  // 12 gives step 6, which is past the last step, so the text is empty.
  const int step = rating / 2; // C++ division truncates toward zero, as the scale wants
  if (step < 0 || step >= kRatingSteps)
    return QString();
  const QString key = QStringLiteral("Rate") + QString::number(step);
  return langGlobal.GetText(key);
}

void TfmLocalGlobalResource::BuildRatingMenu(QMenu *menu, int groupIndex, bool showImages,
                                             const TRatingClick &onClick) {
  if (!menu)
    return;
  menu->clear();
  // clear() removes the actions but not the action groups, which are plain children of the menu.
  // Without this loop, every rebuild after a language change would leave one more group behind.
  for (QActionGroup *old :
       menu->findChildren<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly))
    if (old->objectName().startsWith(QLatin1String("RatingGroup")))
      delete old;
  // The pictures show whole, not squeezed into the menu's square icon slots.
  if (showImages)
    TPictureMenuStyle::Install(menu, QSize(ilRating.Width(), ilRating.Height()));
  auto *group = new QActionGroup(menu);
  group->setObjectName(RatingGroupName(groupIndex));
  group->setExclusive(true);
  // Step 5 comes first so the highest rating tops the menu. The caption asks for step x 2, which
  // GetRatingCaption halves back to the same step.
  for (int step = kRatingSteps - 1; step >= 0; --step) {
    auto *item = new QAction(GetRatingCaption(step * 2), menu);
    item->setCheckable(true);
    item->setData(step);
    if (showImages)
      item->setIcon(ilRating.Icon(step));
    group->addAction(item);
    menu->addAction(item);
    // The connection's context is the menu, so it ends when the menu goes. The lambda hands over
    // the item itself, whose data holds the step.
    if (onClick)
      QObject::connect(item, &QAction::triggered, menu, [onClick, item] { onClick(item); });
  }
}

TfmLocalGlobalResource *LocalGlobalResource() {
  return Resource.get();
}

// A second call answers the existing resource; it does not make a new one.
TfmLocalGlobalResource &CreateLocalGlobalResource() {
  if (!Resource)
    Resource = std::make_unique<TfmLocalGlobalResource>();
  return *Resource;
}

void FreeLocalGlobalResource() {
  Resource.reset();
}
