/*
 * Picks the format icon of a song type or file name and keeps the one shared set of format
 * pictures. The constructor fills ilMediaFormats from the images folder and attaches it to
 * FormatImages. GetImageIndex maps a song type to one of five indexes. That same index also picks
 * the 48-pixel picture, which GetFormatBitmap loads on demand. GetFileImageIndex first turns an
 * extension into a song type through the media-formats module. MediaCenterResource makes the
 * object on its first call, and FreeMediaCenterResource destroys it.
 */
#include "browser/MediaCenterResource.h"

#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Core/Media/VynSongType.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

// Format names in icon order: the 16-pixel icons and the 48-pixel pictures share it.
constexpr const char *kFormatNames[] = {"mp3", "wma", "rm", "ogg", "swf"};

// Null until the first MediaCenterResource() call and again after FreeMediaCenterResource().
std::unique_ptr<TfmMediaCenterResource> Resource;

} // namespace

// Answers -1 without an image list, even though every case below names a fixed index.
int TVynMediaFormatImages::GetImageIndex(int songType) const {
  if (!imageList_)
    return -1;
  switch (songType) {
  case mafWMA:
  case mafDAT:
  case mafMPG:
  case mafMPEG:
  case mafAVI:
  case mafWMV:
  case mafASF:
    return 1;
  case mafRA:
  case mafRM:
  case mafRAM:
  case mafRMVB:
    return 2;
  case mafOgg:
    return 3;
  case mafSWF:
    return 4;
  default:
    // mafMP3 and every type not named above share icon 0.
    return 0;
  }
}

TfmMediaCenterResource::TfmMediaCenterResource() {
  ilMediaFormats.Clear();
  // Each name adds one file, in the order of kFormatNames.
  for (const char *name : kFormatNames)
    TUltraGraphicUtils::AddImageFile(
        ilMediaFormats, ImagesPath + QStringLiteral("FormatIcons/fmt16_%1.bmp").arg(name));
  FormatImages.SetImageList(&ilMediaFormats);
}

void TfmMediaCenterResource::LoadFormatBitmaps() {
  // Without the images folder the pictures count as loaded, so later requests make no more
  // attempts and get the empty pictures.
  if (!QFileInfo(ImagesPath).isDir()) {
    loaded_ = true;
    return;
  }
  bool all = true;
  for (size_t i = 0; i < formats48_.size(); ++i) {
    QImage picture;
    if (TUltraGraphicUtils::LoadPicture(
            ImagesPath + QStringLiteral("FormatIcons/format48_%1.png").arg(kFormatNames[i]),
            picture))
      formats48_[i].Assign(picture);
    else
      all = false;
  }
  // One failed picture leaves loaded_ false, so the next GetFormatBitmap reads all five again.
  loaded_ = all;
}

TBitmap32 *TfmMediaCenterResource::GetFormatBitmap(int songType) {
  const int index = FormatImages.GetImageIndex(songType);
  // An index of -1 (no image list) is refused here, before any loading.
  if (index < 0 || index >= int(formats48_.size()))
    return nullptr;
  if (!loaded_)
    LoadFormatBitmaps();
  return loaded_ ? &formats48_[size_t(index)] : nullptr;
}

int TfmMediaCenterResource::GetFileImageIndex(const QString &fileName) const {
  // The extension of the name's last part, with its dot.
  const QString name = QFileInfo(fileName).fileName();
  // The dot is looked for in the file name only: "/x.d/song.mp3" gives ".mp3", "a.tar.gz" gives
  // ".gz", and "song" gives an empty extension, which keeps mafMP3.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot < 0 ? QString() : name.mid(dot);
  int songType = mafMP3;
  // The format object keeps no state, so it needs no lock.
  if (!ext.isEmpty() && VynMediaFormats) {
    if (std::shared_ptr<IVynFormatObject> format = VynMediaFormats->GetFormat()) {
      format->SetExtension(ext);
      // A negative FormatIndex leaves the type at mafMP3.
      if (format->FormatIndex() >= 0)
        songType = format->FormatIndex();
    }
  }
  return FormatImages.GetImageIndex(songType);
}

TfmMediaCenterResource &MediaCenterResource() {
  if (!Resource)
    Resource = std::make_unique<TfmMediaCenterResource>();
  return *Resource;
}

void FreeMediaCenterResource() {
  Resource.reset();
}
