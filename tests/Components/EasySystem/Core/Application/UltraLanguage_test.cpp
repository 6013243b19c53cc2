/*
 * Checks the translation stores and the classes that read and apply them. Helpers first scan the
 * shipped files in Languages/<language>/Forms for faults. They look for key sets that differ from
 * English, format specifiers that differ, empty values, lists of another length, Han text in
 * English, and simplified characters or mainland words in traditional Chinese. Further tests hold
 * the Chinese files to one word per thing and one column title per English title. Literal GetText
 * keys in the sources must exist in English. Each checker is then run on small stores built in a
 * temporary folder. The runtime tests cover lookup fallback, decoded line breaks, properties
 * applied to widgets by object name, the order of change callbacks, and the recording of
 * properties whose object is not there.
 */
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <iconv.h>
#include <memory>
#include <vector>

namespace {

QString ShippedData() {
  // The shipped Languages folder sits beside the test binary. The trailing slash lets callers
  // append "Languages/..." directly.
  return QCoreApplication::applicationDirPath() + "/";
}

void WriteStore(const ZydTest::TempDir &dir, const QString &language, const QString &store,
                const QByteArray &text) {
  // The path comes from TUltraTextStore::FileName, so the test writes exactly where a store will
  // read.
  ASSERT_TRUE(
      ZydTest::WriteAll(TUltraTextStore::FileName(dir.Path() + "/", language, store), text));
}

// Format specifiers of a text: printf style and QString::arg style, sorted.
QStringList Specifiers(const QString &text) {
  // The pattern matches "%%", a printf specifier with optional flags, width, precision and length,
  // or a QString::arg "%N". For example, "Songs of %s: %d" gives ["%d", "%s"]. Sorting makes order
  // irrelevant for arg-style texts; printf order is checked separately.
  static const QRegularExpression pattern(
      QStringLiteral("%(?:%|[-+ 0#]*\\d*(?:\\.\\d+)?(?:l|ll|h)?[diouxXeEfgGcsSp]|\\d+)"));
  QStringList found;
  for (auto it = pattern.globalMatch(text); it.hasNext();)
    found << it.next().captured();
  found.sort();
  return found;
}

// The printf-style specifiers of a text in their order (their arguments come in order).
QStringList PrintfSpecifiers(const QString &text) {
  static const QRegularExpression pattern(
      QStringLiteral("%%|%[-+ 0#]*\\d*(?:\\.\\d+)?(?:l|ll|h)?[diouxXeEfgGcsSp]"));
  QStringList found;
  for (auto it = pattern.globalMatch(text); it.hasNext();)
    if (QString specifier = it.next().captured(); specifier != QLatin1String("%%"))
      found << specifier;
  return found;
}

bool HasHan(const QString &text) {
  // toUcs4 makes each character outside the basic plane one code point, so its script is read
  // correctly.
  const QList<uint> characters = text.toUcs4();
  return std::any_of(characters.begin(), characters.end(),
                     [](uint c) { return QChar::script(c) == QChar::Script_Han; });
}

// The Han characters of a text that Big5 has no code for: simplified forms, which a
// traditional-Chinese text must not hold.
QString NotInBig5(const QString &text) {
  QString found;
  // One converter serves every character. The call with null buffers before each conversion resets
  // its state, so one failed character does not affect the next. Each Han character is converted
  // on its own, and a failure means Big5 has no code for it; for example, "开始同步" yields "开".
  iconv_t big5 = iconv_open("BIG5", "UTF-8");
  for (const uint c : text.toUcs4()) {
    if (QChar::script(c) != QChar::Script_Han)
      continue;
    QByteArray in = QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1).toUtf8();
    char out[8];
    char *from = in.data(), *to = out;
    size_t inLeft = size_t(in.size()), outLeft = sizeof out;
    iconv(big5, nullptr, nullptr, nullptr, nullptr);
    if (iconv(big5, &from, &inLeft, &to, &outLeft) == size_t(-1))
      found += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
  }
  iconv_close(big5);
  return found;
}

