/*
 * Tests the global resources object and the functions around it. Its constructor picks the active
 * language from the saved choice, the user's language id or the list's default, in that order. It
 * saves the pick to the options file and derives the language folder and settings file name. Other
 * tests cover the language list parser, the language dialog, the single-instance handshake that
 * carries a re-show request to the running copy, and a helper program's clean exit in three start
 * scenarios. The rest covers CleanTitle, the locale to language id mapping, the exception guard
 * and the login name.
 */
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/Messages.h"
#include "Components/Platform/SingleInstance.h"
#include "support/EventLoop.h"
#include "support/OpenWatch.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Listed in the same order as the list entries 0..2 that WriteLanguageList writes, so index i
// names the folder of entry i.
const char *const kLanguages[] = {"English", "ChineseGB", "ChineseBig5"};

// A program folder of its own with a language list whose LangIds are written in the
// three ways the list file allows, and the global texts of each language.
class GlobalResTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Paths are torn down before being set again so each test points the globals at its own
    // temporary program folder. Removing the options file means no saved choice exists unless a
    // test writes one.
    DoneGlobalPaths();
    InitGlobalPaths(program.File("ZydPlayer"), {});
    QFile::remove(OptionsIniName);
    WriteLanguageList({"0409", "$0804", "0404"});
    for (const char *language : kLanguages)
      WriteGlobalTexts(language, QString("Languages/%1/").arg(language));
    // ActiveLanguageIndex is a global set by the constructor. Resetting it keeps a value left by
    // an earlier test from passing a check.
    ActiveLanguageIndex = -1;
  }
  void TearDown() override { DoneGlobalPaths(); }

  // Writes one [Languages] section with the count, the default index and LangN=LN, then one [LN]
  // section per id with Title "Title N". For example, ids {"0409"} give Lang0=L0 and a section
  // [L0] with Title=Title 0 and LangId=0409.
  void WriteLanguageList(const QStringList &ids, int defaultIndex = 0) {
    QByteArray text = "[Languages]\nLanguageCount=" + QByteArray::number(ids.size()) +
                      "\nActiveLanguage=" + QByteArray::number(defaultIndex) + "\n";
    for (int i = 0; i < ids.size(); ++i)
      text += "Lang" + QByteArray::number(i) + "=L" + QByteArray::number(i) + "\n";
    for (int i = 0; i < ids.size(); ++i)
      text += "[L" + QByteArray::number(i) + "]\nTitle=Title " + QByteArray::number(i) +
              "\nLanguage=L" + QByteArray::number(i) + "\nLangId=" + ids[i].toUtf8() + "\n";
    ASSERT_TRUE(ZydTest::WriteAll(ProgramPath + "Languages/Language.ini", text));
  }
  void WriteGlobalTexts(const QString &language, const QString &languagePath,
                        const QString &settings = "<default>") {
    // The "<default>" marker tells apart an omitted argument, which gives languagePath +
    // "Settings.ini", from an explicit empty string, which writes SettingsIniFileName empty.
    QString settingsName = settings == "<default>" ? languagePath + "Settings.ini" : settings;
    ASSERT_TRUE(ZydTest::WriteAll(
        ProgramPath + "Languages/" + language + "/Forms/fmUltraGlobalRes.ini",
        ("[Strings]\nLanguagePath=" + languagePath + "\nSettingsIniFileName=" + settingsName + "\n")
            .toUtf8()));
  }
  int SavedChoice() const {
    // -99 lets a test tell "nothing saved" apart from a saved index 0.
    return TUltraIniFile(OptionsIniName).ReadInteger("Languages", "ActiveLanguage", -99);
  }

  ZydTest::TempDir program;
};

} // namespace

TEST_F(GlobalResTest, UserLanguage2052PicksSecondEntryAndSavesIt) {
  // 2052 is 0x0804, which matches "$0804" at list index 1. The dispatcher counts languages from 1,
  // so it reports 2. The language path gets the ProgramPath prefix while the settings file name
  // stays relative.
  TfmUltraGlobalRes res(nullptr, quint16(2052));
  EXPECT_EQ(ActiveLanguageIndex, 1);
  EXPECT_EQ(SavedChoice(), 1);
  EXPECT_EQ(res.LangDispatcher->ActiveLanguage(), 2);
  EXPECT_EQ(res.GetLanguagePath(), ProgramPath + "Languages/ChineseGB/");
  EXPECT_EQ(res.GetSettingsIniFileName(), "Languages/ChineseGB/Settings.ini");
  EXPECT_EQ(UltraGlobalLang, res.langGlobal);
  EXPECT_EQ(GlobalWebProxy(), res.Proxy.get());
}

