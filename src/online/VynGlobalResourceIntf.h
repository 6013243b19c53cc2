#pragma once

// What the online subsystem asks of the shell's global resource form, which lies above
// it: the shell implements the interface and hands its form in at start-up; tests hand in
// one that holds a settings set of their own.

class TVynMediaSettings;

class IVynGlobalResource {
public:
  virtual ~IVynGlobalResource() = default;
  // The player-side settings set, loaded from the settings file at start.
  virtual TVynMediaSettings *MediaSettings() const = 0;
};

// The form in use; nullptr until the shell sets it (and after it clears it).
IVynGlobalResource *VynGlobalResource();
void SetVynGlobalResource(IVynGlobalResource *Resource);
