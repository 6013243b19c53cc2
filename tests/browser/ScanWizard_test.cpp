// The scan wizard's folder scan over a small nested tree of 3 media files and 2 others.

#include "LocalManagerTestSupport.h"
#include "browser/ScanWizard.h"
#include "support/FakeDialogService.h"
#include "support/MediaFixtures.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

using namespace ZydTest;

namespace {

class ScanWizardTest : public LocalManagerTest {
protected:
  void SetUp() override {
    LocalManagerTest::SetUp();
    ASSERT_TRUE(MakeMediaTree(Root.Path(), {{.Path = "a.mp3", .Title = "Alpha"},
                                            {.Path = "sub/b.mp3", .Title = "Beta"},
                                            {.Path = "sub/deeper/c.mp3", .Title = "Gamma"}}));
    ASSERT_TRUE(WriteAll(Root.File("notes.txt"), "text"));
    ASSERT_TRUE(WriteAll(Root.File("sub/cover.jpg"), "picture"));
    Wizard = std::make_unique<TfmScanWizard>();
    Wizard->SetSongsManager(Songs.get());
    // Before each file the dialog shows the count left and the gauge, then the file it
    // adds: the display is read as the file's name shows.
    QObject::connect(Wizard->edScanFileName, &QLineEdit::textChanged, Wizard.get(),
                     [this](const QString &file) {
                       if (file.isEmpty())
                         return; // the scan's end
                       if (OnFile)
                         OnFile(file);
                       Shown();
                     });
    Wizard->Prepare();
    Wizard->show();
    Wizard->SetAdvanced(true);
    Wizard->rbScanFolder->setChecked(true);
    Wizard->edScanFolder->setText(Root.Path()); // no trailing "/"
  }
  void TearDown() override {
    Wizard.reset();
    LocalManagerTest::TearDown();
  }
  void WaitUntilScanEnds() { QTRY_VERIFY_WITH_TIMEOUT(!Wizard->Scanning(), 20000); }
  // Notes the count and the gauge the dialog shows, and whether the library waits.
  void Shown() {
    Steps << QString("%1 %2").arg(Wizard->labelScanCount->text()).arg(Wizard->pbScan->value());
    Paused << Songs->AllThreadPaused();
  }

  TempDir Root;
  FakeDialogService Dialogs;
  std::unique_ptr<TfmScanWizard> Wizard;
  QStringList Steps; // "<count> <gauge>"
  QList<bool> Paused;
  std::function<void(const QString &file)> OnFile; // a step starts adding File
};

TEST_F(ScanWizardTest, AFolderScanCountsDownAddsTheMediaFilesAndCloses) {
  // The files found, before the first is added.
  QObject::connect(Songs.get(), &TVynSongsManager::ImportListed, Wizard.get(), [this] { Shown(); });
  Wizard->btnBeginScan->click();
  EXPECT_TRUE(Wizard->Scanning());
  EXPECT_FALSE(Wizard->btnBeginScan->isEnabled());
  WaitUntilScanEnds();
  EXPECT_EQ(Steps, QStringList({"3 0", "2 0", "1 33", "0 67"}));
  EXPECT_EQ(Paused, QList<bool>({true, true, true, true}));
  // The end clears the count and the gauge.
  EXPECT_EQ(Wizard->labelScanCount->text(), "");
  EXPECT_EQ(Wizard->pbScan->value(), 0);
  EXPECT_FALSE(Songs->AllThreadPaused());
  EXPECT_EQ(Library().GetSongs()->GetSongCount(), 3);
  EXPECT_EQ(Wizard->result(), QDialog::Accepted);
  EXPECT_FALSE(Wizard->isVisible());
}

TEST_F(ScanWizardTest, StopEndsTheScanAfterTheCurrentFileAndKeepsTheDialog) {
  OnFile = [this](const QString &) { // the first file: two more to come
    if (Steps.size() == 0)
      Wizard->btnStopScan->click();
  };
  Wizard->btnBeginScan->click();
  WaitUntilScanEnds();
  EXPECT_EQ(Library().GetSongs()->GetSongCount(), 1);
  EXPECT_TRUE(Wizard->btnBeginScan->isEnabled());
  EXPECT_FALSE(Wizard->btnStopScan->isEnabled());
  EXPECT_TRUE(Wizard->isVisible());
  EXPECT_FALSE(Songs->AllThreadPaused());
}

TEST_F(ScanWizardTest, EscAsksAndNoKeepsScanning) {
  Dialogs.AnswerMessage(mrNo);
  OnFile = [this](const QString &) { // the first file: two more to come
    if (Steps.size() == 0)
      QTest::keyClick(Wizard.get(), Qt::Key_Escape);
  };
  Wizard->btnBeginScan->click();
  WaitUntilScanEnds();
  ASSERT_EQ(Dialogs.Transcript().size(), 1);
  EXPECT_EQ(Dialogs.Transcript()[0].Text, "Are you sure stop scanning?");
  EXPECT_EQ(Library().GetSongs()->GetSongCount(), 3);
  EXPECT_EQ(Wizard->result(), QDialog::Accepted);
}

// Stop right after Begin, while the worker lists the folder: whatever it has listed, nothing
// is added (it cannot add without this thread), the dialog stays with Begin enabled and the
// library threads run again.
TEST_F(ScanWizardTest, StopWhileTheFolderIsListedAddsNothingAndKeepsTheDialog) {
  Wizard->btnBeginScan->click();
  Wizard->btnStopScan->click();
  WaitUntilScanEnds();
  EXPECT_TRUE(Steps.isEmpty());
  EXPECT_EQ(Library().GetSongs()->GetSongCount(), 0);
  EXPECT_TRUE(Wizard->btnBeginScan->isEnabled());
  EXPECT_FALSE(Wizard->btnStopScan->isEnabled());
  EXPECT_EQ(Wizard->labelScanCount->text(), "");
  EXPECT_TRUE(Wizard->isVisible());
  EXPECT_FALSE(Songs->AllThreadPaused());
  // Begin again scans the folder to its end.
  Wizard->btnBeginScan->click();
  WaitUntilScanEnds();
  EXPECT_EQ(Library().GetSongs()->GetSongCount(), 3);
  EXPECT_EQ(Wizard->result(), QDialog::Accepted);
}

// More files than the worker reads before it hands them over: before each file the count
// left is one less and the gauge does not fall, down to 0; all of them are added.
TEST_F(ScanWizardTest, TheCountLeftFallsByOneBeforeEachFileOfALargerFolder) {
  TempDir many;
  QList<MediaTreeEntry> entries;
  constexpr int kFiles = 150;
  for (int i = 0; i < kFiles; ++i)
    entries << MediaTreeEntry{.Path = QString("d%1/%2.mp3").arg(i % 7).arg(i),
                              .Title = QString("Song %1").arg(i)};
  ASSERT_TRUE(MakeMediaTree(many.Path(), entries));
  Wizard->edScanFolder->setText(many.Path());
  QList<int> counts, gauges;
  OnFile = [&](const QString &) {
    counts << Wizard->labelScanCount->text().toInt();
    gauges << Wizard->pbScan->value();
  };
  Wizard->btnBeginScan->click();
  WaitUntilScanEnds();
  ASSERT_EQ(counts.size(), kFiles);
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(counts[i], kFiles - i - 1) << i;
    EXPECT_EQ(gauges[i], qRound(100.0 * i / kFiles)) << i;
  }
  EXPECT_EQ(Library().GetSongs()->GetSongCount(), kFiles);
  EXPECT_EQ(Wizard->result(), QDialog::Accepted);
}