TEST_F(GlobalResTest, SavedChoiceWinsOverUserLanguage) {
  // The saved index 2 beats the user language, which would pick index 1; the dispatcher then
  // reports 3.
  TUltraIniFile(OptionsIniName).WriteInteger("Languages", "ActiveLanguage", 2);
  TfmUltraGlobalRes res(nullptr, quint16(2052));
  EXPECT_EQ(ActiveLanguageIndex, 2);
  EXPECT_EQ(res.LangDispatcher->ActiveLanguage(), 3);
  EXPECT_EQ(res.GetLanguagePath(), ProgramPath + "Languages/ChineseBig5/");
}

TEST_F(GlobalResTest, UnknownUserLanguageTakesTheListDefault) {
  WriteLanguageList({"0409", "$0804", "0404"}, 2);
  // 0x0407 matches none of 0409, 0804 and 0404, so the list's ActiveLanguage=2 is used and written
  // back as the saved choice.
  TfmUltraGlobalRes res(nullptr, quint16(0x0407));
  EXPECT_EQ(ActiveLanguageIndex, 2);
  EXPECT_EQ(SavedChoice(), 2);
}

TEST_F(GlobalResTest, MissingLanguageListAppliesEnglishAndSavesZero) {
  // With no list file, index 0 is applied and saved, which is dispatcher language 1.
  QFile::remove(ProgramPath + "Languages/Language.ini");
  TfmUltraGlobalRes res(nullptr, quint16(2052));
  EXPECT_EQ(ActiveLanguageIndex, 0);
  EXPECT_EQ(SavedChoice(), 0);
  EXPECT_EQ(res.LangDispatcher->ActiveLanguage(), 1);
}

TEST_F(GlobalResTest, MissingLanguageFolderGivesProgramFolder) {
  // The texts point at a folder that does not exist, so the language path falls back to
  // ProgramPath and the settings name to the bare "Settings.ini". Removing the whole Languages
  // folder below gives the same result.
  WriteGlobalTexts("ChineseGB", "Languages/NotThere/", "");
  TfmUltraGlobalRes res(nullptr, quint16(2052));
  EXPECT_EQ(res.GetLanguagePath(), ProgramPath);
  EXPECT_EQ(res.GetSettingsIniFileName(), "Settings.ini");

  QDir(ProgramPath + "Languages").removeRecursively();
  TfmUltraGlobalRes bare(nullptr, quint16(2052));
  EXPECT_EQ(bare.GetLanguagePath(), ProgramPath);
  EXPECT_EQ(bare.GetSettingsIniFileName(), "Settings.ini");
}

TEST_F(GlobalResTest, LangIdTextsOfTheList) {
  // "0C04" reads as hex and "$0804" as hex with a $ prefix. The empty text, "zz" and "10000"
  // (wider than 16 bits) each give 1033.
  WriteLanguageList({"0C04", "$0804", "", "zz", "10000"});
  TVynLanguageItem list;
  ASSERT_TRUE(list.LoadLanguages());
  ASSERT_EQ(list.Count(), 5);
  const quint16 expected[] = {0x0C04, 0x0804, 1033, 1033, 1033};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(list.GetLanguage(i)->LangId, expected[i]) << i;
  // An index past the last entry gives nullptr, and loading alone leaves ActiveIndex at -1.
  EXPECT_EQ(list.GetLanguage(5), nullptr);
  EXPECT_EQ(list.ActiveIndex, -1);
}

