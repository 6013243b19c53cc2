#pragma once

// The object through which the shell repeats the media-formats connection; one instance
// lives for the whole run.

#include <memory>

class TVynModuleCallGlobal {
public:
  // Connects the media-formats module unless a connect was already attempted.
  void ConnectMediaFormats();
};

extern std::unique_ptr<TVynModuleCallGlobal> VynModuleCallGlobal;
