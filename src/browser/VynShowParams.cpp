/*
 * Builds the catalogue-row look in three steps: built-in fonts and borders first, then the formats
 * file's values over them, then the fields derived from the result. TVynShowFormatsFile reads one
 * section's numbers and colours by key, and whole sections for fonts and margins, only when the
 * file exists.
 */
#include "browser/VynShowParams.h"

#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QFile>

namespace {

void SetBuiltInFont(TUltraFont &font) {
  font.FontName = QStringLiteral("Verdana");
  font.FontSize = 12;
  font.FontColor = 0xFF7F7F7F;
}

} // namespace

TVynItemsShowParams::TVynItemsShowParams(const QString &fileName) {
  SetBuiltInFont(ItemsTitleFont);
  SetBuiltInFont(ItemsInfoFont);
  // The border's default top and bottom; a file's [ItemsBorder] section replaces them.
  ItemsBorder.Top = 10;
  ItemsBorder.Bottom = 20;
  LoadFormats(fileName);
  // TitleTop needs the final title height and font, so it comes after the load; a height of 50 and
  // a 16-pixel font give (50 - 18) / 2 = 16.
  TitleTop = (ItemsTitleHeight - (ItemsTitleFont.GetPixelHeight() + 2)) / 2;
  // Runs last, because its boxes use TitleTop and the info font's height.
  SetupTitleLayout();
}

QString TVynItemsShowParams::DefaultFileName() {
  return ProgramPath + QStringLiteral("MediaShowFormats.ini");
}

TVynShowFormatsFile::TVynShowFormatsFile(const QString &fileName, const QString &section)
    : section_(section) {
  const QString name = fileName.isEmpty() ? TVynItemsShowParams::DefaultFileName() : fileName;
  exists_ = QFile::exists(name);
  // Without the file, the ini gets no path and LoadFormats stops before reading anything.
  if (exists_)
    ini_.SetPath(name);
}

qint32 TVynShowFormatsFile::Integer(const char *key, qint32 fallback) {
  return ini_.ReadInteger(section_, QLatin1String(key), fallback);
}

void TVynItemsShowParams::LoadFormats(const QString &fileName) {
  TVynShowFormatsFile file(fileName, QStringLiteral("CatalogItemsGeneral"));
  // A missing file keeps every built-in value, including those set by the field initializers.
  if (!file.Exists())
    return;
  file.Load(ItemsTitleFont, QStringLiteral("ItemsTitleFont"));
  file.Load(ItemsInfoFont, QStringLiteral("ItemsInfoFont"));
  file.Load(ItemsBorder, QStringLiteral("ItemsBorder"));
  ItemsShowTop = file.Integer("ItemsShowTop", 0);
  ItemsTitleLeftMargin = file.Integer("ItemsTitleLeftMargin", 20);
  ItemsTitleHeight = file.Integer("ItemsTitleHeight", 50);
  ItemsBkColor = file.Color("ItemsBkColor", 0xFFDFDFDF);
  ItemsFocusBkColor = file.Color("ItemsFocusBkColor", 0xFFD0D0FF);
  ItemsTitleBkColor = file.Color("ItemsTitleBkColor", 0xFFEFEFEF);
  ItemsTitleFocusBkColor = file.Color("ItemsTitleFocusBkColor", 0xFFFFFFFF);
  SongHeaderHeight = file.Integer("SongHeaderHeight", 24);
  AlbumBorderWidth = file.Integer("AlbumBorderWidth", 20);
  // The band is 100 plus the border width: a border of 20 gives 120.
  AlbumBandHeight = AlbumBorderWidth + 100;
  AlbumLeftMargin = file.Integer("AlbumLeftMargin", 32);
  AlbumTopMargin = file.Integer("AlbumTopMargin", 20);
}

void TVynItemsShowParams::SetupTitleLayout() {
  const qint32 height = ItemsInfoFont.GetPixelHeight();
  // Box 0 is 100 wide with a 16-pixel right margin; box 1 is 150 wide, and box 2, the title,
  // starts at ItemsTitleLeftMargin; the boxes are 16 apart.
  TitleLayout.SetCount(3);
  *TitleLayout.Item(0) = {.Width = 100,
                          .Height = height,
                          .Anchors = laTop | laStretchRight,
                          .OffsetY = TitleTop,
                          .RightMargin = 16};
  *TitleLayout.Item(1) = {.Width = 150,
                          .Height = height,
                          .Anchors = laLeftOf | laTop,
                          .OffsetY = TitleTop,
                          .GapLeft = 16};
  *TitleLayout.Item(2) = {.Height = height,
                          .Anchors = laLeftOf | laTop | laLeft,
                          .OffsetX = ItemsTitleLeftMargin,
                          .OffsetY = TitleTop,
                          .GapLeft = 16};
}
