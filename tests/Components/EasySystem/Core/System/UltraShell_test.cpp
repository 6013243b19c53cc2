/*
 * Runs the folder scanner, tree deletion, file search, launcher, trash, autostart and
 * special-folder calls against real temporary folders. Tree builds a fixture with a loop link back
 * to its root, a link to a second folder whose file must survive, a named pipe and read-only
 * entries. Each walk is checked for not following links and for skipping the pipe. Launch calls
 * are checked through the recording desktop backend, which keeps each request in order.
 */
#include "Components/EasySystem/Core/System/UltraDirectory.h"
#include "Components/EasySystem/Core/System/UltraShell.h"
#include "Components/Platform/DesktopLauncher.h"
#include "Components/Platform/SpecialFolders.h"
#include "support/RecordingDesktop.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using Platform::LaunchRequest;

namespace {

QByteArray Native(const QString &path) {
  return QFile::encodeName(path);
}

// A tree that holds what a real disk can: a symlink loop, a link out of the tree, a named
// pipe and read-only entries.
struct Tree {
  ZydTest::TempDir dir;
  ZydTest::TempDir outside;
  QString root;

  Tree() {
    root = dir.File("root");
    Write("a.mp3");
    Write("b/c.mp3");
    Write("b/d/e.mp3");
    Write("f/g.mp3");
    Write(".hidden.mp3");
    // This file is made read-only below, and "locked" loses its write bit, so deletion has to cope
    // with entries it cannot simply remove.
    Write("readonly.mp3");
    ::chmod(Native(root + "/readonly.mp3"), 0444);
    Write("locked/inner.mp3");
    ::chmod(Native(root + "/locked"), 0555);
    EXPECT_TRUE(ZydTest::WriteAll(outside.File("keep.mp3"), "keep"));
    // b/loop points back at root: a walk that followed links would visit the tree again without
    // end, and a deletion would reach root through it.
    EXPECT_TRUE(QFile::link(root, root + "/b/loop"));
    EXPECT_TRUE(QFile::link(outside.Path(), root + "/out"));
    EXPECT_EQ(::mkfifo(Native(root + "/pipe.mp3"), 0600), 0);
  }
  void Write(const QString &name) { EXPECT_TRUE(ZydTest::WriteAll(root + "/" + name, "x")); }
};

TEST(UltraDirectory, ExtensionFilterMatchesWholeExtensionsInAnyCase) {
  ZydTest::TempDir dir;
  for (const char *name :
       {"song.mp3", "SONG.Mp3", "song.mp3.bak", "noext", "sub/deep.wma", "sub/x.ogg"})
    ASSERT_TRUE(ZydTest::WriteAll(dir.File(name), "x"));
  ASSERT_TRUE(QFile::link(dir.Path(), dir.File("sub/loop")));
  ASSERT_EQ(::mkfifo(Native(dir.File("pipe.mp3")), 0600), 0);

  TUltraDirectory scanner;
  scanner.SetExtFilter(".mp3;.wma;");
  // The filter is stored in upper case and matching ignores case. Both spellings of song.mp3 are
  // found, while song.mp3.bak, noext, x.ogg and the pipe are not.
  EXPECT_EQ(scanner.ExtFilter(), ".MP3;.WMA;");
  scanner.SetDirectory(dir.Path());
  // The folder gains a trailing slash. Files holds full paths in byte order, upper case first,
  // with no second copy through sub/loop; with no filter or no folder it stays empty.
  EXPECT_EQ(scanner.Directory(), dir.Path() + "/");
  const QString p = dir.Path() + "/";
  EXPECT_EQ(scanner.Files, (QStringList{p + "SONG.Mp3", p + "song.mp3", p + "sub/deep.wma"}));

  TUltraDirectory unfiltered;
  unfiltered.SetDirectory(dir.Path());
  EXPECT_TRUE(unfiltered.Files.isEmpty());
  unfiltered.SetDirectory("");
  EXPECT_TRUE(unfiltered.Files.isEmpty());
}

TEST(UltraDirectory, DeleteTreeRemovesReadOnlyEntriesAndNeverFollowsLinks) {
  Tree tree;
  ::unlink(Native(tree.root + "/pipe.mp3"));
  // The pipe was unlinked first, because a pipe left in the tree makes DeleteTree answer false, as
  // the next test shows. A trailing slash on the folder is accepted.
  EXPECT_TRUE(TUltraDirectory::DeleteTree(tree.root + "/"));
  EXPECT_FALSE(QFileInfo::exists(tree.root));
  EXPECT_EQ(ZydTest::ReadAll(tree.outside.File("keep.mp3")), "keep");
}

TEST(UltraDirectory, DeleteTreeLeavesAPipeAndItsFolders) {
  Tree tree;
  // The pipe stays, so root cannot go, yet every other entry and subfolder is still removed.
  EXPECT_FALSE(TUltraDirectory::DeleteTree(tree.root));
  struct stat st;
  EXPECT_EQ(::lstat(Native(tree.root + "/pipe.mp3"), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(QFileInfo::exists(tree.root + "/a.mp3"));
  EXPECT_FALSE(QFileInfo::exists(tree.root + "/b"));
  EXPECT_EQ(ZydTest::ReadAll(tree.outside.File("keep.mp3")), "keep");
}

TEST(UltraDirectory, CallbackCanKeepAFileAndStopOnErrorEndsTheWalk) {
  Tree tree;
  ::unlink(Native(tree.root + "/pipe.mp3"));
  QStringList asked;
  auto keepA = [&](const QString &name, int attributes) {
    asked << QFileInfo(name).fileName();
    if (name.endsWith("readonly.mp3")) {
      EXPECT_EQ(attributes, faArchive | faReadOnly);
    }
    return !name.endsWith("/a.mp3");
  };
  // With the stop flag true the walk ends at the first kept file. Root's files come in name order,
  // so only .hidden.mp3 and a.mp3 are asked about and b is never reached.
  EXPECT_FALSE(TUltraDirectory::DeleteTreeEx(tree.root, true, keepA));
  EXPECT_EQ(asked, (QStringList{".hidden.mp3", "a.mp3"}));
  EXPECT_TRUE(QFileInfo::exists(tree.root + "/a.mp3"));
  EXPECT_TRUE(QFileInfo::exists(tree.root + "/b/c.mp3"));

  asked.clear();
  // With false the walk goes on past the kept a.mp3 and clears the rest. The answer is still false
  // because a.mp3 is left.
  EXPECT_FALSE(TUltraDirectory::DeleteTreeEx(tree.root, false, keepA));
  EXPECT_TRUE(QFileInfo::exists(tree.root + "/a.mp3"));
  EXPECT_FALSE(QFileInfo::exists(tree.root + "/b"));
  EXPECT_FALSE(TUltraDirectory::DeleteTree("/"));
}

TEST(UltraDirectory, ListNamesNeedsAList) {
  Tree tree;
  QStringList names;
  // Names only, sorted and one level deep, with the hidden file, the link "out" and the pipe all
  // listed; a null list throws.
  TUltraDirectory::ListNames(tree.root, &names);
  EXPECT_EQ(names, (QStringList{".hidden.mp3", "a.mp3", "b", "f", "locked", "out", "pipe.mp3",
                                "readonly.mp3"}));
  EXPECT_THROW(TUltraDirectory::ListNames(tree.root, nullptr), EUltraException);
}

TEST(UltraShellFindFiles, FullNamesOfEveryFolderInBreadthFirstOrder) {
  Tree tree;
  QStringList found;
  EXPECT_TRUE(FindFiles(tree.root + "/*.*", faAnyFile, &found, 0, 3));
  const QString r = tree.root + "/";
  // Root's own files come first, then those of b, f and locked in name order, then b/d. The pipe,
  // out/keep.mp3 and any copy through b/loop are absent.
  EXPECT_EQ(found, (QStringList{r + ".hidden.mp3", r + "a.mp3", r + "readonly.mp3", r + "b/c.mp3",
                                r + "f/g.mp3", r + "locked/inner.mp3", r + "b/d/e.mp3"}));
}

TEST(UltraShellFindFiles, MatchModesAndMasks) {
  Tree tree;
  const QString mask = tree.root + "/*.mp3";
  struct Case {
    const char *what;
    int attr, mode, options;
    const char *folderMask;
    QStringList expected;
  } cases[] = {
      {"bare names", faAnyFile, 0, 0, "", {".hidden.mp3", "a.mp3", "readonly.mp3"}},
      {"equal attributes", faArchive, 1, 0, "", {"a.mp3"}},
      {"all bits", faReadOnly | faArchive, 2, 0, "", {"readonly.mp3"}},
      {"nothing outside", faArchive | faHidden, 3, 0, "", {".hidden.mp3", "a.mp3"}},
      {"unknown mode", faAnyFile, 7, 0, "", {}},
      {"folders asked for", faDirectory | faArchive, 0, 0, "", {"a.mp3", "readonly.mp3"}},
      {"folder mask", faAnyFile, 0, 6, "*/b/*", {"c.mp3", "e.mp3"}},
  };
  // Read by their labels: in this tree only a.mp3 has exactly faArchive, only readonly.mp3 has
  // both bits, and an unknown mode finds nothing. Asking for folders still lists only files.
  for (const Case &c : cases) {
    QStringList found;
    FindFiles(mask, c.attr, &found, c.mode, c.options, c.folderMask);
    EXPECT_EQ(found, c.expected) << c.what;
  }

  QStringList found;
  // Mode 4 leaves the choice to the callback. ?.mp3 matches only one-character names and each
  // written file holds one byte, so a.mp3 is the only answer; without a callback the same mode
  // finds nothing.
  FindFiles(tree.root + "/?.mp3", faAnyFile, &found, 4, 0, {},
            [](int attr, const TUltraSearchRec &e) { return attr == 39 && e.Size == 1; });
  EXPECT_EQ(found, QStringList{"a.mp3"});
  found.clear();
  FindFiles(tree.root + "/*", faAnyFile, &found, 4, 0);
  EXPECT_TRUE(found.isEmpty());
  EXPECT_THROW(FindFiles(mask, faAnyFile, nullptr, 0, 0), EUltraException);
}

class UltraShellDesktop : public ::testing::Test {
protected:
  ZydTest::RecordingDesktop desktop;
  Platform::RecordingDesktopBackend *recorder = desktop.recorder.get();
};

TEST_F(UltraShellDesktop, RunProgramStartsExecutablesAndOpensOnlyWebAddresses) {
  ZydTest::TempDir dir;
  const QString program = dir.File("Sondrift");
  ASSERT_TRUE(ZydTest::WriteAll(program, "#!/bin/sh\n"));
  ::chmod(Native(program), 0755);
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("notes.txt"), "x"));

  // Arguments pass through as given: "$HOME" is not expanded and "a b" stays one argument.
  EXPECT_TRUE(RunProgram(program, {"-x", "$HOME", "a b"}));
  EXPECT_TRUE(RunProgram("https://example.com/help"));
  // A file without the execute bit, a file URL, an unexpanded variable, a bare name and an empty
  // string are all refused, and none of them reaches the recorder.
  EXPECT_FALSE(RunProgram(dir.File("notes.txt")));
  EXPECT_FALSE(RunProgram("file://" + program));
  EXPECT_FALSE(RunProgram("$HOME/Sondrift"));
  EXPECT_FALSE(RunProgram("Sondrift"));
  EXPECT_FALSE(RunProgram(""));
  EXPECT_EQ(recorder->Requests,
            (QList<LaunchRequest>{{LaunchRequest::StartProgram, program, {"-x", "$HOME", "a b"}},
                                  {LaunchRequest::OpenUrl, "https://example.com/help", {}}}));
}

TEST_F(UltraShellDesktop, ExploreAndShowNeedExistingEntries) {
  ZydTest::TempDir dir;
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("a.mp3"), "x"));
  EXPECT_TRUE(TUltraShell::ExploreFolder(dir.Path()));
  EXPECT_FALSE(TUltraShell::ExploreFolder(dir.File("none")));
  EXPECT_TRUE(TUltraShell::ShowInExplorer(dir.File("a.mp3")));
  EXPECT_FALSE(TUltraShell::ShowInExplorer(dir.File("b.mp3")));
  EXPECT_EQ(recorder->Requests,
            (QList<LaunchRequest>{{LaunchRequest::OpenFolder, dir.Path(), {}},
                                  {LaunchRequest::ShowItem, dir.File("a.mp3"), {}}}));
}

