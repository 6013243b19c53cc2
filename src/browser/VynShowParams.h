#pragma once

// The look and geometry of the list browser's rows.
//
// TVynItemsShowParams: catalogue rows (title band, count text, action button, album detail
// band, song header band, borders), read once from "MediaShowFormats.ini" in the program
// folder when that file exists, else built-in values; plus the running layout state of the
// presenter that owns it. TVynBaseItemShowParams: the fixed geometry of song rows.
//
// The file's sections: [ItemsTitleFont], [ItemsInfoFont] (fonts: "FontName", "FontSize",
// "FontColor", "BkColor", "FontStyles"), [ItemsBorder] ("Left", "Top", "Right", "Bottom")
// and [CatalogItemsGeneral] with the keys named beside the fields. The program ships no such
// file. A file without a font section gives that font the font keys' defaults (size 9), so a
// partial file changes the geometry.

#include "Components/EasySystem/Controls/UltraControl.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "browser/VynLayout.h"

#include <QString>

// The display-format file of the painters, open when it exists; its fonts and margins by
// section, its numbers and colours by key of one section.
class TVynShowFormatsFile {
public:
  // FileName, or the program folder's "MediaShowFormats.ini" when empty.
  TVynShowFormatsFile(const QString &fileName, const QString &section);
  bool Exists() const { return exists_; }
  void Load(TUltraFont &font, const QString &section) { font.LoadFromIni(&ini_, section); }
  void Load(TUltraMargin &margin, const QString &section) { margin.LoadFromIni(&ini_, section); }
  qint32 Integer(const char *key, qint32 fallback);
  TColor32 Color(const char *key, TColor32 fallback) {
    return TColor32(Integer(key, qint32(fallback)));
  }

private:
  TUltraRegIniFile ini_;
  QString section_;
  bool exists_;
};

class TVynItemsShowParams {
public:
  // Reads FileName (default: ProgramPath + "MediaShowFormats.ini") when it exists, then
  // sets up the title layout.
  explicit TVynItemsShowParams(const QString &fileName = QString());
  TVynItemsShowParams(const TVynItemsShowParams &) = delete;
  TVynItemsShowParams &operator=(const TVynItemsShowParams &) = delete;

  static QString DefaultFileName();

  qint32 CurrentCatalog = -1; // running state
  TUltraClientArea ChildArea; // running state: the song rows of the row measured last
  qint32 ItemsShowTop = 0;    // "ItemsShowTop"; then the running top of the next row
  qint32 ItemsTitleLeftMargin = 20;
  qint32 TitleTop = 0; // (ItemsTitleHeight - (title font height + 2)) div 2
  TUltraFont ItemsTitleFont;
  qint32 ItemsTitleHeight = 50;
  // Boxes of the title band: 0 the action button bar, 1 the count text, 2 the title.
  TVynLayout TitleLayout;
  TUltraFont ItemsInfoFont;
  TColor32 ItemsBkColor = 0xFFDFDFDF;
  TColor32 ItemsFocusBkColor = 0xFFD0D0FF;
  TColor32 ItemsTitleBkColor = 0xFFEFEFEF;
  TColor32 ItemsTitleFocusBkColor = 0xFFFFFFFF;
  TUltraMargin ItemsBorder;
  qint32 SongHeaderHeight = 24;
  qint32 AlbumBandHeight = 120; // "AlbumBorderWidth" + 100
  qint32 AlbumLeftMargin = 32;
  qint32 AlbumBorderWidth = 20;
  qint32 AlbumTopMargin = 20;
  // Running state: the bands of the current catalogue row, in content coordinates.
  TRect TitleRect, HeaderRect, AlbumRect;

private:
  void LoadFormats(const QString &fileName);
  void SetupTitleLayout();
};

// Song rows: indented 32 pixels, 26 apart.
class TVynBaseItemShowParams {
public:
  qint32 Indent = 32;
  qint32 RowHeight = 26;
  qint32 RowGap = 0;
  qint32 RowIndex = -1; // running state: the song row being measured
};
