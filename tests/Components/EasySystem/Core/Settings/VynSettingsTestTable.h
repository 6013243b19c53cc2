#pragma once

// Table-driven checks for the settings sets: one row per key with its section, type, the
// text its default is stored as and a changed value. The file is read back line by line
// as a user would see it, independently of the INI engine.

#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "support/TestEnvironment.h"

#include <QList>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace VynSettingsTest {

template <class TSet> struct TKeyRow {
  QString Section;
  QString Key;
  QString Type; // Boolean, Integer, Ordinal, String, Float or Set
  QString DefaultText;
  QString ChangedText;
  std::function<QString(const TSet &)> Get; // the option in its stored text form
  std::function<void(TSet &)> Change;       // makes it ChangedText
  bool WrittenWithDefaults = true;          // false: stored only when another option allows
};

inline QString BoolText(bool value) {
  return value ? QStringLiteral("1") : QStringLiteral("0");
}
inline QString FloatText(double value) {
  return TUltraIniFile::FloatToText(value);
}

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

// The stored text has the form of its type.
inline void ExpectTypeForm(const QString &type, const QString &text, const QString &key) {
  bool ok = true;
  if (type == "Boolean")
    ok = text == "0" || text == "1";
  else if (type == "Integer" || type == "Ordinal")
    text.toInt(&ok);
  else if (type == "Float")
    text.toDouble(&ok);
  else if (type == "Set")
    ok = text.isEmpty() || text.startsWith('[') || !text.contains(',');
  EXPECT_TRUE(ok) << key.toStdString() << " = " << text.toStdString() << " is no "
                  << type.toStdString();
}

// Every row's option holds its default after a load from a missing file, and a save
// writes exactly the rows' keys, in table order, with the default texts.
template <class TSet, class Load, class Save>
void ExpectDefaultsAndFirstSave(const QList<TKeyRow<TSet>> &rows, Load load, Save save) {
  ZydTest::TempDir dir;
  const QString file = dir.File("ZydPlayer.ini");
  {
    TSet set;
    set.SetOptionsFileName(file);
    EXPECT_TRUE(load(set));
    EXPECT_FALSE(QFileInfo::exists(file)) << "a load never creates the file";
    for (const auto &row : rows) {
      EXPECT_EQ(row.Get(set), row.DefaultText) << row.Key.toStdString();
      ExpectTypeForm(row.Type, row.DefaultText, row.Key);
    }
    EXPECT_TRUE(save(set));
  }
  TEntries expected;
  for (const auto &row : rows)
    if (row.WrittenWithDefaults)
      expected.append({row.Section, row.Key, row.DefaultText});
  EXPECT_EQ(IniEntries(file), expected);
}

// Changed values are stored in their text forms and read back by a fresh set.
template <class TSet, class Load, class Save>
void ExpectRoundTrip(const QList<TKeyRow<TSet>> &rows, Load load, Save save) {
  ZydTest::TempDir dir;
  const QString file = dir.File("ZydPlayer.ini");
  {
    TSet set;
    set.SetOptionsFileName(file);
    for (const auto &row : rows) {
      row.Change(set);
      ASSERT_EQ(row.Get(set), row.ChangedText) << row.Key.toStdString();
      ASSERT_NE(row.ChangedText, row.DefaultText) << row.Key.toStdString();
      ExpectTypeForm(row.Type, row.ChangedText, row.Key);
    }
    ASSERT_TRUE(save(set));
  }
  TEntries expected;
  for (const auto &row : rows)
    expected.append({row.Section, row.Key, row.ChangedText});
  EXPECT_EQ(IniEntries(file), expected);

  TSet again;
  again.SetOptionsFileName(file);
  ASSERT_TRUE(load(again));
  for (const auto &row : rows)
    EXPECT_EQ(row.Get(again), row.ChangedText) << row.Key.toStdString();
}

} // namespace VynSettingsTest

// Rows: S is the set type's alias in the test file, P the option as an expression on s.
#define VYN_BOOL(Sec, Key, P, Def)                                                                 \
  TRow {                                                                                           \
    Sec, Key, "Boolean", BoolText(Def), BoolText(!(Def)),                                          \
        [](const S &s) { return BoolText(s.P); }, [](S &s) { s.P = !(Def); }                       \
  }
#define VYN_INT(Sec, Key, P, Def, New)                                                             \
  TRow {                                                                                           \
    Sec, Key, "Integer", QString::number(Def), QString::number(New),                               \
        [](const S &s) { return QString::number(s.P); }, [](S &s) { s.P = New; }                   \
  }
#define VYN_ORD(Sec, Key, P, Def, New)                                                             \
  TRow {                                                                                           \
    Sec, Key, "Ordinal", QString::number(int(Def)), QString::number(int(New)),                     \
        [](const S &s) { return QString::number(int(s.P)); }, [](S &s) { s.P = New; }              \
  }
#define VYN_STR(Sec, Key, P, Def, New)                                                             \
  TRow {                                                                                           \
    Sec, Key, "String", Def, New, [](const S &s) { return s.P; }, [](S &s) { s.P = New; }          \
  }
#define VYN_FLOAT(Sec, Key, P, Def, New)                                                           \
  TRow {                                                                                           \
    Sec, Key, "Float", FloatText(Def), FloatText(New), [](const S &s) { return FloatText(s.P); },  \
        [](S &s) { s.P = New; }                                                                    \
  }
