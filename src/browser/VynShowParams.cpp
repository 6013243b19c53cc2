#include "browser/VynShowParams.h"

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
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
  ItemsBorder.Top = 10;
  ItemsBorder.Bottom = 20;
  LoadFormats(fileName.isEmpty() ? DefaultFileName() : fileName);
  TitleTop = (ItemsTitleHeight - (ItemsTitleFont.GetPixelHeight() + 2)) / 2;
  SetupTitleLayout();
}

QString TVynItemsShowParams::DefaultFileName() {
  return ProgramPath + QStringLiteral("MediaShowFormats.ini");
}

void TVynItemsShowParams::LoadFormats(const QString &fileName) {
  if (!QFile::exists(fileName))
    return;
  TUltraRegIniFile ini;
  ini.SetPath(fileName);
  ItemsTitleFont.LoadFromIni(&ini, QStringLiteral("ItemsTitleFont"));
  ItemsInfoFont.LoadFromIni(&ini, QStringLiteral("ItemsInfoFont"));
  ItemsBorder.LoadFromIni(&ini, QStringLiteral("ItemsBorder"));
  const QString general = QStringLiteral("CatalogItemsGeneral");
  const auto read = [&](const char *key, qint32 fallback) {
    return ini.ReadInteger(general, QLatin1String(key), fallback);
  };
  ItemsShowTop = read("ItemsShowTop", 0);
  ItemsTitleLeftMargin = read("ItemsTitleLeftMargin", 20);
  ItemsTitleHeight = read("ItemsTitleHeight", 50);
  ItemsBkColor = TColor32(read("ItemsBkColor", qint32(0xFFDFDFDF)));
  ItemsFocusBkColor = TColor32(read("ItemsFocusBkColor", qint32(0xFFD0D0FF)));
  ItemsTitleBkColor = TColor32(read("ItemsTitleBkColor", qint32(0xFFEFEFEF)));
  ItemsTitleFocusBkColor = TColor32(read("ItemsTitleFocusBkColor", -1));
  SongHeaderHeight = read("SongHeaderHeight", 24);
  AlbumBorderWidth = read("AlbumBorderWidth", 20);
  AlbumBandHeight = AlbumBorderWidth + 100;
  AlbumLeftMargin = read("AlbumLeftMargin", 32);
  AlbumTopMargin = read("AlbumTopMargin", 20);
}

void TVynItemsShowParams::SetupTitleLayout() {
  const qint32 height = ItemsInfoFont.GetPixelHeight();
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
