#pragma once

// The P2P client module. No implementation exists on this system: the factory has no
// entry for its ProgID and every caller runs its path without a client. The operations
// its callers need are added with those callers.

#include "Components/Platform/ModuleFactory.h"

inline constexpr const char *VynP2PClientProgId = "P2PClientModule.VynP2PClient";
inline constexpr const char *IID_IVynP2PClient = "{EED72174-D554-4643-888A-3A838FD55F5E}";

// The P2P record a library song keeps (library/VynSongRecords.h).
struct TVynSongExtendedInfo;

class IVynP2PClient : public Platform::IModule {
public:
  // The library hands over the record of a song that leaves an extra media group; the
  // client stops sharing its file. Below 0 when it refuses.
  virtual qint32 RemoveShare(const TVynSongExtendedInfo &shareRecord) = 0;
};
