#pragma once

// What the online and playback subsystems ask of the shell's global resource form, which
// lies above them: the shell implements the interface and hands its form in at start-up,
// before the play queue is made; tests hand in one of their own. Each service answers
// "nothing" until the shell overrides it.

#include <QString>

class TVynMediaSettings;

class IVynGlobalResource {
public:
  virtual ~IVynGlobalResource() = default;
  // The player-side settings set, loaded from the settings file at start.
  virtual TVynMediaSettings *MediaSettings() const { return nullptr; }
  // The play cache's folder: UserDataPath + "Caches/", "/"-terminated; not created here.
  virtual QString GetCachesFolder() const { return {}; }
};

// The form in use; nullptr until the shell sets it (and after it clears it).
IVynGlobalResource *VynGlobalResource();
void SetVynGlobalResource(IVynGlobalResource *Resource);
