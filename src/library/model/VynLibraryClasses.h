#pragma once

// Registers every persistent class of the library with the class registry, so that the
// library files can be read. Called once at start-up (and by the tests) before any load.
void RegisterLibraryClasses();
