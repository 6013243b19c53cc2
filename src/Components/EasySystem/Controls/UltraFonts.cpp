/*
 * Maps face names to installed families through one table and turns point sizes into pixel heights
 * with integer rounding, so windows keep their designed sizes.
 */
#include "Components/EasySystem/Controls/UltraFonts.h"

#include <QStringList>
#include <cstdlib>

namespace UltraFonts {

namespace {

struct TFaceFamily {
  const char16_t *Face;
  const char *Family;
};

constexpr const char *kLatinFamily = "Liberation Sans";
constexpr const char *kDefaultFamily = "DejaVu Sans";

constexpr TFaceFamily kFaces[] = {
    {u"MS Sans Serif", kLatinFamily}, {u"Arial", kLatinFamily},       {u"Tahoma", kLatinFamily},
    {u"Verdana", kDefaultFamily},     {u"Wingdings", kDefaultFamily}, {u"宋体", kChineseFamily},
    {u"新宋体", kChineseFamily},      {u"SimSun", kChineseFamily},    {u"NSimSun", kChineseFamily},
};

} // namespace

QString FamilyOf(const QString &face) {
  const QString trimmed = face.trimmed();
  // Leading and trailing spaces are ignored and the first matching entry wins; a face not in the
  // table gets the default family.
  for (const TFaceFamily &entry : kFaces)
    if (trimmed.compare(QString::fromUtf16(entry.Face), Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(entry.Family);
  return QString::fromLatin1(kDefaultFamily);
}

int PointsToPixels(int points) {
  // points * 100 / 72 exactly, in integers: 25 / 18.
  const long long scaled = std::llabs(static_cast<long long>(points)) * 25;
  long long pixels = scaled / 18;
  const long long twiceRest = (scaled % 18) * 2;
  if (twiceRest > 18 || (twiceRest == 18 && pixels % 2 == 1))
    ++pixels;
  return static_cast<int>(points < 0 ? -pixels : pixels);
}

QFont FontOf(const QString &face, int pixels) {
  QFont font;
  const QString family = FamilyOf(face);
  // A Chinese face gets that family alone; every other face lists it second as the fallback.
  if (family == QLatin1String(kChineseFamily))
    font.setFamilies({family});
  else
    font.setFamilies({family, QString::fromLatin1(kChineseFamily)});
  // A zero or negative pixel size becomes 1.
  font.setPixelSize(pixels > 0 ? pixels : 1);
  return font;
}

} // namespace UltraFonts
