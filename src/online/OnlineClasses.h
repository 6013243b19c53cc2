#pragma once

// The online subsystem's start-up step: registers its persistent classes with the class
// registry. Call it once at start, before any file that holds search results is loaded.

void RegisterOnlineClasses();