TEST(UltraShell, RecycleBinDeletesGoToTheTrashOrAwayForGood) {
  ZydTest::TempDir dir;
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("cache.down"), "partial"));
  ASSERT_TRUE(TUltraShell::DeleteToRecycleBin(nullptr, dir.File("cache.down"), 7));
  EXPECT_FALSE(QFileInfo::exists(dir.File("cache.down")));
  // The file lands, content intact, in the trash folder below Platform::DataHome().
  EXPECT_EQ(ZydTest::ReadAll(Platform::DataHome() + "/Trash/files/cache.down"), "partial");

  ASSERT_TRUE(ZydTest::WriteAll(dir.File("folder/x.mp3"), "x"));
  EXPECT_TRUE(TUltraShell::DeleteToRecycleBin(nullptr, dir.File("folder"), 1));
  EXPECT_FALSE(QFileInfo::exists(dir.File("folder")));
  EXPECT_FALSE(TUltraShell::DeleteToRecycleBin(nullptr, dir.File("missing"), 7));
}

TEST(UltraShell, AutorunEntryStartsThisProgramWithItsSwitch) {
  const QString exe = "/opt/Zyd Player/ZydPlayer";
  EXPECT_FALSE(TUltraShell::IsAutorun("Quorvo", exe));
  ASSERT_TRUE(TUltraShell::SetAutorun("Quorvo", exe, "-s", true));
  // The path holds a space, so the Exec line quotes it and puts the switch after the quotes.
  EXPECT_TRUE(ZydTest::ReadAll(Platform::ConfigHome() + "/autostart/Quorvo.desktop")
                  .contains("Exec=\"/opt/Zyd Player/ZydPlayer\" -s\n"));
  EXPECT_TRUE(TUltraShell::IsAutorun("Quorvo", exe, "-s"));
  EXPECT_FALSE(TUltraShell::IsAutorun("Quorvo", "/usr/bin/other"));
  // Passing false takes the entry away, so IsAutorun answers false again.
  EXPECT_TRUE(TUltraShell::SetAutorun("Quorvo", exe, false, "-s"));
  EXPECT_FALSE(TUltraShell::IsAutorun("Quorvo", exe));
}

