/*
 * Tests the shared resource form that the program's start installs, from the outside: its two
 * settings sets load and save files byte for byte, its proxy, its place behind the global
 * accessors, its message boxes, autorun, language texts and signaler socket, then skins, tree
 * column titles, menus and adapters, media type titles and drag sources. Each test starts in
 * English with no options file and calls MakeForm, which creates the form and installs it as the
 * start does. TearDown uninstalls a form still held before destroying it, then drops the test's
 * global resources. Skin tests swap the program folder for a temporary one through SkinFolder.
 */
#include "support/GuiTest.h"

#include "shell/ShellTestSupport.h"

#include "Components/EasySystem/Controls/SkinManager.h"
#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/VynTransmitAdapter.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/EasySystem/Core/Settings/VynSettingsTestTable.h"
#include "Components/Graphic32/PaintBox32.h"
#include "browser/VynShellServicesIntf.h"
#include "shell/common/GlobalResource.h"
#include "shell/main/ZydComposition.h"
#include "shell/common/VynMainSkinItem.h"
#include "shell/main/ZydPlayerMain.h"
#include "support/FakeDialogService.h"
#include "support/TestEnvironment.h"

#include <QActionGroup>
#include <QLocalSocket>
#include <QDir>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QNetworkProxy>
#include <memory>

using VynSettingsTest::Fixture;
using ZydTest::ReadAll;
using ZydTest::TempDir;
using ZydTest::WriteAll;

namespace {

class GlobalResourceTest : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    globalRes_ = std::make_unique<ZydTest::TestGlobalRes>();
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(TUltraLangDispatcher::kEnglish);
    // Without this removal a file left by an earlier test would be loaded;
    // MissingFileGivesTheDefaults depends on starting with none.
    QFile::remove(OptionsIniName);
  }
  void TearDown() override {
    // Uninstalling first clears the global accessors (as the installation test shows), so they
    // never point at the form destroyed just after.
    if (form)
      TZydComposition::UninstallSharedResource(*form);
    form.reset();
    QFile::remove(OptionsIniName);
    // The form goes before the global resources made in SetUp, the reverse of their creation.
    globalRes_.reset();
    GuiTest::TearDown();
  }

  // The form, installed as the program's start installs it.
  TfmGlobalResource &MakeForm() {
    form = std::make_unique<TfmGlobalResource>();
    TZydComposition::InstallSharedResource(*form);
    return *form;
  }

  std::unique_ptr<ZydTest::TestGlobalRes> globalRes_;
  std::unique_ptr<TfmGlobalResource> form;
};

// Saves both sets of the form into a fresh file and answers its bytes.
QByteArray SavedSettings(TfmGlobalResource &form, const TempDir &dir) {
  // Both sets write one file, so the answer is what the two saves leave there together; comparing
  // it with a fixture shows a load and a save neither lose nor add a byte.
  const QString name = dir.File("Saved.ini");
  form.MediaSettings()->SetOptionsFileName(name);
  form.LocalSettings().SetOptionsFileName(name);
  EXPECT_TRUE(form.MediaSettings()->SaveSettings());
  EXPECT_TRUE(form.LocalSettings().Save());
  return ReadAll(name);
}

} // namespace

// ---- settings and services ----

TEST_F(GlobalResourceTest, BothSetsHoldTheFilesValuesAndTheFileStaysByteIdentical) {
  const QByteArray changed = ReadAll(Fixture("ZydPlayerChanged.ini"));
  ASSERT_FALSE(changed.isEmpty());
  ASSERT_TRUE(WriteAll(OptionsIniName, changed));
  MakeForm();
  EXPECT_EQ(form->OptionsFileName(), OptionsIniName);
  // Destroying the form must not rewrite the options file: the bytes read back still equal the
  // fixture.
  form.reset();
  EXPECT_EQ(ReadAll(OptionsIniName), changed);

  TempDir dir;
  // A new form reads the same file again, and saving it into a fresh file gives the fixture's
  // bytes: a full round trip.
  EXPECT_EQ(SavedSettings(MakeForm(), dir), changed);
}

