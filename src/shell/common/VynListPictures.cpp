/*
 * Builds the song lists' picture lists. Each file is loaded into its own 16x16 image list, which
 * masks out the colour of the file's bottom-left pixel. The format icons always come before the
 * caller's extra files.
 */
#include "shell/common/VynListPictures.h"

#include "Components/EasySystem/Controls/ImageList.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QImage>

namespace {

QPixmap ListPicture(const char *file) {
  TImageList one(16, 16);
  QImage picture;
  if (TUltraGraphicUtils::LoadPicture(ImagesPath + QLatin1String(file), picture) && !picture.isNull())
    one.AddMasked(picture, picture.pixel(0, picture.height() - 1));
  // A file that fails to load, or loads empty, adds no image, so the slot still gets a null pixmap
  // and later indexes keep their places.
  return one.Count() > 0 ? QPixmap::fromImage(one.Image(0)) : QPixmap();
}

} // namespace

QList<QPixmap> VynListPictures(std::initializer_list<const char *> more) {
  QList<QPixmap> pictures;
  for (const char *file : kVynFormatIconFiles)
    pictures.append(ListPicture(file));
  for (const char *file : more)
    pictures.append(ListPicture(file));
  return pictures;
}
