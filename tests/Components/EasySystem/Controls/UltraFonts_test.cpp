/*
 * Checks how font faces map to installed families. Each face maps to Liberation Sans, DejaVu Sans
 * or the Chinese family, and every font lists the Chinese family last as a fallback. Points
 * convert to pixels by dividing by 0.72 with half-to-even rounding. Chinese characters set in a
 * Latin face take their glyphs from the Chinese family.
 */
#include "Components/EasySystem/Controls/UltraFonts.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

TEST(UltraFonts, EveryMappedFamilyIsInstalled) {
  const QStringList families = QFontDatabase::families();
  for (const char *family : {"Liberation Sans", "DejaVu Sans", UltraFonts::kChineseFamily})
    EXPECT_TRUE(families.contains(QString::fromUtf8(family))) << family;
}

TEST(UltraFonts, FacesMapToFamiliesAndPointsToPixels) {
  struct Case {
    const char *face;
    const char *family;
  };
  // Unknown and empty faces land on DejaVu Sans, the same family as Verdana.
  const Case faces[] = {
      {"MS Sans Serif", "Liberation Sans"},
      {"Arial", "Liberation Sans"},
      {"tahoma", "Liberation Sans"},
      {"Verdana", "DejaVu Sans"},
      {"Wingdings", "DejaVu Sans"},
      {"Some Unknown Face", "DejaVu Sans"},
      {"", "DejaVu Sans"},
      {"宋体", UltraFonts::kChineseFamily},
      {"新宋体", UltraFonts::kChineseFamily},
      {"SimSun", UltraFonts::kChineseFamily},
      {"NSimSun", UltraFonts::kChineseFamily},
  };
  for (const Case &c : faces) {
    EXPECT_EQ(UltraFonts::FamilyOf(QString::fromUtf8(c.face)), QString::fromUtf8(c.family))
        << c.face;
    const QFont font = UltraFonts::FontOf(QString::fromUtf8(c.face), 12);
    EXPECT_EQ(font.families().first(), QString::fromUtf8(c.family)) << c.face;
    // Every font ends its family list with the Chinese family, which lets Chinese text in a Latin
    // face find glyphs.
    EXPECT_EQ(font.families().last(), UltraFonts::kChineseFamily) << c.face;
    // FontOf takes its size in pixels, not points.
    EXPECT_EQ(font.pixelSize(), 12);
  }

  // points / 0.72, a half to even: 9 -> 12.5 -> 12, 27 -> 37.5 -> 38.
  const int points[][2] = {{8, 11}, {9, 12}, {10, 14}, {11, 15}, {12, 17}, {14, 19}, {27, 38}};
  // More worked values: 8 -> 11.1 -> 11, 12 -> 16.7 -> 17, and 14 -> 19.4 -> 19.
  for (const auto &[pt, px] : points)
    EXPECT_EQ(UltraFonts::PointsToPixels(pt), px) << pt;
}

namespace {

// The families a text set in a font draws its glyphs from.
QStringList FamiliesOfRuns(const QString &text, const QFont &font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  // One line laid out over the whole text gives glyph runs for every character.
  layout.endLayout();
  QStringList families;
  for (const QGlyphRun &run : layout.glyphRuns())
    families << run.rawFont().familyName();
  families.removeDuplicates();
  // Sorting and removing duplicates makes the result independent of the number and order of the
  // runs.
  families.sort();
  return families;
}

} // namespace

TEST(UltraFonts, ChineseTextInALatinFaceDrawsFromTheChineseFamily) {
  const QFont verdana = UltraFonts::FontOf("Verdana", 12);
  EXPECT_EQ(FamiliesOfRuns(QString::fromUtf8("歌曲"), verdana),
            QStringList{UltraFonts::kChineseFamily});
  EXPECT_EQ(FamiliesOfRuns(QString::fromUtf8("歌曲 Song"), verdana),
            QStringList({"DejaVu Sans", UltraFonts::kChineseFamily}));
}