TEST_F(GlobalResourceTest, MissingFileGivesTheDefaults) {
  VynSettingsTest::FixedHome home;
  TempDir dir;
  const QByteArray defaults = ReadAll(Fixture("ZydPlayerDefaults.ini"));
  ASSERT_FALSE(defaults.isEmpty());
  EXPECT_EQ(SavedSettings(MakeForm(), dir), defaults);
  // Creating the form without a file must not create one; only SavedSettings writes, and into the
  // temporary folder.
  EXPECT_FALSE(QFile::exists(OptionsIniName));
}

TEST_F(GlobalResourceTest, GlobalProxyIsTheGeneralSectionsAndApplyProxyCopiesItAgain) {
  ASSERT_TRUE(WriteAll(OptionsIniName, ReadAll(Fixture("ZydPlayerChanged.ini"))));
  // The password is in its own file (the tests run without a secret service).
  ASSERT_TRUE(WriteAll(UserDataPath + "ProxyPassword.secret", "p=w;d"));
  MakeForm();
  auto proxyOf = [](const TUltraWebProxy &proxy) {
    return QStringList{QString::number(proxy.ProxyUsed), proxy.ProxyAddress,
                       QString::number(proxy.ProxyPort), proxy.ProxyUserName, proxy.ProxyPassword};
  };
  ASSERT_NE(GlobalWebProxy(), nullptr);
  // The address, port and user come from the file's general section, the password from the secret
  // file written above.
  EXPECT_EQ(proxyOf(*GlobalWebProxy()),
            QStringList({"1", "proxy.example.net", "3128", "user", "p=w;d"}));
  TUltraWebProxy &section = *form->MediaSettings()->GeneralSet->Proxy;
  section.ProxyAddress = "other.example.net";
  section.ProxyPort = 8080;
  // Editing the section alone does not reach the global proxy; only ApplyProxy copies it over.
  EXPECT_EQ(GlobalWebProxy()->ProxyAddress, "proxy.example.net");
  form->ApplyProxy();
  EXPECT_EQ(proxyOf(*GlobalWebProxy()), proxyOf(section));
  // The web engine's pages go through it too.
  EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), "other.example.net");
  EXPECT_EQ(QNetworkProxy::applicationProxy().port(), 8080);
  EXPECT_EQ(QNetworkProxy::applicationProxy().password(), "p=w;d");
  // An empty proxy is applied so later tests in this process connect directly.
  ApplyApplicationProxy(TUltraWebProxy()); // none for the tests after this one
}

TEST_F(GlobalResourceTest, IsInstalledAsTheGlobalResourceTheLibrarysShellAndTheTrayNotices) {
  MakeForm();
  ASSERT_EQ(VynGlobalResource(), form.get());
  ASSERT_EQ(VynLibraryShell(), form.get());
  ASSERT_EQ(VynShellTrayNoticeService(), form.get());
  EXPECT_EQ(VynGlobalResource()->MediaSettings(), form->MediaSettings());
  EXPECT_EQ(VynGlobalResource()->GetCachesFolder(), UserDataPath + "Caches/");
  // Asking for the caches folder only builds its name below UserDataPath; the folder itself is not
  // created.
  EXPECT_FALSE(QFileInfo::exists(UserDataPath + "Caches/"));
  EXPECT_EQ(&VynLibraryShell()->LocalSettings(), &form->LocalSettings());
  // Until the program's start hands in the queue's commands, they do nothing.
  VynLibraryShell()->PlayCenter().PlayIndex(0);
  auto function = VynLibraryShell()->CreateMediaFunctionEx();
  ASSERT_NE(function, nullptr);
  EXPECT_FALSE(function->OnLyricSearch);
  TZydComposition::UninstallSharedResource(*form);
  EXPECT_EQ(VynGlobalResource(), nullptr);
  EXPECT_EQ(VynLibraryShell(), nullptr);
  EXPECT_EQ(VynShellTrayNoticeService(), nullptr);
}

TEST_F(GlobalResourceTest, MessageBoxAnswersWhatTheUserGave) {
  MakeForm();
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrYes);
  dialogs.AnswerMessage(mrCancel);
  // The fake answers in the order given: mrYes comes back as 6, then mrCancel as 2.
  EXPECT_EQ(form->ShowMessageDlg("Delete the songs?", TMsgDlgType::mtConfirmation, mbYes | mbNo), 6);
  EXPECT_EQ(form->ShowMessageDlg("Stop?", TMsgDlgType::mtWarning, mbOK | mbCancel), 2);
  ASSERT_EQ(dialogs.Transcript().size(), 2);
  EXPECT_EQ(dialogs.Transcript()[0].Text, "Delete the songs?");
  // The transcript records the buttons by name, joined with a space.
  EXPECT_EQ(dialogs.Transcript()[0].Buttons, "Yes No");
}