TEST(UltraDirectories, SpecialFoldersFollowTheXdgFolders) {
  ASSERT_TRUE(ZydTest::WriteAll(Platform::ConfigHome() + "/user-dirs.dirs",
                                "XDG_DOCUMENTS_DIR=\"/srv/docs\"\nXDG_MUSIC_DIR=\"/srv/music\"\n"));
  // Each folder named in user-dirs.dirs comes back with a trailing slash added. Cookies and the
  // unknown number answer an empty string.
  EXPECT_EQ(TUltraDirectories::GetShellFolder(8), "/srv/docs/");
  EXPECT_EQ(TUltraDirectories::Personal(), "/srv/docs/");
  EXPECT_EQ(TUltraDirectories::MyMusic(), "/srv/music/");
  EXPECT_EQ(TUltraDirectories::Startup(), Platform::ConfigHome() + "/autostart/");
  EXPECT_EQ(TUltraDirectories::ApplicationData(), Platform::DataHome() + "/");
  EXPECT_EQ(TUltraDirectories::Cookies(), "");
  EXPECT_EQ(TUltraDirectories::GetShellFolder(15), "");
  EXPECT_TRUE(TUltraDirectories::TempPath().endsWith("/"));
  EXPECT_TRUE(TUltraDirectories::CurrentDirectory().endsWith("/"));
  // The checks above are EXPECTs, which do not stop the test, so this removal runs whenever the
  // file was written and later tests see no entries.
  QFile::remove(Platform::ConfigHome() + "/user-dirs.dirs");
}

} // namespace
