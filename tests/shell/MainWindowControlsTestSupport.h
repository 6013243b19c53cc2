#pragma once

// The main window's own controls over MainWindowBaseTestSupport.h: the library the loader
// finds and the catalogue tree's rows. The programs with the web windows take it through
// WithWebWindows (MainWindowTestSupport.h).

#include "MainWindowBaseTestSupport.h"

#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "library/LibraryTable.h"
#include "library/model/VynMediaManager.h"
#include "playback/VynPlayCenter.h"

namespace ZydTest {

class MainWindowControlsTest : public MainWindowBaseTest {
protected:
  void TearDown() override {
    window.reset();
    VynPlayKernel.reset();
    MainWindowBaseTest::TearDown();
  }

  // The library the loader finds: these playlists, "Evening" with two songs.
  // FilesSpace: the files' total the library stores (none: not counted).
  void MakeLibrary(const QStringList &playlists, qint64 filesSpace = 0) {
    LibraryTable table;
    table.Folders = {"Jazz"};
    table.Artists = {"Ann"};
    table.Albums = {{"Blue", "Ann"}};
    table.Songs = {{"Dusk", "Jazz", "Blue", ""}, {"Night", "Jazz", "Blue", ""}};
    for (const QString &name : playlists)
      table.Playlists.push_back({name, name == "Evening" ? QStringList{"Dusk", "Night"} : QStringList{}});
    TVynMediaManager library(LibraryFolder());
    BuildLibrary(library, table);
    library.GetFiles()->TotalSize = filesSpace;
    ASSERT_TRUE(library.SaveAll().Saved);
  }

  // The catalogue tree and its rows.
  TUltraVirtualTree &Tree() { return *window->Catalog().treeCatalog; }
  TUltraNodeId Node(int root, int child = -1) {
    const TUltraNodeId node = Tree().GetNode(0, root);
    return child < 0 ? node : Tree().GetNode(node, child);
  }
};

} // namespace ZydTest