TEST_F(GlobalResourceTest, AutorunFollowsTheGeneralSetting) {
  MakeForm();
  TVynMediaSetGeneral &general = *form->MediaSettings()->GeneralSet;
  // On, off, on checks both transitions, each time through UpdateAutorun and then IsAutorun.
  for (bool on : {true, false, true}) {
    general.RunMeWhenStartup = on;
    EXPECT_TRUE(form->UpdateAutorun()) << on;
    EXPECT_EQ(form->IsAutorun(), on);
  }
  // The test ends with autorun off.
  general.RunMeWhenStartup = false;
  EXPECT_TRUE(form->UpdateAutorun());
}

// The project serves no page: no language names an address and there is no built-in one,
// so nothing is ever handed to the desktop for them.
TEST_F(GlobalResourceTest, NoLanguageAndNoFallbackNamesAnAddress) {
  MakeForm();
  // Languages are numbered from 1 to LanguageCount.
  for (int language = 1; language <= TUltraLangDispatcher::LanguageCount(); ++language) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    for (const char *key : {"ProductHomePage", "SupportHomePage", "HelpHomePage", "DownloadHomePage"}) {
      EXPECT_TRUE(form->slMain->HasText(key)) << key;
      // HasText proves the key exists in the language, so the empty text is the value itself and
      // not a lookup that missed.
      EXPECT_EQ(form->slMain->GetText(key), "") << key << " in language " << language;
    }
  }
  for (const char *link : {kZydHomePage, kZydSupportMail, kZydHelpPage})
    EXPECT_STREQ(link, "");
  // An empty Misses list means no text was asked for under an unknown key during the loop.
  EXPECT_TRUE(form->slMain->Misses().isEmpty());
}

TEST_F(GlobalResourceTest, SignalerListensOnceCreated) {
  MakeForm();
  const QString name = TVynTransmitAdapter::SocketName(TVynTransmitAdapter::SignalerTitle);
  ASSERT_FALSE(name.isEmpty());
  QLocalSocket before;
  before.connectToServer(name);
  // Nothing listens on the signaler's name until CreateSignaler runs.
  EXPECT_FALSE(before.waitForConnected(1000));
  form->CreateSignaler();
  // The second call must leave the listener working: the connection below still succeeds.
  form->CreateSignaler();
  QLocalSocket after;
  after.connectToServer(name);
  EXPECT_TRUE(after.waitForConnected(10000));
}

// ---- skins ----

namespace {

// A program folder of its own for the skin tests.
class SkinFolder {
public:
  // ProgramPath is global, so each SkinFolder points it at its own folder and restores the old
  // value when it goes out of scope.
  SkinFolder() : old_(ProgramPath) { ProgramPath = dir_.Path() + "/"; }
  ~SkinFolder() { ProgramPath = old_; }
  QString Skins() const { return dir_.Path() + "/Skins/"; }
  void WriteList(const QByteArray &text) const { ASSERT_TRUE(WriteAll(Skins() + "MainSkins.ini", text)); }
  // A skin whose window colour is Color.
  void WriteSkin(const QString &name, const char *color, const char *sheet = "QWidget {}") const {
    ASSERT_TRUE(WriteAll(Skins() + name + "/Skin.ini",
                         QByteArray("[Skin]\nTitle=") + name.toUtf8() + "\n[Palette]\nWindow=" + color + "\n"));
    ASSERT_TRUE(WriteAll(Skins() + name + "/Skin.qss", sheet));
  }

private:
  TempDir dir_;
  QString old_;
};

QStringList Names(const TVynMainSkinItem &list) {
  QStringList names;
  for (int i = 0; i < list.Count(); ++i)
    names << list.GetSkin(i)->SkinName + "/" + list.GetSkin(i)->SkinTitle;
  return names;
}

} // namespace

