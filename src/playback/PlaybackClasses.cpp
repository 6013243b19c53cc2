#include "playback/PlaybackClasses.h"

#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "playback/VynSimplePlaylist.h"

void RegisterPlaybackClasses() {
  RegisterUltraClasses<TVynSimplePlaylistManager, TVynSimplePlaylistItem>();
}