TEST_F(GlobalResTest, LanguageDialogListsTitlesAndClosesOnOk) {
  // The combo starts on entry 1, which is the saved ActiveLanguage 1; the dispatcher's language 1
  // would be entry 0. Each item's data is its entry's LangId.
  TUltraIniFile(OptionsIniName).WriteInteger("Languages", "ActiveLanguage", 1);
  TUltraLangDispatcher dispatcher;
  dispatcher.DataPath = QCoreApplication::applicationDirPath();
  dispatcher.SetActiveLanguage(1);
  TfmSelectLanguage dialog(&dispatcher);
  EXPECT_EQ(dialog.windowTitle(), "Select Language");
  ASSERT_EQ(dialog.cbLanguages->count(), 3);
  EXPECT_EQ(dialog.cbLanguages->itemText(2), "Title 2");
  EXPECT_EQ(dialog.cbLanguages->itemData(1).toInt(), 0x0804);
  EXPECT_EQ(dialog.cbLanguages->currentIndex(), 1);
  // Switching the dispatcher retitles the dialog, which is already open, without recreating it.
  dispatcher.SetActiveLanguage(2);
  EXPECT_EQ(dialog.windowTitle(), "选择语言");
  dialog.btnOk->click();
  EXPECT_TRUE(dialog.OkPressed());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(GlobalResTest, ReShowRequestReachesTheMainWindowTarget) {
  SingleInstanceMutexName = "Zyd Media Player";
  // This object is made first, so it holds the single instance; the later object made below finds
  // another instance.
  TfmUltraGlobalRes res(nullptr, quint16(0x0409));
  int reShows = 0;
  Platform::MessageTarget mainWindow([&](Platform::Message &m) {
    if (m.Msg == Platform::RegisterWindowMessage("ProgramReShowWindow"))
      ++reShows;
  });
  res.ReShowTarget = mainWindow.Id();
  ASSERT_FALSE(res.IsAnotherInstance());
  EXPECT_FALSE(res.ActivateOtherInstance("TfmZydPlayer")); // we are the first copy

  TfmUltraGlobalRes later(nullptr, quint16(0x0409));
  EXPECT_TRUE(later.IsAnotherInstance());

  // A later copy's request, sent without blocking this thread, which serves it.
  Platform::SingleInstance probe("Zyd Media Player", UserDataPath);
  QLocalSocket peer;
  peer.connectToServer(probe.ServerName());
  ASSERT_TRUE(peer.waitForConnected(5000));
  peer.write("ProgramReShowWindow\n");
  QElapsedTimer waited;
  waited.start();
  // Events are processed in 20 ms slices for at most 5 seconds, stopping at the first counted
  // re-show.
  while (reShows == 0 && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(reShows, 1);

  res.SetTerminating(true);
  EXPECT_TRUE(res.Terminating());
  // A copy that quits is asked nothing more: a later copy finds nobody listening.
  EXPECT_FALSE(probe.SendToFirst("ProgramReShowWindow", 300));
  EXPECT_EQ(reShows, 1);
  EXPECT_TRUE(later.IsAnotherInstance()); // still held until the saves are done
  // Only releasing the lock lets a later copy count as the first one.
  res.ReleaseSingleInstance();
  EXPECT_FALSE(later.IsAnotherInstance());
  // The global name is cleared so later tests do not take part in the single-instance check.
  SingleInstanceMutexName.clear();
}

// A start of the program that returns from main, as the first copy, as a later one that
// hands its re-show request to this process, or as one started while this process quits
// (it holds the lock until its saves are done): that one waits and starts as the first copy
// once the lock is let go. The teardown of the application and its global resources ends
// the process cleanly.
struct ExitCase {
  const char *Name;
  bool FirstCopyRunning;
  // FirstCopyQuits is used through firstCopy, so it is only set together with FirstCopyRunning.
  bool FirstCopyQuits;
  const char *Printed;
};

class UltraAppExitTest : public GlobalResTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(UltraAppExitTest, ProgramReturningFromMainExitsCleanly) {
  // The watchdog bounds the whole case, including the 100-second wait for the program below.
  ZydTest::Watchdog watchdog(120s);
  SingleInstanceMutexName = "Zyd Media Player";
  int reShows = 0;
  Platform::MessageTarget mainWindow([&](Platform::Message &m) {
    if (m.Msg == ProgramReShowWindowMsg)
      ++reShows;
  });
  std::unique_ptr<TfmUltraGlobalRes> firstCopy;
  if (GetParam().FirstCopyRunning) {
    firstCopy = std::make_unique<TfmUltraGlobalRes>(nullptr, quint16(0x0409));
    firstCopy->ReShowTarget = mainWindow.Id();
    ASSERT_FALSE(firstCopy->IsAnotherInstance());
  }

  // The watch counts how often the lock file is opened, which shows when the helper has tried the
  // lock.
  ZydTest::OpenWatch lockReads;
  if (GetParam().FirstCopyQuits) {
    firstCopy->SetTerminating(true);
    ASSERT_TRUE(
        lockReads.Add(Platform::SingleInstance("Zyd Media Player", UserDataPath).LockFileName()));
  }
  QProcess program;
  program.start(QCoreApplication::applicationDirPath() + "/UltraAppExit_helper", {});
  ASSERT_TRUE(program.waitForStarted(10000));
  if (GetParam().FirstCopyQuits) {
    // It tried the lock, found nobody to ask, and tries again: the saves end now.
    int reads = 0;
    // The counts returned by Opens are summed across polls until there are two lock reads. The
    // state check then shows the helper is still waiting before the lock is let go, after which it
    // starts as the first copy.
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return (reads += lockReads.Opens()) >= 2; }, 60000));
    ASSERT_EQ(program.state(), QProcess::Running);
    firstCopy->ReleaseSingleInstance();
  }
  // This thread serves the first copy's socket while the program runs.
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return program.state() == QProcess::NotRunning; }, 100000));
  const QByteArray errors = program.readAllStandardError();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.constData();
  EXPECT_EQ(program.exitCode(), 0) << errors.constData();
  EXPECT_EQ(program.readAllStandardOutput().trimmed(), GetParam().Printed);
  // A re-show is counted only in the SecondCopy case. OnlyCopy has no first copy, and a quitting
  // first copy is asked nothing.
  EXPECT_EQ(reShows, GetParam().FirstCopyRunning && !GetParam().FirstCopyQuits ? 1 : 0);
  // The first copy is destroyed before the name is cleared so its lock is released under the name
  // it took.
  firstCopy.reset();
  SingleInstanceMutexName.clear();
}

