/*
 * Keeps the shell's services in one file-scope pointer: SetVynGlobalResource stores it and
 * VynGlobalResource reads it back, nullptr until set.
 */
#include "playback/VynPlaybackServices.h"

namespace {
IVynGlobalResource *GlobalResource = nullptr;
}

IVynGlobalResource *VynGlobalResource() {
  return GlobalResource;
}

void SetVynGlobalResource(IVynGlobalResource *resource) {
  GlobalResource = resource;
}
