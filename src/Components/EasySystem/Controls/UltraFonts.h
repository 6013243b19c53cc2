#pragma once

// The font faces the windows name, on the fonts this system has. The windows were designed
// with Windows faces; one table maps each to a family installed with the program's
// packages, and every font falls back to WenQuanYi Micro Hei for the characters its family
// lacks (Chinese titles in a Latin face). Sizes are pixels, never scaled by the screen's
// DPI, so a window keeps the geometry it was designed with.
//
//   label->setFont(UltraFonts::FontOf("Verdana", UltraFonts::PointsToPixels(9)));

#include <QFont>
#include <QString>

namespace UltraFonts {

inline constexpr const char *kChineseFamily = "WenQuanYi Micro Hei";

// The installed family of a face: "MS Sans Serif", "Arial", "Tahoma" are Liberation Sans;
// "宋体", "新宋体" (and "SimSun", "NSimSun") WenQuanYi Micro Hei; "Verdana", "Wingdings"
// and every other face DejaVu Sans. Faces compare without regard to ASCII case.
QString FamilyOf(const QString &face);

// Pixels of a size in points at the designed 96 DPI: points / 0.72, a half rounded to
// even (9 -> 12, 10 -> 14, 12 -> 17).
int PointsToPixels(int points);

// A font of the face's family at a size in pixels, falling back to kChineseFamily.
QFont FontOf(const QString &face, int pixels);

} // namespace UltraFonts
