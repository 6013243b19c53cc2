#pragma once

// The services of the application shell that the playback subsystem calls. The shell lies
// above playback: it implements this interface and installs it at start-up, before the play
// queue is made.

#include <QString>

class IVynGlobalResource {
public:
  virtual ~IVynGlobalResource() = default;
  // The play cache's folder: UserDataPath + "Caches/", "/"-terminated; not created here.
  virtual QString GetCachesFolder() = 0;
};

// The services the shell installed; nullptr before.
IVynGlobalResource *VynGlobalResource();
void SetVynGlobalResource(IVynGlobalResource *resource);