// Words of mainland usage that traditional-Chinese texts say the Taiwan way (搜尋, 檔案,
// 預設, 資訊, 影片, 網路, 程式, 連結, ...), so the texts keep one usage throughout.
const char *const kMainlandWords[] = {
    "搜索", "文件", "默認", "信息", "視頻", "網絡", "程序", "鏈接", "用戶", "設置", "菜單", "列表",
    "打開", "保存", "服務器", "緩存", "窗口", "支持", "質量", "在線", "鼠標", "端口", "磁盤", "查找",
    "高級", "帶寬", "托盤", "本地", "點擊", "單擊", "雙擊", "訪問", "組件", "對話框", "皮膚", "新建"};

// The mainland words a text holds, joined by blanks.
QString MainlandWords(const QString &text) {
  QStringList found;
  // Words are reported in kMainlandWords order, so "搜索文件" gives "搜索 文件".
  for (const char *word : kMainlandWords)
    if (text.contains(QString::fromUtf8(word)))
      found << QString::fromUtf8(word);
  return found.join(' ');
}

bool IsList(const QString &section, const QString &key) {
  // Only Properties values ending in .Items or .Lines, in any letter case, count as lists whose
  // line count must match English.
  return section.compare("Properties", Qt::CaseInsensitive) == 0 &&
         (key.endsWith(".Items", Qt::CaseInsensitive) ||
          key.endsWith(".Lines", Qt::CaseInsensitive));
}

// Texts that a window shows empty on purpose, as "<store>:<key>"; an empty translation of
// any other text is a fault.
const QStringList kEmptyByDesign = {};

// Every fault of the stores under a data folder, one line each: the three files of a store
// have equal key sets and the same format specifiers (printf ones in the same order); no
// value is empty where English has one; list values have as many lines as in English; the
// English files hold no Han characters; the traditional-Chinese ones no simplified
// characters and no mainland words.
QStringList StoreProblems(const QString &dataPath) {
  // The English folder drives the scan: each English file names a store, and files that exist only
  // in another language are not looked at.
  QStringList problems;
  QDir english(dataPath + "Languages/English/Forms");
  for (const QString &file : english.entryList({"*.ini"}, QDir::Files, QDir::Name)) {
    const QString store = QFileInfo(file).completeBaseName();
    TUltraIniFile base(english.filePath(file));
    for (const QString &section : base.ReadSections())
      for (const QString &key : base.ReadSection(section))
        if (HasHan(base.ReadString(section, key, {})))
          problems << "English/" + file + " " + key + ": Han characters";
    // The first name of LanguageNames is skipped, and each other language's file is compared with
    // the English one. A missing file is reported once and the rest of its checks are skipped.
    for (const QString &language : TUltraLangDispatcher::LanguageNames().mid(1)) {
      const QString name = TUltraTextStore::FileName(dataPath, language, store);
      const QString where = language + "/" + file + " ";
      if (!QFile::exists(name)) {
        problems << where + "missing";
        continue;
      }
      TUltraIniFile other(name);
      for (const QString &section : {QStringLiteral("Strings"), QStringLiteral("Properties")}) {
        QStringList keys = base.ReadSection(section), otherKeys = other.ReadSection(section);
        // Sorting ignores letter case, but the comparison after it is case-sensitive, so keys that
        // differ only in case are reported as different.
        keys.sort(Qt::CaseInsensitive);
        otherKeys.sort(Qt::CaseInsensitive);
        if (keys != otherKeys)
          problems << where + section + ": keys differ from English";
        for (const QString &key : keys) {
          if (!other.ValueExists(section, key))
            continue; // reported with the key sets
          const QString text = base.ReadString(section, key, {});
          const QString translated = other.ReadString(section, key, {});
          if (Specifiers(text) != Specifiers(translated) ||
              PrintfSpecifiers(text) != PrintfSpecifiers(translated))
            problems << where + key + ": specifiers differ from English";
          if (language == QLatin1String("ChineseBig5")) {
            if (const QString simplified = NotInBig5(translated); !simplified.isEmpty())
              problems << where + key + ": simplified characters " + simplified;
            if (const QString words = MainlandWords(translated); !words.isEmpty())
              problems << where + key + ": mainland words " + words;
          }
          // An empty English value may stay empty, as "None=" does in the good store of the
          // self-test.
          if (translated.isEmpty() && !text.isEmpty() &&
              !kEmptyByDesign.contains(store + ":" + key))
            problems << where + key + ": empty";
          // DecodeValue turns the escaped breaks into real ones before counting. For example,
          // "one\ntwo\nthree" has two breaks against one in "one\ntwo".
          if (IsList(section, key) && TUltraTextStore::DecodeValue(text).count('\n') !=
                                          TUltraTextStore::DecodeValue(translated).count('\n'))
            problems << where + key + ": line count differs from English";
        }
      }
    }
  }
  return problems;
}

