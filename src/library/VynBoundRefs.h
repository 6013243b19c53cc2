#pragma once

// References held as fields by lists that point at a song or an album without owning it
// (the library search's results, the selected songs). A bound reference answers the very
// entity it was bound to, and nullptr once that entity is destroyed: the entity tidies its
// back references when it goes, so such a list never holds a dangling pointer. It never
// looks its identifier up again, so an entity that is not (yet) in its group can be bound
// too. Not stored.

#include "library/VynAlbumItems.h"
#include "library/VynRefItems.h"
#include "library/VynSongItem.h"

class TVynBoundSongRef : public TVynRefSongItem {
public:
  using TVynRefSongItem::TVynRefSongItem;

  void Bind(TVynSongItem *song) {
    StoreId(song ? song->SongId : 0);
    SetCached(song);
  }
  TVynSongItem *Song() const { return entity_; }
};

class TVynBoundAlbumRef : public TVynRefAlbumItem {
public:
  using TVynRefAlbumItem::TVynRefAlbumItem;

  void Bind(TVynAlbumItem *album) {
    StoreId(album ? album->AlbumId : 0);
    SetCached(album);
  }
  TVynAlbumItem *Album() const { return entity_; }
};