TEST_F(GlobalResourceTest, SkinListReadsItsFile) {
  struct Case {
    const char *name;
    QByteArray file; // empty: no list file
    QStringList skins;
  };
  const Case cases[] = {
      {"an empty entry keeps its number",
       "[Skins]\nCount=3\nSkinName0=Blue\nSkinTitle0=Blue sky\nSkinName1=\nSkinTitle1=Gap\n"
       "SkinName2=Dark\nSkinTitle2=Night\n",
       {"Blue/Blue sky", "Dark/Night"}},
      {"no count", "[Skins]\nSkinName0=Blue\n", {}},
      {"a missing file leaves the list", {}, {"Kept/Kept"}},
  };
  for (const Case &c : cases) {
    SkinFolder folder;
    if (!c.file.isEmpty())
      folder.WriteList(c.file);
    TVynMainSkinItem list;
    // A skin added beforehand shows whether LoadSkinList clears the list: it is gone once any list
    // file is read, and stays when there is none.
    TVynMainSkinItem *kept = list.AddSkin();
    kept->SkinName = kept->SkinTitle = "Kept";
    list.LoadSkinList();
    EXPECT_EQ(Names(list), c.skins) << c.name;
  }
}

TEST_F(GlobalResourceTest, SkinListFindsNamesIgnoringCaseAndCopiesSkins) {
  TVynMainSkinItem list;
  list.AddSkin()->SkinName = "Blue";
  list.AddSkin()->SkinName = "Dark";
  // Names match without regard to case; an unknown name gives -1.
  EXPECT_EQ(list.IndexOfSkin("dARK"), 1);
  EXPECT_EQ(list.IndexOfSkin("Red"), -1);
  // Indexes past either end give no skin.
  EXPECT_EQ(list.GetSkin(2), nullptr);
  EXPECT_EQ(list.GetSkin(-1), nullptr);
  TVynMainSkinItem copy;
  list.GetSkin(0)->SkinTitle = "Blue sky";
  copy.Assign(*list.GetSkin(0));
  EXPECT_EQ(copy.SkinName + "/" + copy.SkinTitle, "Blue/Blue sky");
}

TEST_F(GlobalResourceTest, ApplySkinFollowsTheSettingWithItsFallbacks) {
  struct Case {
    const char *name;
    QString setting;
    QStringList skins; // folders to make
    QString applied;   // the active folder after the call, relative to Skins/; "" internal
  };
  const Case cases[] = {
      {"the named skin", "Blue", {"Blue", "Default"}, "Blue/"},
      {"a missing folder falls back to Default", "Gone", {"Default"}, "Default/"},
      {"Default missing too: the current skin stays", "Gone", {}, ""},
      {"an empty name does nothing", "", {"Default"}, ""},
      {"an unreadable skin leaves the current one", "Broken", {"Default"}, ""},
  };
  for (const Case &c : cases) {
    SkinFolder folder;
    for (const QString &skin : c.skins)
      folder.WriteSkin(skin, "0xFF102030");
    // Broken exists in every case but holds no Skin.ini, so naming it points at a folder that
    // cannot be read.
    ASSERT_TRUE(QDir().mkpath(folder.Skins() + "Broken"));
    MakeForm();
    form->MediaSettings()->GeneralSet->MainSkinName = c.setting;
    form->ApplySkin();
    // An empty skin directory means the built-in skin is still active.
    EXPECT_EQ(form->smMain->SkinDirectory(), c.applied.isEmpty() ? "" : folder.Skins() + c.applied)
        << c.name;
    form.reset();
  }
}

TEST_F(GlobalResourceTest, ApplyingTheActiveSkinAgainChangesNothing) {
  SkinFolder folder;
  folder.WriteSkin("Default", "0xFF102030", "QWidget { color: red; }");
  MakeForm();
  form->MediaSettings()->GeneralSet->MainSkinName = "Gone";
  // "Gone" falls back to Default, both here and in the second ApplySkin.
  form->ApplySkin();
  ASSERT_EQ(form->smMain->SkinDirectory(), folder.Skins() + "Default/");
  const QString sheet = form->smMain->StyleSheet();
  folder.WriteSkin("Default", "0xFF405060", "QWidget { color: blue; }");
  form->ApplySkin();
  // Applying the skin that is already active does not reread its files: the rewritten Default
  // leaves the style sheet as it was.
  EXPECT_EQ(form->smMain->StyleSheet(), sheet);
}

