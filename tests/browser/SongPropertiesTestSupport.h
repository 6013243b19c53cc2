#pragma once

// The song properties dialog as the songs manager's face manager makes it (the browser's
// own factory), over the fixture library of the library window's tests with its real
// media files, a scripted dialog service and the core's clock held still.

#include "LocalManagerTestSupport.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "browser/SongProperties.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynSongRecords.h"
#include "support/FakeDialogService.h"
#include "support/FixedClock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace ZydTest {

class SongPropertiesTest : public LocalManagerTest {
protected:
  void SetUp() override {
    LocalManagerTest::SetUp();
    BuildLibrary();
    Songs->FaceMan()->CreateSongProperties();
    Dialog = dynamic_cast<TfmSongProperties *>(Songs->FaceMan()->SongProperties());
    ASSERT_NE(Dialog, nullptr);
  }
  void TearDown() override {
    Dialog = nullptr;
    LocalManagerTest::TearDown();
  }

  // Opens the dialog (without its modal loop) for one song.
  void OpenOne(TVynSongItem *song) {
    ASSERT_TRUE(Dialog->Prepare(song));
    Dialog->show();
  }
  // Opens the dialog for the songs edited together, the rows of Selected (indexes into
  // Songs) selected.
  void OpenMany(const std::vector<TVynSongItem *> &songs, const std::vector<int> &selected) {
    Dialog->ClearSongs();
    for (TVynSongItem *song : songs)
      Dialog->AddSong(song);
    ASSERT_TRUE(Dialog->Prepare(nullptr));
    Dialog->show();
    Select(selected);
  }
  void Select(const std::vector<int> &rows) {
    TUltraVirtualTree *tree = Dialog->treeSongs;
    tree->clearSelection();
    for (int row : rows)
      tree->SetSelected(tree->GetNode(0, row), true);
  }
  // The tags of a file of the tree as the media-formats module reads them back.
  TVynFileTags TagsOf(const QString &relative) { return VynMediaFormats->ReadFileTags(Tree(relative)); }
  bool Grey(QWidget *box) const {
    return box->palette().color(QPalette::Base) ==
           QApplication::palette().color(QPalette::Button);
  }

  // The core's clock stands still, so a change marks the library modified without starting
  // an automatic save, whatever the test's pace.
  FixedClock Clock{QDateTime(QDate(2024, 5, 1), QTime(12, 0))};
  FakeDialogService Dialogs;
  TfmSongProperties *Dialog = nullptr;
};

} // namespace ZydTest
