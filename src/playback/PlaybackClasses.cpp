/*
 * Registers the simple playlist manager and its item class with the class registry.
 */
#include "playback/PlaybackClasses.h"

#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "playback/VynSimplePlaylistManager.h"

void RegisterPlaybackClasses() {
  RegisterUltraClasses<TVynSimplePlaylistManager, TVynSimplePlaylistItem>();
}