TEST_F(GlobalResourceTest, AppliedSkinsWindowColourReachesTheWidgets) {
  SkinFolder folder;
  folder.WriteSkin("Blue", "0xFF1E3C78");
  MakeForm();
  form->MediaSettings()->GeneralSet->MainSkinName = "Blue";
  form->ApplySkin();
  QWidget widget;
  // A widget created after the skin is applied gets the skin's window colour, 0xFF1E3C78 giving
  // red 0x1E, green 0x3C, blue 0x78.
  EXPECT_EQ(widget.palette().color(QPalette::Window), QColor(0x1E, 0x3C, 0x78));
}

// ---- trees and texts ----

namespace {

struct TreeFixture {
  TreeFixture() {
    tree.SetColumns({{"Title"}, {"Artist"}, {"Album"}});
    tree.SetRootNodeCount(3);
    // Every column of node N reads "Song N", so a sort or a notice can be traced to its node.
    tree.OnGetText = [](TUltraVirtualTree *, TUltraNodeId node, int) {
      return QString("Song %1").arg(node);
    };
  }
  QStringList Titles() const {
    QStringList titles;
    for (int i = 0; i < tree.ColumnCount(); ++i)
      titles << tree.ColumnText(i);
    return titles;
  }
  TUltraVirtualTree tree;
};

} // namespace

TEST_F(GlobalResourceTest, ColumnTitlesChangeOnlyWhenEveryColumnHasOne) {
  MakeForm();
  TreeFixture fixture;
  form->SetTreeColumnTitles(&fixture.tree, {"Titel", "Interpret"});
  EXPECT_EQ(fixture.Titles(), QStringList({"Title", "Artist", "Album"}));
  form->SetTreeColumnTitles(&fixture.tree, {"Titel", "Interpret", "Album", "Extra"});
  // Two titles or four for three columns change nothing; only exactly three replace them.
  EXPECT_EQ(fixture.Titles(), QStringList({"Title", "Artist", "Album"}));
  form->SetTreeColumnTitles(&fixture.tree, {"Titel", "Interpret", "Platte"});
  EXPECT_EQ(fixture.Titles(), QStringList({"Titel", "Interpret", "Platte"}));
}

TEST_F(GlobalResourceTest, ColumnMenuHasOneRadioItemPerColumn) {
  MakeForm();
  TreeFixture fixture;
  QMenu menu;
  menu.addAction("Left over");
  QList<QAction *> clicked;
  // Group index 7 is stored on every item; the callback receives the action that was triggered.
  form->FillColumnMenu(&menu, &fixture.tree, 7, [&](QAction *item) { clicked << item; });
  const QList<QAction *> items = menu.actions();
  // The "Left over" item is gone: filling the menu clears it first.
  ASSERT_EQ(items.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i]->text(), fixture.tree.ColumnText(i));
    EXPECT_EQ(items[i]->data().toInt(), i);
    EXPECT_TRUE(items[i]->isCheckable());
    EXPECT_EQ(items[i]->property("GroupIndex").toInt(), 7);
    ASSERT_NE(items[i]->actionGroup(), nullptr);
    EXPECT_TRUE(items[i]->actionGroup()->isExclusive());
  }
  items[2]->trigger();
  items[1]->trigger();
  EXPECT_EQ(clicked, QList<QAction *>({items[2], items[1]}));
  EXPECT_TRUE(items[1]->isChecked());
  EXPECT_FALSE(items[2]->isChecked());
  // With no tree the menu keeps its three items.
  form->FillColumnMenu(&menu, nullptr, 7, {});
  EXPECT_EQ(menu.actions().size(), 3);
  form->FillColumnMenu(&menu, &fixture.tree, 2, {});
  EXPECT_EQ(menu.actions().size(), 3);
  // Refilling with a tree still leaves three items and one action group, so the old group does not
  // stay behind.
  EXPECT_EQ(menu.findChildren<QActionGroup *>().size(), 1);
}

TEST_F(GlobalResourceTest, MediaTypeTitlesByClassNumber) {
  MakeForm();
  const QStringList english = {"Custom", "Audio", "Video", "Accompaniment", "My Created Songs"};
  for (int index = 0; index < english.size(); ++index)
    EXPECT_EQ(form->GetMediaTypeTitle(index), english[index]);
  // Indexes outside 0 to 4 give an empty title.
  EXPECT_EQ(form->GetMediaTypeTitle(5), "");
  EXPECT_EQ(form->GetMediaTypeTitle(-1), "");
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(2);
  // The same index in language 2 gives that language's title.
  EXPECT_EQ(form->GetMediaTypeTitle(2), QString::fromUtf8("视频"));
  EXPECT_TRUE(form->slMain->Misses().isEmpty());
}

