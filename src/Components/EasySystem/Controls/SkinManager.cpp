/*
 * Loads a skin folder into a palette, an expanded style sheet and per-section colours, then puts
 * them in force for the application. Read fills a TSkin without touching the manager, so Activate
 * drops a skin that fails to load and keeps the one in force. Apply then replaces the fields and
 * the application's palette and sheet.
 */
#include "Components/EasySystem/Controls/SkinManager.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/Text/UltraText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryFile>
#include <QWidget>
#include <optional>

const QString TSkinManager::kInternalFolder = QStringLiteral(":/Skins/Default");

namespace {

const QString kSkinIni = QStringLiteral("Skin.ini");
const QString kSkinQss = QStringLiteral("Skin.qss");

// A "0xAARRGGBB" pattern; nothing for a missing value or one that is not a number (two
// readings with different defaults tell "not a number" from a real value).
std::optional<QColor> ColorOf(const QString &text) {
  // StrToIntDef answers its default only for text it cannot read, so the two readings differ
  // exactly then: "abc" gives 0 and 1.
  const int first = TUltraText::StrToIntDef(text, 0);
  if (first != TUltraText::StrToIntDef(text, 1))
    return std::nullopt;
  // The cast reads the int's 32 bits as the ARGB pattern.
  return QColor::fromRgba(static_cast<QRgb>(first));
}

QColor SectionColor(const QHash<QString, QString> &values, const QString &key) {
  // ReadIni stores keys in lower case, so the lookup lowers the key too.
  const auto found = values.constFind(key.toLower());
  if (found == values.constEnd())
    return {};
  return ColorOf(found.value()).value_or(QColor());
}

// The colour as the style-sheet parser reads it.
QString SheetColor(const QColor &color) {
  // Opaque colours are written #RRGGBB, the rest #AARRGGBB.
  return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

QString QuotedPath(const QString &path) {
  // Backslashes and quotes are escaped so the path survives inside a quoted sheet string.
  QString escaped = path;
  escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
  return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The INI engine reads files from disk; the internal skin's Skin.ini is a resource, so it
// reads a temporary copy of it.
bool ReadIni(const QString &fileName, QHash<QString, QHash<QString, QString>> &sections) {
  QFile source(fileName);
  if (!source.open(QIODevice::ReadOnly))
    return false;
  std::optional<QTemporaryFile> copy;
  QString diskName = fileName;
  if (fileName.startsWith(QLatin1Char(':'))) {
    copy.emplace(QDir::tempPath() + QStringLiteral("/zyd-skin-XXXXXX.ini"));
    if (!copy->open() || copy->write(source.readAll()) < 0 || !copy->flush())
      return false;
    diskName = copy->fileName();
  }
  TUltraIniFile ini(diskName);
  for (const QString &section : ini.ReadSections()) {
    // Section and key names are lower-cased for case-free lookup; keys differing only in case end
    // up as one, and the last one read wins.
    QHash<QString, QString> &values = sections[section.toLower()];
    for (const QString &key : ini.ReadSection(section))
      values.insert(key.toLower(), ini.ReadString(section, key, QString()));
  }
  return true;
}

} // namespace

QString TSkinSection::Value(const QString &key, const QString &defaultValue) const {
  return Values.value(key.toLower(), defaultValue);
}

int TSkinSection::Integer(const QString &key, int defaultValue) const {
  return TUltraText::StrToIntDef(Value(key), defaultValue);
}

struct TSkinManager::TSkin {
  QString Title;
  QPalette Palette;
  QString StyleSheet;
  QHash<QString, TSkinSection> Sections;
};

TSkinManager::TSkinManager(QObject *parent) : QObject(parent) {
  Activate(QString());
}

TSkinManager::~TSkinManager() {
  qApp->setStyleSheet(QString());
  QApplication::setPalette(QApplication::style()->standardPalette());
}

bool TSkinManager::Read(const QString &folder, TSkin &skin) {
  // Other folders are made absolute, so %SKIN% paths do not depend on the working folder.
  const QString dir = folder.isEmpty() ? kInternalFolder : QDir(folder).absolutePath();
  QFile sheet(dir + QLatin1Char('/') + kSkinQss);
  if (!sheet.open(QIODevice::ReadOnly))
    return false;
  const QString sheetTemplate = QString::fromUtf8(sheet.readAll());
  QHash<QString, QHash<QString, QString>> ini;
  if (!ReadIni(dir + QLatin1Char('/') + kSkinIni, ini))
    return false;

  skin.Title = ini.value(QStringLiteral("skin")).value(QStringLiteral("title"));

  // Starts from the style's standard palette, so roles the skin omits and every Disabled colour
  // keep their defaults.
  skin.Palette = QApplication::style()->standardPalette();
  const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
  const QHash<QString, QString> palette = ini.value(QStringLiteral("palette"));
  for (int i = 0; i < roles.keyCount(); ++i) {
    const auto value = palette.constFind(QString::fromLatin1(roles.key(i)).toLower());
    // NColorRoles is the enum's count, not a role, so it is skipped.
    if (value == palette.constEnd() || roles.value(i) >= QPalette::NColorRoles)
      continue;
    if (const auto color = ColorOf(value.value())) {
      const auto role = static_cast<QPalette::ColorRole>(roles.value(i));
      skin.Palette.setColor(QPalette::Active, role, *color);
      skin.Palette.setColor(QPalette::Inactive, role, *color);
    }
  }

  for (auto it = ini.constBegin(); it != ini.constEnd(); ++it) {
    // Every INI section, Skin and Palette included, becomes a section.
    TSkinSection &section = skin.Sections[it.key()];
    section.Values = it.value();
    section.Color = SectionColor(it.value(), QStringLiteral("Color"));
    section.HotColor = SectionColor(it.value(), QStringLiteral("HotColor"));
    section.DownColor = SectionColor(it.value(), QStringLiteral("DownColor"));
    section.BorderColor = SectionColor(it.value(), QStringLiteral("BorderColor"));
  }

  // A %SKIN% reference runs up to whitespace, a quote or a parenthesis, so url(%SKIN%/a.png)
  // becomes url("<folder>/a.png").
  static const QRegularExpression folderRef(QStringLiteral("%SKIN%([^\\s\"'()]*)"));
  // In anyRef the folder pattern holds group 1, so section and key are groups 2 and 3.
  static const QRegularExpression colorRef(QStringLiteral("@(\\w+)\\.(\\w+)@"));
  QString expanded;
  qsizetype done = 0;
  // One pass over both kinds of reference, so an expansion is never expanded again.
  static const QRegularExpression anyRef(folderRef.pattern() + QLatin1Char('|') +
                                         colorRef.pattern());
  for (auto it = anyRef.globalMatch(sheetTemplate); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    expanded += QStringView(sheetTemplate).mid(done, match.capturedStart() - done);
    done = match.capturedEnd();
    if (match.captured().startsWith(QLatin1Char('%'))) {
      expanded += QuotedPath(dir + match.captured(1));
      continue;
    }
    // For example, "@PANEL.HotColor@" reads key "hotcolor" of section "panel".
    const QColor color = SectionColor(ini.value(match.captured(2).toLower()), match.captured(3));
    if (color.isValid()) {
      expanded += SheetColor(color);
    } else {
      DebugTrace(
          QStringLiteral("Skin %1: %2 names no colour of %3").arg(dir, match.captured(), kSkinIni));
      // A reference naming no colour stays in the sheet as written.
      expanded += match.captured();
    }
  }
  expanded += QStringView(sheetTemplate).mid(done);
  skin.StyleSheet = expanded;
  return true;
}

void TSkinManager::Apply(const TSkin &skin) {
  title_ = skin.Title;
  sections_ = skin.Sections;
  styleSheet_ = skin.StyleSheet;
  // The cache is cleared so that pixmaps cached under the old colours are not reused.
  QPixmapCache::clear();
  QApplication::setPalette(skin.Palette);
  qApp->setStyleSheet(styleSheet_);
}

bool TSkinManager::Activate(const QString &folder) {
  TSkin skin;
  if (!Read(folder, skin)) {
    DebugTrace(
        QStringLiteral("Skin folder %1 lacks a readable %2 or %3").arg(folder, kSkinIni, kSkinQss));
    return false;
  }
  Apply(skin);
  // Set only on success, and stored as given rather than as the absolute path Read used.
  folder_ = folder;
  return true;
}

TSkinSection TSkinManager::Section(const QString &name) const {
  return sections_.value(name.toLower());
}

void TSkinManager::SetSkinSection(QWidget *widget, const QString &name) {
  // Qt does not re-evaluate property selectors when a property changes, so unpolish and polish
  // apply the section's rules.
  widget->setProperty("skinSection", name);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}