// A subfolder removed once the folder is listed (before the worker reads any file): its
// files are counted down but not added, the others are, and the scan ends as finished.
TEST_F(ScanWizardTest, ASubfolderRemovedDuringTheScanIsSkippedAndTheScanFinishes) {
  QObject::connect(Songs.get(), &TVynSongsManager::ImportListed, Wizard.get(),
                   [this] { ASSERT_TRUE(QDir(Root.File("sub")).removeRecursively()); });
  Wizard->btnBeginScan->click();
  WaitUntilScanEnds();
  EXPECT_EQ(Steps, QStringList({"2 0", "1 33", "0 67"}));
  ASSERT_EQ(Library().GetSongs()->GetSongCount(), 1);
  EXPECT_EQ(Library().GetSongs()->GetSongItem(0)->Title, "Alpha");
  EXPECT_EQ(Wizard->result(), QDialog::Accepted);
  EXPECT_FALSE(Songs->AllThreadPaused());
}

// The folder offered: the last one chosen or scanned while it exists, else the user's music
// folder, else home; "..." opens a dialog titled with its purpose at the folder in the box,
// or at the music folder when that one does not exist.
TEST_F(ScanWizardTest, OffersTheLastFolderElseTheMusicFolderElseHome) {
  const QByteArray savedHome = qgetenv("HOME");
  TempDir home;
  qputenv("HOME", home.Path().toUtf8());
  const auto offered = [] { return TfmScanWizard().edScanFolder->text(); };
  EXPECT_EQ(offered(), home.Path());
  ASSERT_TRUE(QDir().mkpath(home.File("Music")));
  EXPECT_EQ(offered(), home.File("Music"));

  Wizard->edScanFolder->setText("/no/such/folder");
  Dialogs.AnswerFolder(Root.File("sub"));
  QTest::mouseClick(Wizard->btnSelectFolder, Qt::LeftButton);
  ASSERT_EQ(Dialogs.Transcript().size(), 1);
  EXPECT_EQ(Dialogs.Transcript()[0].Caption, "Choose the folder to scan");
  EXPECT_EQ(Dialogs.Transcript()[0].Detail, home.File("Music"));
  EXPECT_EQ(Wizard->edScanFolder->text(), Root.File("sub"));
  EXPECT_EQ(offered(), Root.File("sub"));

  // A folder typed and scanned is remembered too.
  Wizard->edScanFolder->setText(Root.Path());
  QTest::mouseClick(Wizard->btnBeginScan, Qt::LeftButton);
  WaitUntilScanEnds();
  EXPECT_EQ(offered(), Root.Path());

  // A remembered folder that went: the music folder again.
  TUltraIniFile(OptionsIniName).WriteString("ScanWizard", "LastFolder", "/no/such/folder");
  EXPECT_EQ(offered(), home.File("Music"));
  qputenv("HOME", savedHome);
}

TEST_F(ScanWizardTest, ReopeningShowsTheSmallDialogWithTheWholeComputerChosen) {
  Wizard->Prepare();
  EXPECT_FALSE(Wizard->AdvancedShown());
  EXPECT_TRUE(Wizard->rbScanComputer->isChecked());
  EXPECT_EQ(Wizard->height(), TfmScanWizard::kSimpleHeight);
  EXPECT_EQ(Wizard->btnSwitch->text(), ">>");
  EXPECT_TRUE(Wizard->btnContinue->isVisible());
}

} // namespace
