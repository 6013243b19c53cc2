#pragma once

// The playback subsystem's start-up step: registers its persistent classes with the class
// registry. Call it once at start, before the play queue file is loaded.

void RegisterPlaybackClasses();