TEST_F(GlobalResourceTest, TreeAdaptersBindTheirTreeAndBelongToTheForm) {
  MakeForm();
  TreeFixture fixture;
  TSkinScrollBar vert, horz;
  vert.show();
  horz.show();
  form->AttachTreeScrollBars(&fixture.tree, &vert, &horz);
  EXPECT_FALSE(vert.isVisible());
  // Attaching hides both bars although they were shown before.
  EXPECT_FALSE(horz.isVisible());
  QStringList notices;
  TUltraSkinTreeAdapter *adapter = form->CreateTreeAdapter(
      &fixture.tree, {}, [&](TUltraSkinTreeAdapter *) { notices << "before"; },
      [&](TUltraSkinTreeAdapter *) { notices << "after"; },
      [&](TUltraSkinTreeAdapter *, TUltraNodeId node) { notices << fixture.tree.GetText(node, 0); });
  // After the scroll bars and this adapter, the form holds two adapters.
  EXPECT_EQ(form->TreeAdapterCount(), 2);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(adapter->Tree(), &fixture.tree);
  adapter->SortByColumn(0);
  EXPECT_EQ(notices.first(), "before");
  EXPECT_EQ(notices.last(), "after");
  // The sort sends "before", one notice per root node, then "after": 1 + 3 + 1 = 5.
  EXPECT_EQ(notices.size(), 5);
}

// ---- song sources ----

TEST_F(GlobalResourceTest, SongSourcesCountOnlyWhileTheirWindowExists) {
  enum Drop { TreePayload, SourceWidget, LayerPayload, Urls };
  struct Case {
    const char *name;
    Drop drop;
    TVynSongSource source; // the window the drag comes from
    int treeKind;
    bool expected; // while the window exists; never once it is gone
  };
  const Case cases[] = {
      {"play-queue rows", TreePayload, TVynSongSource::PlayQueue, dskPlayQueue, true},
      {"completed-download rows", TreePayload, TVynSongSource::CompletedDownloads,
       dskCompletedDownloads, true},
      {"rows of another tree", TreePayload, TVynSongSource::PlayQueue, dskNone, false},
      {"the library's paint box", SourceWidget, TVynSongSource::LibraryBrowser, 0, true},
      {"the play-queue tree", SourceWidget, TVynSongSource::PlayQueue, 0, true},
      {"a layer drag without its box", LayerPayload, TVynSongSource::LibraryBrowser, 0, false},
      {"plain URLs", Urls, TVynSongSource::PlayQueue, 0, false},
  };
  MakeForm();
  for (const Case &c : cases) {
    for (bool present : {true, false}) {
      auto control = std::make_unique<QWidget>();
      form->SetSongSourceControl(c.source, control.get());
      QWidget stranger;
      // Only the SourceWidget case passes a source: the registered control while it exists, an
      // unrelated widget once it is gone.
      QObject *source = c.drop == SourceWidget ? (present ? control.get() : &stranger) : nullptr;
      if (!present)
        control.reset();
      QMimeData *data = nullptr;
      switch (c.drop) {
      case TreePayload:
        data = TUltraTreeDragData{c.treeKind, {1, 2}}.ToMimeData();
        break;
      case SourceWidget:
      case LayerPayload:
        data = new QMimeData;
        data->setData(kLayerDragMimeType, QByteArray(8, '\1'));
        break;
      case Urls:
        data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile("/music/a.mp3")});
        break;
      }
      std::unique_ptr<QMimeData> owned(data);
      bool answer = form->IsSongSourceControl(source, data);
      // Without a source, the same answer must come from the drop-event overload.
      if (!source) {
        // A synthesized drop carries no source widget.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        EXPECT_EQ(form->IsSongSourceControl(&drop), answer) << c.name;
      }
      // Expected is true only while the window exists and the case counts as a song source.
      EXPECT_EQ(answer, present && c.expected) << c.name << (present ? " (present)" : " (gone)");
    }
  }
}
