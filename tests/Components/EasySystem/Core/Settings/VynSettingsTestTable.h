#pragma once

// Walks of the settings sets' tables against the options files in tests/data/Settings/:
// ZydPlayer.ini as both sets stored it, media sections first, with every default
// (ZydPlayerDefaults.ini) and with every value changed (ZydPlayerChanged.ini). Each row of
// each section's SettingTable becomes the text its value and its default are stored as;
// the files are read line by line as a user would see them, independently of the INI
// engine.

#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <tuple>
#include <type_traits>


namespace VynSettingsTest {

// A file of tests/data/Settings/; CTest names the folder in ZYD_TEST_DATA.
inline QString Fixture(const QString &name) {
  const QString data = qEnvironmentVariable("ZYD_TEST_DATA");
  EXPECT_FALSE(data.isEmpty()) << "ZYD_TEST_DATA names tests/data (set by CTest)";
  return data + "/Settings/" + name;
}

// The download folder's default follows the home folder; the files hold it for this one.
class FixedHome {
public:
  FixedHome() : old_(qgetenv("HOME")) { qputenv("HOME", "/home/zyd"); }
  ~FixedHome() { qputenv("HOME", old_); }

private:
  QByteArray old_;
};

// (section, key, value) of every "key=value" line, in file order.
using TEntries = QList<std::tuple<QString, QString, QString>>;
inline TEntries IniEntries(const QString &fileName) {
  TEntries entries;
  QString section;
  for (const QString &line : QString::fromUtf8(ZydTest::ReadAll(fileName)).split('\n')) {
    if (line.startsWith('[') && line.endsWith(']'))
      section = line.mid(1, line.size() - 2);
    else if (line.contains('='))
      entries.append({section, line.section('=', 0, 0), line.section('=', 1)});
  }
  return entries;
}

// One table row of a section as stored.
struct TStoredRow {
  QString Section;
  QString Key;
  QString Text;        // the field's value
  QString DefaultText; // the row's default
};

// The text a row's value is stored as: Booleans "1"/"0", numbers in decimal, enumerations
// by ordinal, sets as value names.
template <class Row, class V> QString StoredText(const Row &row, const V &value) {
  if constexpr (requires { row.Names; }) {
    if constexpr (std::is_enum_v<V>)
      return QString::number(int(value));
    else
      return SetToText(*row.Names, value);
  } else if constexpr (std::is_same_v<V, bool>) {
    return value ? "1" : "0";
  } else if constexpr (std::is_integral_v<V>) {
    return QString::number(value);
  } else if constexpr (std::is_floating_point_v<V>) {
    return TUltraIniFile::FloatToText(value);
  } else {
    return value;
  }
}

template <class T>
void AppendRows(QList<TStoredRow> &rows, const QString &section, const T &object);

template <class Row, class T>
void AppendRow(QList<TStoredRow> &rows, const QString &section, const Row &row, const T &object) {
  if constexpr (requires { row.Key; })
    rows.append({section, row.Key, StoredText(row, object.*row.Member),
                 StoredText(row, row.DefaultValue())});
  else // a nested options object, in the section of its owner
    AppendRows(rows, section, *(object.*row.Member));
}

template <class T>
void AppendRows(QList<TStoredRow> &rows, const QString &section, const T &object) {
  std::apply([&](const auto &...row) { (AppendRow(rows, section, row, object), ...); },
             T::SettingTable());
}

// Every table row of the sections, in pass order.
template <class... TSection> QList<TStoredRow> StoredRows(const TSection &...sections) {
  QList<TStoredRow> rows;
  (AppendRows(rows, sections.Section(), sections), ...);
  return rows;
}

// The entries of the rows' sections.
inline TEntries SectionEntries(const TEntries &entries, const QList<TStoredRow> &rows) {
  TEntries found;
  for (const auto &entry : entries)
    if (std::any_of(rows.begin(), rows.end(),
                    [&](const TStoredRow &row) { return row.Section == std::get<0>(entry); }))
      found.append(entry);
  return found;
}

// The entries of the rows' keys.
inline TEntries RowEntries(const TEntries &entries, const QList<TStoredRow> &rows) {
  TEntries found;
  for (const auto &entry : entries)
    if (std::any_of(rows.begin(), rows.end(), [&](const TStoredRow &row) {
          return row.Section == std::get<0>(entry) && row.Key == std::get<1>(entry);
        }))
      found.append(entry);
  return found;
}

// The tables declare, in order, every key the defaults file holds for their sections, with
// the default it holds; a read of a missing key gives that default; a save writes exactly
// those entries.
template <class TSet, class Rows, class Load, class Save>
void ExpectDefaultsAndFirstSave(Rows rowsOf, Load load, Save save) {
  FixedHome home;
  ZydTest::TempDir dir;
  const QString file = dir.File("ZydPlayer.ini");
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("Changed.ini"),
                                ZydTest::ReadAll(Fixture("ZydPlayerChanged.ini"))));
  TSet set;
  set.SetOptionsFileName(dir.File("Changed.ini"));
  ASSERT_TRUE(load(set));
  set.SetOptionsFileName(file);
  EXPECT_TRUE(load(set));
  EXPECT_FALSE(QFileInfo::exists(file)) << "a load never creates the file";

  TEntries declared;
  for (const TStoredRow &row : rowsOf(set)) {
    EXPECT_EQ(row.Text, row.DefaultText) << row.Key.toStdString();
    declared.append({row.Section, row.Key, row.DefaultText});
  }
  const TEntries expected =
      SectionEntries(IniEntries(Fixture("ZydPlayerDefaults.ini")), rowsOf(set));
  EXPECT_EQ(declared, expected);
  EXPECT_TRUE(save(set));
  EXPECT_EQ(IniEntries(file), expected);
}

// Every row reads the changed value the file holds for its key, a save stores the sections
// as the file has them, and a fresh set reads the same values back.
template <class TSet, class Rows, class Load, class Save>
void ExpectRoundTrip(Rows rowsOf, Load load, Save save) {
  ZydTest::TempDir dir;
  const QString changed = dir.File("Changed.ini");
  ASSERT_TRUE(ZydTest::WriteAll(changed, ZydTest::ReadAll(Fixture("ZydPlayerChanged.ini"))));
  const TEntries stored = IniEntries(changed);
  TSet set;
  set.SetOptionsFileName(changed);
  ASSERT_TRUE(load(set));

  const QList<TStoredRow> rows = rowsOf(set);
  TEntries read;
  for (const TStoredRow &row : rows) {
    EXPECT_NE(row.Text, row.DefaultText) << row.Key.toStdString() << " is not changed";
    read.append({row.Section, row.Key, row.Text});
  }
  EXPECT_EQ(read, RowEntries(stored, rows));

  const QString file = dir.File("ZydPlayer.ini");
  set.SetOptionsFileName(file);
  ASSERT_TRUE(save(set));
  EXPECT_EQ(IniEntries(file), SectionEntries(stored, rows));

  TSet again;
  again.SetOptionsFileName(file);
  ASSERT_TRUE(load(again));
  TEntries readAgain;
  for (const TStoredRow &row : rowsOf(again))
    readAgain.append({row.Section, row.Key, row.Text});
  EXPECT_EQ(readAgain, read);
}

} // namespace VynSettingsTest
