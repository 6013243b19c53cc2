#include "library/VynLibraryClasses.h"

#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "library/VynAlbumItems.h"
#include "library/VynFileItems.h"
#include "library/VynRefItems.h"
#include "library/VynSongItem.h"

void RegisterLibraryClasses() {
  RegisterUltraClasses<TVynFileItem, TVynDirectoryItem, TVynSongItem, TVynSongOnlineData,
                       TVynAlbumItem, TVynArtistItem, TVynRefSongItem, TVynRefFileItem,
                       TVynRefAlbumItem>();
}