INSTANTIATE_TEST_SUITE_P(Starts, UltraAppExitTest,
                         ::testing::Values(ExitCase{"OnlyCopy", false, false, "first"},
                                           ExitCase{"SecondCopy", true, false, "second"},
                                           ExitCase{"StartedWhileTheFirstQuits", true, true,
                                                    "first"}),
                         [](const auto &info) { return std::string(info.param.Name); });

struct CleanTitleCase {
  const char *Text;
  const char *Clean;
};

class CleanTitleTable : public ::testing::TestWithParam<CleanTitleCase> {};

TEST_P(CleanTitleTable, GivesKeywordText) {
  // ' ' is passed as the separator. In the first row, the brackets become blanks, the web address
  // goes, and the ends are trimmed, which leaves "Word  Other" with two blanks. The second row
  // shows the address is found in any letter case and goes with the blanks around it, giving
  // "SongName".
  EXPECT_EQ(TfmUltraGlobalRes::CleanTitle(QString::fromUtf8(GetParam().Text), ' '),
            QString::fromUtf8(GetParam().Clean));
}

INSTANTIATE_TEST_SUITE_P(
    Titles, CleanTitleTable,
    ::testing::Values(CleanTitleCase{"Word (Other) www.site.com", "Word  Other"},
                      CleanTitleCase{"Song WWW.Site.Net Name", "SongName"},
                      CleanTitleCase{"Song music.com", "Song"}, CleanTitleCase{"abc.com", ""},
                      CleanTitleCase{"A&amp;B", "A B"},
                      CleanTitleCase{"  It's-a/b\\c+d,e\"f  ", "It s a b c d e f"},
                      CleanTitleCase{"歌曲 www.x.com", "歌曲"},
                      CleanTitleCase{"歌www.x.cn名字", "字"},
                      CleanTitleCase{"\t Song - \r\n", "Song"}, CleanTitleCase{"", ""},
                      // Characters: a pair beside a token goes whole, and a letter whose
                      // lower case is longer does not shift the token.
                      CleanTitleCase{"😀www.x.com Song", "Song"},
                      CleanTitleCase{"Song www.x.com😀Title", "SongTitle"},
                      CleanTitleCase{"İİİİİİİİİİ www.x.com Song", "İİİİİİİİİİSong"}));

struct LocaleCase {
  const char *Name;
  quint16 LangId;
};

class LocaleLangIdTable : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleLangIdTable, MapsToWindowsLanguageId) {
  // Per the table, "C" maps to 0x0409, the same id as en_US.
  EXPECT_EQ(WindowsLanguageId(QLocale(GetParam().Name)), GetParam().LangId);
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleLangIdTable,
                         ::testing::Values(LocaleCase{"zh_CN", 0x0804}, LocaleCase{"zh_TW", 0x0404},
                                           LocaleCase{"zh_HK", 0x0C04}, LocaleCase{"en_US", 0x0409},
                                           LocaleCase{"en_GB", 0x0809}, LocaleCase{"de_DE", 0x0407},
                                           LocaleCase{"C", 0x0409}));

TEST(UltraApplication, ExceptionsStopAtTheEventLoop) {
  // Guarded gives false when the callable throws, whether a std::exception or a plain int, and
  // otherwise passes on the callable's result.
  EXPECT_FALSE(TUltraApplication::Guarded([]() -> bool { throw std::runtime_error("boom"); }));
  TfmUltraGlobalRes::SilenceExceptions();
  EXPECT_FALSE(TUltraApplication::Guarded([]() -> bool { throw 42; }));
  EXPECT_TRUE(TUltraApplication::Guarded([] { return true; }));
}

TEST(UltraGlobalRes, LogonUserNameIsTheLoginName) {
  EXPECT_FALSE(TfmUltraGlobalRes::GetLogonUserName().isEmpty());
}