// A source text without its // and /* */ comments (string literals kept whole).
QString WithoutComments(const QString &source) {
  QString code;
  for (qsizetype i = 0; i < source.size(); ++i) {
    const QChar c = source[i];
    if (c == '"' || c == '\'') {
      const qsizetype start = i;
      for (++i; i < source.size() && source[i] != c; ++i)
        if (source[i] == '\\')
          ++i;
      code += source.mid(start, i - start + 1);
    } else if (source.mid(i, 2) == "//") {
      // i is set to just before the newline so the loop's ++i lands on it and keeps it. With no
      // newline, indexOf gives -1, i becomes -2 and the scan ends.
      i = source.indexOf('\n', i) - 1;
      if (i < 0)
        break;
    } else if (source.mid(i, 2) == "/*") {
      i = source.indexOf("*/", i + 2);
      if (i < 0)
        break;
      ++i;
    } else {
      code += c;
    }
  }
  return code;
}

// Keys that code under a source folder passes to GetText or GetCountText as literals and
// that no English store under the data folder holds in its [Strings] (for GetCountText, the
// key and its "_One").
QStringList UnknownLookups(const QString &sourcePath, const QString &dataPath) {
  // Keys are stored lower-cased, so a literal matches a key whatever its letter case; "known"
  // finds Known.
  QSet<QString> known;
  QDir english(dataPath + "Languages/English/Forms");
  for (const QString &file : english.entryList({"*.ini"}, QDir::Files)) {
    TUltraIniFile store(english.filePath(file));
    for (const QString &key : store.ReadSection("Strings"))
      known.insert(key.toLower());
  }
  // Group 1 holds "Count" for GetCountText and group 2 the literal key, optionally wrapped in
  // QStringLiteral( or QLatin1String( or written with a u prefix. A literal holding a quote or
  // backslash, or an argument that is not a literal, does not match and is not checked.
  static const QRegularExpression lookup(QStringLiteral(
      R"re(Get(Count)?Text\(\s*(?:QStringLiteral\(\s*|QLatin1String\(\s*|u)?"([^"\\]*)")re"));
  QStringList unknown;
  // Every .cpp and .h file below the source folder is read, with its comments removed first.
  QDirIterator it(sourcePath, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString code = WithoutComments(QString::fromUtf8(ZydTest::ReadAll(it.next())));
    for (auto match = lookup.globalMatch(code); match.hasNext();) {
      const QRegularExpressionMatch found = match.next();
      QStringList keys{found.captured(2)};
      if (!found.captured(1).isEmpty())
        keys << keys.first() + "_One";
      for (const QString &key : keys)
        if (!known.contains(key.toLower()))
          unknown << key;
    }
  }
  // Each unknown key is listed once and sorted, so the result compares as a plain list.
  unknown.removeDuplicates();
  unknown.sort();
  return unknown;
}

} // namespace

TEST(UltraLanguage, ShippedStoresPassEveryStoreCheck) {
  // This guard fails if the shipped folder is empty, since empty stores would let the
  // empty-problem check below pass.
  ASSERT_FALSE(QDir(ShippedData() + "Languages/English/Forms").isEmpty());
  EXPECT_EQ(StoreProblems(ShippedData()), QStringList());
  // ZYD_SOURCE_DIR names the source tree to scan.
  EXPECT_EQ(UnknownLookups(ZYD_SOURCE_DIR, ShippedData()), QStringList());
}

// The Chinese texts say one thing one way. Traditional Chinese as Taiwan says it: video
// 影片, folder 資料夾, file name 檔名, quotes 「」, the product's name in Chinese, length 時長,
// song title 歌曲名, connect 連線 (連接埠 is the port) and genre 曲風; simplified Chinese
// says song title 歌曲名 and folder 文件夹; both forms keep 類型 (类型) for a type and 目錄
// (目录) for the library's catalogue. Every text a language ships is looked through for the
// retired forms.
TEST(UltraLanguage, ChineseTextsUseOneWordForEachThing) {
  struct Retired {
    const char *Word, *InUse;
    // Every occurrence of Within is removed from the text before Word is searched, so 連接埠 does not
    // count as 連接.
    const char *Within = ""; // a longer word that holds it and names another thing
  };
  // A word for one thing only: it stands where the English text names that thing.
  struct Reserved {
    // A reserved word is a fault when the translated text holds Word but the English value at the
    // same section and key does not mention Thing in any letter case. The message names Other as
    // the word to use.
    const char *Word, *Thing, *Other;
  };
  const struct {
    const char *Language;
    std::vector<Retired> Retire;
    std::vector<Reserved> Reserve;
  } languages[] = {
      {"ChineseBig5",
       {{"視訊", "影片"},
        {"檔案名", "檔名"},
        {"“", "「"},
        {"”", "」"},
        {"Media Player", "媒體播放器"},
        {"長度", "時長"},
        {"歌曲標題", "歌曲名"},
        {"歌曲名稱", "歌曲名"},
        {"連接", "連線", "連接埠"}},
       {{"目錄", "catalogue", "資料夾"}, {"類型", "type", "曲風"}}},
      {"ChineseGB",
       {{"长度", "时长"}, {"歌曲标题", "歌曲名"}, {"歌曲名称", "歌曲名"}},
       {{"目录", "catalogue", "文件夹"}, {"类型", "type", "流派"}}},
  };
  for (const auto &language : languages) {
    const QString folder = ShippedData() + "Languages/" + language.Language + "/";
    QStringList problems;
    int texts = 0;
    // Every .ini below the language folder is read, and its English counterpart is found by the
    // same relative path.
    for (QDirIterator it(folder, {"*.ini"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
      const QString file = it.next();
      const QString name = file.mid(folder.size());
      TUltraIniFile translated(file);
      TUltraIniFile english(ShippedData() + "Languages/English/" + name);
      for (const QString &section : translated.ReadSections())
        for (const QString &key : translated.ReadSection(section)) {
          ++texts;
          const QString text = translated.ReadString(section, key, {});
          const QString where = name + " " + key + ": ";
          for (const Retired &form : language.Retire)
            if (const QString within = QString::fromUtf8(form.Within);
                (within.isEmpty() ? text : QString(text).remove(within))
                    .contains(QString::fromUtf8(form.Word)))
              problems << where + QString::fromUtf8(form.Word) + " for " +
                              QString::fromUtf8(form.InUse);
          for (const Reserved &word : language.Reserve)
            if (text.contains(QString::fromUtf8(word.Word)) &&
                !english.ReadString(section, key, {}).contains(word.Thing, Qt::CaseInsensitive))
              problems << where + QString::fromUtf8(word.Word) + " for " +
                              QString::fromUtf8(word.Other);
        }
    }
    // The floor of 400 texts keeps a wrong or emptied folder from passing with no problems.
    EXPECT_GT(texts, 400) << language.Language;
    EXPECT_EQ(problems, QStringList()) << language.Language;
  }
}

// A column title says one thing one way in every list of the program: the lines of the
// lists' header texts (the keys named "…Header…") that are one title in English ("Song
// Title" is "Title") are one in each Chinese form too.
TEST(UltraLanguage, ChineseColumnTitlesAreOneForEachThing) {
  const QString english = ShippedData() + "Languages/English/";
  // A value's lines are split at both the escaped "\n" and real line breaks.
  static const QRegularExpression lineBreak(QStringLiteral(R"(\\n|\n)"));
  for (const char *language : {"ChineseBig5", "ChineseGB"}) {
    const QString folder = ShippedData() + "Languages/" + language + "/";
    QMap<QString, QMap<QString, QStringList>> titles; // English: translated: where
    for (QDirIterator it(english + "Forms", {"*.ini"}, QDir::Files); it.hasNext();) {
      const QString name = it.next().mid(english.size());
      TUltraIniFile source(english + name), translated(folder + name);
      for (const QString &section : source.ReadSections())
        for (const QString &key : source.ReadSection(section)) {
          // Only keys containing "Header" are used, matched case-sensitively. A value is used only
          // if it has several lines and the translation has the same number, so lines pair by
          // position.
          if (!key.contains("Header"))
            continue;
          const QStringList lines = source.ReadString(section, key, {}).split(lineBreak);
          const QStringList theirs = translated.ReadString(section, key, {}).split(lineBreak);
          if (lines.size() < 2 || theirs.size() != lines.size())
            continue;
          for (qsizetype i = 0; i < lines.size(); ++i)
            titles[lines[i] == "Song Title" ? QString("Title") : lines[i]][theirs[i]]
                << name + " " + key;
        }
    }
    // Both titles must be found, or the check would pass without having compared anything.
    ASSERT_TRUE(titles.contains("Title")) << language;
    ASSERT_TRUE(titles.contains("Folder")) << language;
    QStringList problems;
    // An English title with more than one translated form is reported once per form, with the
    // places that use it.
    for (auto title = titles.cbegin(); title != titles.cend(); ++title)
      if (title->size() > 1)
        for (auto said = title->cbegin(); said != title->cend(); ++said)
          problems << title.key() + " as " + said.key() + ": " + said->join(", ");
    EXPECT_EQ(problems, QStringList()) << language;
  }
}

TEST(UltraLanguage, StoreChecksFindEachFault) {
  struct Case {
    const char *name;
    // The same translated text goes to both Chinese stores, so most faults are expected twice.
    // Only the Big5 checks (simplified characters and mainland words) report once.
    QByteArray english, translated; // translated: both Chinese stores
    QStringList problems;
  };
  const QByteArray good = "[Strings]\nTitle=Songs of %s: %d\nNone=\n"
                          "[Properties]\nmemo.Lines=one\\ntwo\ncbKind.Items=a\\nb\\nc\n";
  const Case cases[] = {
      {"sound stores", good, good, {}},
      {"an empty value",
       "[Strings]\nTitle=Songs\n",
       "[Strings]\nTitle=\n",
       {"ChineseBig5/fmProbe.ini Title: empty", "ChineseGB/fmProbe.ini Title: empty"}},
      {"specifiers in another order",
       "[Strings]\nTitle=%s %d\n",
       "[Strings]\nTitle=%d %s\n",
       {"ChineseBig5/fmProbe.ini Title: specifiers differ from English",
        "ChineseGB/fmProbe.ini Title: specifiers differ from English"}},
      {"a short Lines list",
       "[Properties]\nmemo.Lines=one\\ntwo\\nthree\n",
       "[Properties]\nmemo.Lines=one\\ntwo\n",
       {"ChineseBig5/fmProbe.ini memo.Lines: line count differs from English",
        "ChineseGB/fmProbe.ini memo.Lines: line count differs from English"}},
      {"Han in English",
       "[Strings]\nTitle=歌曲\n",
       "[Strings]\nTitle=歌曲\n",
       {"English/fmProbe.ini Title: Han characters"}},
      {"simplified characters in the traditional file",
       "[Strings]\nTitle=Sync\n",
       "[Strings]\nTitle=开始同步\n",
       {"ChineseBig5/fmProbe.ini Title: simplified characters 开"}},
      {"mainland words in the traditional file",
       "[Strings]\nTitle=Search the file\n",
       "[Strings]\nTitle=搜索文件\n",
       {"ChineseBig5/fmProbe.ini Title: mainland words 搜索 文件"}},
      {"a key missing",
       "[Strings]\nTitle=Songs\nMore=More\n",
       "[Strings]\nTitle=歌曲\n",
       {"ChineseBig5/fmProbe.ini Strings: keys differ from English",
        "ChineseGB/fmProbe.ini Strings: keys differ from English"}},
  };
  for (const Case &c : cases) {
    ZydTest::TempDir dir;
    WriteStore(dir, "English", "fmProbe", c.english);
    WriteStore(dir, "ChineseGB", "fmProbe", c.translated);
    WriteStore(dir, "ChineseBig5", "fmProbe", c.translated);
    // Problems are sorted because their order follows file and language order, not the case table.
    QStringList problems = StoreProblems(dir.Path() + "/");
    problems.sort();
    EXPECT_EQ(problems, c.problems) << c.name;
  }
}

TEST(UltraLanguage, LookupCheckFindsLiteralKeysThatNoStoreHas) {
  ZydTest::TempDir dir;
  WriteStore(dir, "English", "fmProbe", "[Strings]\nKnown=Known\n");
  // Literal keys in comments and non-literal arguments are not looked up. "known" matches Known in
  // any letter case, but GetCountText also needs "Known_One". The "//" inside the address string
  // does not hide the GetText after it.
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("src/Window.cpp"),
                                "void Show(TUltraTextStore &lang) {\n"
                                "  lang.GetText(\"known\");\n"
                                "  lang.GetText(QStringLiteral(\"NoStoreHasMe\"));\n"
                                "  // lang.GetText(\"OnlyInAComment\");\n"
                                "  /* lang.GetText(\"InABlockComment\"); */\n"
                                "  lang.GetText(key); // not a literal\n"
                                "  lang.GetCountText(\"Known\", n); // no \"Known_One\"\n"
                                "  Open(\"http://host/\"); lang.GetText(\"AfterAnAddress\");\n"
                                "}\n"));
  EXPECT_EQ(UnknownLookups(dir.File("src"), dir.Path() + "/"),
            QStringList({"AfterAnAddress", "Known_One", "NoStoreHasMe"}));
}

TEST(UltraLanguage, GlobalTextsNameTheLanguageFolders) {
  TUltraLangDispatcher dispatcher;
  dispatcher.DataPath = ShippedData();
  TUltraTextStore global("fmUltraGlobalRes", &dispatcher);
  const QStringList expected = {"Languages/English/", "Languages/ChineseGB/",
                                "Languages/ChineseBig5/"};
  // Languages 1 to 3 are English, ChineseGB and ChineseBig5, in the order of the expected folders.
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
  // The miss lists are global and are cleared so that only this test's misses are counted.
  TUltraTextStore::ClearAllMisses();

  // The ChineseGB store holds "hello", so the lookup ignores letter case. A key only English has
  // falls back to English, and a key no store has returns itself.
  EXPECT_EQ(store.GetText("HELLO"), "你好");
  EXPECT_EQ(store.GetText("OnlyEnglish"), "Only");
  EXPECT_EQ(store.GetText("NoSuchKey"), "NoSuchKey");
  // A repeated miss is recorded once. The global list prefixes it with the store name.
  store.GetText("NoSuchKey");
  EXPECT_EQ(store.Misses(), QStringList{"NoSuchKey"});
  EXPECT_EQ(TUltraTextStore::AllMisses(), QStringList{"fmProbe:NoSuchKey"});
}

TEST(UltraLanguage, LineBreaksInValuesBecomeReal) {
  ZydTest::TempDir dir;
  // Both the escaped "\n" and the byte pair 0x19 0x1A come back as a real line break.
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
    // Both stores get English and ChineseBig5 texts only; language 3 below is ChineseBig5.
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
  // Only the first store is bound to the window; the second is used for text lookups.
  first.SetRoot(&window);
  EXPECT_EQ(window.windowTitle(), "Window");
  // Binding replaces the combo items "x", "y" with the English list.
  EXPECT_EQ(combo->itemText(1), "Two");

  QStringList order;
  first.OnChangeLanguage = [&](TUltraTextStore *s) { order << s->StoreName(); };
  second.OnChangeLanguage = [&](TUltraTextStore *s) { order << s->StoreName(); };
  dispatcher.OnChangeLanguage = [&](TUltraLangDispatcher *) { order << "dispatcher"; };
  dispatcher.SetActiveLanguage(3);

  // The stores are called in creation order, and the dispatcher's own callback comes after all of
  // them.
  EXPECT_EQ(order, QStringList({"fmFirst", "fmSecond", "dispatcher"}));
  EXPECT_EQ(window.windowTitle(), "視窗");
  EXPECT_EQ(label->text(), "名稱");
  EXPECT_EQ(edit->toolTip(), "你的名稱");
  EXPECT_EQ(combo->itemText(0), "一");
  // The items are replaced but the current index stays 1, and currentTextChanged is not emitted,
  // because the combo's signals are blocked while it is rewritten.
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(comboSignals, 0);
  EXPECT_EQ(second.GetText("Word"), "字");

  order.clear();
  // Choosing the active language again, or a language past the three there are, calls nothing.
  dispatcher.SetActiveLanguage(3); // unchanged
  dispatcher.SetActiveLanguage(4); // out of range
  EXPECT_TRUE(order.isEmpty());
}

namespace {

// A store of the dispatcher, in English from the folder's stores, bound to a window, with
// the miss lists cleared.
std::unique_ptr<TUltraTextStore> BindStore(TUltraLangDispatcher &dispatcher,
                                           const ZydTest::TempDir &dir, const QString &name,
                                           QObject *root) {
  // DataPath is set before language 1 is chosen, so English loads from this folder. The miss lists
  // are cleared after the store is made and before SetRoot, so they hold only what binding and
  // later steps record.
  dispatcher.DataPath = dir.Path();
  dispatcher.SetActiveLanguage(1);
  auto store = std::make_unique<TUltraTextStore>(name, &dispatcher);
  TUltraTextStore::ClearAllMisses();
  store->SetRoot(root);
  return store;
}

} // namespace

// Each language file gives the submenu its own title, and the window's caption carries the
// language number.
TEST(UltraLanguage, SubmenuShowsItsTitleInEveryLanguage) {
  ZydTest::TempDir dir;
  const char *const titles[] = {"Recent songs", "最近歌曲", "最近歌曲 (繁)"};
  for (int language = 1; language <= 3; ++language)
    WriteStore(dir, TUltraLangDispatcher::LanguageNames()[language - 1], "fmMenus",
               QByteArray("[Properties]\nfmMenus.Caption=Menus ") + QByteArray::number(language) +
                   "\nmnuFile.Caption=File\nmnuRecent.Caption=" + titles[language - 1] +
                   "\nactOpen.Caption=Open\n");
  QMainWindow window;
  window.setObjectName("fmMenus");
  QMenu *file = window.menuBar()->addMenu("x");
  file->setObjectName("mnuFile");
  QMenu *recent = file->addMenu("y");
  recent->setObjectName("mnuRecent");
  recent->addAction("z")->setObjectName("actOpen");

  TUltraLangDispatcher dispatcher;
  auto store = BindStore(dispatcher, dir, "fmMenus", &window);
  for (int language = 1; language <= 3; ++language) {
    dispatcher.SetActiveLanguage(language);
    const QString expected = QString::fromUtf8(titles[language - 1]);
    EXPECT_EQ(recent->title(), expected) << language;
    // mnuRecent.Caption sets the menu's title and the text of its action in the File menu, and
    // leaves its window title empty.
    EXPECT_EQ(recent->menuAction()->text(), expected) << language; // as the File menu shows it
    EXPECT_EQ(recent->windowTitle(), QString()) << language;
    EXPECT_EQ(file->menuAction()->text(), "File") << language;
    EXPECT_EQ(window.windowTitle(), "Menus " + QString::number(language)) << language;
  }
  // The action is found by object name too, so nothing is missed.
  EXPECT_EQ(TUltraTextStore::AllMisses(), QStringList());
  EXPECT_EQ(TUltraTextStore::AllMissingObjects(), QStringList());
}

TEST(UltraLanguage, PropertiesOfMissingObjectsAreRecorded) {
  ZydTest::TempDir dir;
  for (const QString &language : TUltraLangDispatcher::LanguageNames())
    WriteStore(dir, language, "fmProbe",
               "[Properties]\nlblName.Caption=Name\nlblGone.Caption=Gone\nNoDot=x\n");
  QWidget window;
  auto *label = new QLabel(&window);
  label->setObjectName("lblName");

  TUltraLangDispatcher dispatcher;
  auto store = BindStore(dispatcher, dir, "fmProbe", &window);
  // Language 2 applies the same properties again, and each missing object stays in the lists once.
  dispatcher.SetActiveLanguage(2); // applied again: recorded once
  EXPECT_EQ(label->text(), "Name");
  EXPECT_EQ(store->MissingObjects(), QStringList({"lblGone.Caption", "NoDot"}));
  EXPECT_EQ(TUltraTextStore::AllMissingObjects(),
            QStringList({"fmProbe:lblGone.Caption", "fmProbe:NoDot"}));
  EXPECT_EQ(TUltraTextStore::AllMisses(), QStringList());
  // ClearAllMisses also empties the missing-object list.
  TUltraTextStore::ClearAllMisses();
  EXPECT_EQ(TUltraTextStore::AllMissingObjects(), QStringList());
}
