#pragma once

// References held as fields by lists that point at a song or an album without owning it
// (the library search's results, the selected songs). A bound reference answers the very
// entity it was bound to, and nullptr once that entity is destroyed: the entity tidies its
// back references when it goes, so such a list never holds a dangling pointer. It never
// looks its identifier up again, so an entity that is not (yet) in its group can be bound
// too. Not stored.

#include "library/model/VynAlbumItems.h"
#include "library/model/VynRefItems.h"
#include "library/model/VynSongItem.h"

template <class TRef, class TEntity, qint32 TEntity::*Id> class TVynBoundRef : public TRef {
public:
  using TRef::TRef;

  void Bind(TEntity *entity) {
    this->StoreId(entity ? entity->*Id : 0);
    this->SetCached(entity);
  }
  TEntity *Get() const { return this->entity_; }
};

using TVynBoundSongRef = TVynBoundRef<TVynRefSongItem, TVynSongItem, &TVynSongItem::SongId>;
using TVynBoundAlbumRef = TVynBoundRef<TVynRefAlbumItem, TVynAlbumItem, &TVynAlbumItem::AlbumId>;
