#pragma once

// Shared pieces of the library tests: a fixture with a registered class list, a fresh
// manager (which is the global one while it lives) and the library texts in English, the
// bytes of an object written alone, and little-endian byte makers for expected blocks.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "LibraryFakes.h"
#include "library/model/VynLibraryClasses.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QtEndian>
#include <gtest/gtest.h>

namespace ZydTest {

inline QByteArray I32(qint32 value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

inline QByteArray I64(qint64 value) {
  QByteArray bytes(8, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

// A stream String: byte count, then the UTF-8 bytes.
inline QByteArray Str(const QByteArray &utf8) {
  return I32(qint32(utf8.size())) + utf8;
}

// The TUltraItemObject block of a list with no children.
inline QByteArray EmptyItemBlock(bool indexDisabled = true, qint32 itemId = 0) {
  return I32(1) + I32(itemId) + I32(0) + I32(0) + I32(1) + I32(indexDisabled ? 1 : 0);
}

// What Object writes to a file of its own.
inline QByteArray SavedBytes(TUltraComponent &object) {
  TempDir dir;
  const QString name = dir.File("object.dat");
  EXPECT_TRUE(object.SaveToFile(name));
  return ReadAll(name);
}

// Loads Object from a file holding Bytes; false when the load met damage.
inline bool LoadBytes(TUltraComponent &object, const QByteArray &bytes) {
  TempDir dir;
  const QString name = dir.File("object.dat");
  EXPECT_TRUE(WriteAll(name, bytes));
  return object.LoadFromFile(name);
}

// Adds a file of that path and folder to the group; the file, or nullptr when an equal one
// was there already.
inline TVynFileItem *AddFileItem(TVynAllFileLinks &files, const QString &path, qint32 dirId) {
  std::unique_ptr<TVynFileItem> file = files.NewFileItem();
  file->SetFileName(path);
  file->DirId = dirId;
  TVynFileItem *raw = file.get();
  files.AddFile(file);
  return file ? nullptr : raw;
}

// Adds a song of that identifier and title to the group; the song, or nullptr.
inline TVynSongItem *AddSongItem(TVynAllSongLinks &songs, qint32 songId, const QString &title) {
  auto song = std::make_unique<TVynSongItem>(&songs);
  song->SongId = songId;
  song->Title = title;
  TVynSongItem *raw = song.get();
  songs.AddSong(song);
  return song ? nullptr : raw;
}

struct SongSpec {
  qint32 Id;
  QString Title;
  qint32 FileId = 0;
  qint32 ArtistId = 0; // keeps two songs of one title apart in the Songs group
  TVynSongType Type = mafMP3;
};

// Adds the song to the manager's Songs group; the song (a test that needs it fails when the
// group refuses it).
inline TVynSongItem *AddSong(TVynMediaManager &manager, const SongSpec &spec) {
  std::unique_ptr<TVynSongItem> song = manager.GetSongs()->NewSongItem(spec.Id);
  song->Title = spec.Title;
  song->SetFileId(spec.FileId);
  song->SetArtistId(spec.ArtistId);
  song->SongType = spec.Type;
  TVynSongItem *raw = song.get();
  manager.GetSongs()->AddSong(song);
  EXPECT_EQ(song, nullptr) << "song " << spec.Id << " refused";
  return song ? nullptr : raw;
}

class LibraryTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    InitGlobalPaths();
    RegisterLibraryClasses();
  }
  LibraryTest() { SetVynLibraryTexts(&Texts); }
  ~LibraryTest() override { SetVynLibraryTexts(nullptr); }

  TempDir LibraryFolder;
  // Its library files in a folder of their own, whose saves make their sets beside it.
  TVynMediaManager Manager{LibraryFolder.Path() + "/Librarys/"};
  EnglishLibraryTexts Texts;
};

} // namespace ZydTest
