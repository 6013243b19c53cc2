#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QString ShippedData() {
  return QCoreApplication::applicationDirPath() + "/";
}

void WriteStore(const ZydTest::TempDir &dir, const QString &language, const QString &store,
                const QByteArray &text) {
  ASSERT_TRUE(
      ZydTest::WriteAll(TUltraTextStore::FileName(dir.Path() + "/", language, store), text));
}

// Format specifiers of a text: printf style and QString::arg style, sorted.
QStringList Specifiers(const QString &text) {
  static const QRegularExpression pattern(
      QStringLiteral("%(?:%|[-+ 0#]*\\d*(?:\\.\\d+)?(?:l|ll|h)?[diouxXeEfgGcsSp]|\\d+)"));
  QStringList found;
  for (auto it = pattern.globalMatch(text); it.hasNext();)
    found << it.next().captured();
  found.sort();
  return found;
}

} // namespace

TEST(UltraLanguage, ShippedStoresHaveTheSameKeysAndSpecifiersInEveryLanguage) {
  QDir english(ShippedData() + "Languages/English/Forms");
  QStringList stores = english.entryList({"*.ini"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(stores.isEmpty());
  for (const QString &file : stores) {
    TUltraIniFile base(english.filePath(file));
    for (const QString &language : TUltraLangDispatcher::LanguageNames()) {
      QString name = ShippedData() + "Languages/" + language + "/Forms/" + file;
      ASSERT_TRUE(QFile::exists(name)) << name.toStdString();
      TUltraIniFile other(name);
      for (const QString &section : {QStringLiteral("Strings"), QStringLiteral("Properties")}) {
        QStringList keys = base.ReadSection(section), otherKeys = other.ReadSection(section);
        keys.sort(Qt::CaseInsensitive);
        otherKeys.sort(Qt::CaseInsensitive);
        EXPECT_EQ(keys, otherKeys) << (language + "/" + file + " " + section).toStdString();
        for (const QString &key : keys)
          EXPECT_EQ(Specifiers(base.ReadString(section, key, {})),
                    Specifiers(other.ReadString(section, key, {})))
              << (language + "/" + file + " " + key).toStdString();
      }
    }
  }
}

TEST(UltraLanguage, GlobalTextsNameTheLanguageFolders) {
  TUltraLangDispatcher dispatcher;
  dispatcher.DataPath = ShippedData();
  TUltraTextStore global("fmUltraGlobalRes", &dispatcher);
  const QStringList expected = {"Languages/English/", "Languages/ChineseGB/",
                                "Languages/ChineseBig5/"};
  for (int language = 1; language <= 3; ++language) {
    dispatcher.SetActiveLanguage(language);
    EXPECT_EQ(global.GetText("LanguagePath"), expected[language - 1]);
    EXPECT_EQ(global.GetText("SettingsIniFileName"), expected[language - 1] + "Settings.ini");
    EXPECT_TRUE(QDir(ShippedData() + global.GetText("LanguagePath")).exists());
  }
  EXPECT_TRUE(global.Misses().isEmpty());
}

TEST(UltraLanguage, LookupFallsBackToEnglishThenToTheKey) {
  ZydTest::TempDir dir;
  WriteStore(dir, "English", "fmProbe", "[Strings]\nHello=Hello\nOnlyEnglish=Only\n");
  WriteStore(dir, "ChineseGB", "fmProbe", "[Strings]\nhello=你好\n");
  TUltraLangDispatcher dispatcher;
  dispatcher.DataPath = dir.Path();
  dispatcher.SetActiveLanguage(2);
  TUltraTextStore store("fmProbe", &dispatcher);
  TUltraTextStore::ClearAllMisses();

  EXPECT_EQ(store.GetText("HELLO"), "你好");
  EXPECT_EQ(store.GetText("OnlyEnglish"), "Only");
  EXPECT_EQ(store.GetText("NoSuchKey"), "NoSuchKey");
  store.GetText("NoSuchKey");
  EXPECT_EQ(store.Misses(), QStringList{"NoSuchKey"});
  EXPECT_EQ(TUltraTextStore::AllMisses(), QStringList{"fmProbe:NoSuchKey"});
}

TEST(UltraLanguage, LineBreaksInValuesBecomeReal) {
  ZydTest::TempDir dir;
  WriteStore(dir, "English", "fmBreaks",
             QByteArray("[Strings]\nEscaped=one\\ntwo\nPair=three") + char(0x19) + char(0x1A) +
                 "four\n");
  TUltraLangDispatcher dispatcher;
  dispatcher.DataPath = dir.Path();
  dispatcher.SetActiveLanguage(1);
  TUltraTextStore store("fmBreaks", &dispatcher);
  EXPECT_EQ(store.GetText("Escaped"), "one\ntwo");
  EXPECT_EQ(store.GetText("Pair"), "three\nfour");
}

TEST(UltraLanguage, DispatcherSwitchesStoresInCreationOrderWithSignalsBlocked) {
  ZydTest::TempDir dir;
  for (const char *store : {"fmFirst", "fmSecond"}) {
    WriteStore(dir, "English", store,
               "[Strings]\nWord=Word\n[Properties]\nfmWindow.Caption=Window\n"
               "lblName.Caption=Name\nedtName.Hint=Your name\ncbKind.Items=One\\nTwo\n");
    WriteStore(dir, "ChineseBig5", store,
               "[Strings]\nWord=字\n[Properties]\nfmWindow.Caption=視窗\nlblName.Caption=名稱\n"
               "edtName.Hint=你的名稱\ncbKind.Items=一\\n二\n");
  }
  QWidget window;
  window.setObjectName("fmWindow");
  auto *label = new QLabel(&window);
  label->setObjectName("lblName");
  auto *edit = new QLineEdit(&window);
  edit->setObjectName("edtName");
  auto *combo = new QComboBox(&window);
  combo->setObjectName("cbKind");
  combo->addItems({"x", "y"});
  combo->setCurrentIndex(1);
  int comboSignals = 0;
  QObject::connect(combo, &QComboBox::currentTextChanged, [&] { ++comboSignals; });

  TUltraLangDispatcher dispatcher;
  dispatcher.DataPath = dir.Path();
  dispatcher.SetActiveLanguage(1);
  TUltraTextStore first("fmFirst", &dispatcher);
  TUltraTextStore second("fmSecond", &dispatcher);
  first.SetRoot(&window);
  EXPECT_EQ(window.windowTitle(), "Window");
  EXPECT_EQ(combo->itemText(1), "Two");

  QStringList order;
  first.OnChangeLanguage = [&](TUltraTextStore *s) { order << s->StoreName(); };
  second.OnChangeLanguage = [&](TUltraTextStore *s) { order << s->StoreName(); };
  dispatcher.OnChangeLanguage = [&](TUltraLangDispatcher *) { order << "dispatcher"; };
  dispatcher.SetActiveLanguage(3);

  EXPECT_EQ(order, QStringList({"fmFirst", "fmSecond", "dispatcher"}));
  EXPECT_EQ(window.windowTitle(), "視窗");
  EXPECT_EQ(label->text(), "名稱");
  EXPECT_EQ(edit->toolTip(), "你的名稱");
  EXPECT_EQ(combo->itemText(0), "一");
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(comboSignals, 0);
  EXPECT_EQ(second.GetText("Word"), "字");

  order.clear();
  dispatcher.SetActiveLanguage(3); // unchanged
  dispatcher.SetActiveLanguage(4); // out of range
  EXPECT_TRUE(order.isEmpty());
}
