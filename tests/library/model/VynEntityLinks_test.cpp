// An entity that points at another by identifier (a file's song and folder, a song's file,
// artist and album, an album's artist, a file reference's file) answers what its group
// holds now: once the target is deleted from its group the link answers none, even when it
// was followed before.

#include "Components/EasySystem/Core/Base/UltraException.h"
#include "library/LibraryTestSupport.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynRefItems.h"
#include "library/model/VynSongItem.h"

#include <functional>

using namespace ZydTest;

namespace {

// The helpers share identifiers so that each link resolves. File has song 1 and folder 4, the song
// has album 3, the artist is 2, album 3 belongs to artist 2, and directory 4.
class VynEntityLinksTest : public LibraryTest {
public: // the cases of the table below make their entities through these
  TVynFileItem *File() {
    std::unique_ptr<TVynFileItem> file = Manager.GetFiles()->NewFileItem();
    file->SetFileName("/music/a.mp3");
    file->SongId = 1;
    file->DirId = 4;
    TVynFileItem *raw = file.get();
    Manager.GetFiles()->AddFile(file);
    return raw;
  }
  TVynSongItem *Song() {
    // Each call also adds a new file through `File()`; the 2 in the initializer matches the artist
    // identifier used by `Artist()`.
    TVynSongItem *song = AddSong(Manager, {1, "A", File()->FileId, 2});
    song->SetAlbumId(3);
    return song;
  }
  TVynArtistItem *Artist() {
    std::unique_ptr<TVynArtistItem> artist = Manager.GetArtists()->NewArtistItem();
    artist->ArtistId = 2;
    artist->SetArtistName("Someone");
    TVynArtistItem *raw = artist.get();
    Manager.GetArtists()->AddArtist(artist);
    return raw;
  }
  TVynAlbumItem *Album() {
    std::unique_ptr<TVynAlbumItem> album = Manager.GetAlbums()->NewAlbumItem(3);
    album->ArtistId = 2;
    album->SetAlbumName("Something");
    TVynAlbumItem *raw = album.get();
    Manager.GetAlbums()->AddAlbum(album);
    return raw;
  }
  TVynDirectoryItem *Directory() {
    std::unique_ptr<TVynDirectoryItem> directory = Manager.GetDirectories()->NewDirectoryItem();
    directory->DirId = 4;
    directory->SetDirectory("/music/");
    TVynDirectoryItem *raw = directory.get();
    Manager.GetDirectories()->AddDirectory(directory);
    return raw;
  }

  // Deletes the entity from the group that owns it (which frees it).
  static void DeleteFromGroup(TUltraLinkObject *entity) {
    TUltraLinkObject *group = entity->Parent;
    ASSERT_NE(group, nullptr);
    group->Delete(group->IndexOf(entity));
  }
};

struct LinkCase {
  const char *Name;
  // Makes the holder and its target; answers the target and a follower of the link.
  std::function<TUltraLinkObject *(VynEntityLinksTest &, std::function<void *()> &)> Make;
};

} // namespace

TEST_F(VynEntityLinksTest, ALinkFollowedBeforeItsTargetWasDeletedAnswersNone) {
  const LinkCase cases[] = {
      {"file's song",
       [](VynEntityLinksTest &t, std::function<void *()> &follow) -> TUltraLinkObject * {
         TVynSongItem *song = t.Song();
         TVynFileItem *file = song->GetFileItem();
         follow = [file] { return file->GetSongItem(); };
         return song;
       }},
      {"file's folder",
       [](VynEntityLinksTest &t, std::function<void *()> &follow) -> TUltraLinkObject * {
         TVynDirectoryItem *directory = t.Directory();
         TVynFileItem *file = t.File();
         follow = [file] { return file->GetDirectoryItem(); };
         return directory;
       }},
      {"song's file",
       [](VynEntityLinksTest &t, std::function<void *()> &follow) -> TUltraLinkObject * {
         TVynSongItem *song = t.Song();
         follow = [song] { return song->GetFileItem(); };
         return song->GetFileItem();
       }},
      {"song's artist",
       [](VynEntityLinksTest &t, std::function<void *()> &follow) -> TUltraLinkObject * {
         TVynArtistItem *artist = t.Artist();
         TVynSongItem *song = t.Song();
         follow = [song] { return song->GetArtistItem(); };
         return artist;
       }},
      {"song's album",
       [](VynEntityLinksTest &t, std::function<void *()> &follow) -> TUltraLinkObject * {
         TVynAlbumItem *album = t.Album();
         TVynSongItem *song = t.Song();
         follow = [song] { return song->GetAlbumItem(); };
         return album;
       }},
      {"album's artist",
       [](VynEntityLinksTest &t, std::function<void *()> &follow) -> TUltraLinkObject * {
         TVynArtistItem *artist = t.Artist();
         TVynAlbumItem *album = t.Album();
         follow = [album] { return album->GetArtistItem(); };
         return artist;
       }},
      {"file reference's file",
       [](VynEntityLinksTest &t, std::function<void *()> &follow) -> TUltraLinkObject * {
         TVynFileItem *file = t.File();
         // Held by `shared_ptr` so the copyable `std::function` can keep the reference alive.
         auto ref = std::make_shared<TVynRefFileItem>();
         ref->SetFileId(file->FileId);
         follow = [ref]() -> void * {
           // A lookup that throws `EUltraException` is reported as no target, the same as a null
           // answer.
           try {
             return ref->GetFileItem();
           } catch (const EUltraException &) {
             return nullptr;
           }
         };
         return file;
       }},
  };
  for (const LinkCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Every group is cleared per case so that entities and identifiers left by an earlier case
    // cannot satisfy a link.
    for (TUltraLinkObject *group : std::initializer_list<TUltraLinkObject *>{
             Manager.GetSongs(), Manager.GetFiles(), Manager.GetAlbums(), Manager.GetArtists(),
             Manager.GetDirectories()})
      group->Clear();
    std::function<void *()> follow;
    TUltraLinkObject *target = c.Make(*this, follow);
    ASSERT_NE(target, nullptr);
    // The target is followed before deletion, so an answer cached from this call would show up as
    // a stale pointer below.
    EXPECT_EQ(follow(), target); // followed once: whatever a cache would keep
    DeleteFromGroup(target);
    // Only the returned pointer is compared; the freed target is not dereferenced.
    EXPECT_EQ(follow(), nullptr);
  }
}

TEST_F(VynEntityLinksTest, AFileWhoseSongWasDeletedNamesNoSong) {
  ASSERT_EQ(Song()->Title, "A");
  // The manager finds the song through the file named "/music/a.mp3".
  ASSERT_EQ(Manager.FindSongByFileName("/music/a.mp3")->Title, "A");
  DeleteFromGroup(Manager.FindSongByFileName("/music/a.mp3"));
  const TVynSongItem *song = Manager.FindSongByFileName("/music/a.mp3");
  // After the song is deleted, the lookup must find no song, and the file must not still name it.
  EXPECT_EQ(song ? song->Title : "no song", "no song");
}
