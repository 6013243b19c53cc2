#pragma once

// The P2P client module. No implementation exists on this system: the factory has no
// entry for its ProgID and every caller runs its path without a client.
//
// Every operation answers a result: 0 or more is success, below 0 failure. A caller that
// gets a failure ends its sequence there (the calls after it are skipped). The module
// answers later through the "P2PCom_" messages it sends to the dispatch window given by
// SetDispatchWindow (the message target's id), and reads and writes the program's records
// through the dispatch window's calls (VynP2PRecords.h).

#include "Components/Platform/ModuleFactory.h"
#include "Modules/CommonLib/VynP2PRecords.h"

#include <QString>
#include <memory>

inline constexpr const char *VynP2PClientProgId = "P2PClientModule.VynP2PClient";
inline constexpr const char *IID_IVynP2PClient = "{EED72174-D554-4643-888A-3A838FD55F5E}";

// The P2P record a library song keeps (library/VynSongRecords.h).
struct TVynSongExtendedInfo;

class IVynP2PClient : public Platform::IModule {
public:
  // The message target the module posts its messages to (start-up, first).
  virtual qint32 SetDispatchWindow(quint64 target) = 0;
  // The folder P2P downloads go to (start-up, second).
  virtual qint32 SetDownloadFolder(const QString &folder) = 0;
  // The module begins to share and to serve (start-up, third).
  virtual qint32 Start() = 0;
  // At shutdown, after every window has shut down.
  virtual qint32 Stop() = 0;
  // Searches the network for Keyword; the results arrive as messages.
  virtual qint32 Search(const QString &keyword) = 0;
  // The library hands over the record of a song that leaves an extra media group; the
  // client stops sharing its file.
  virtual qint32 RemoveShare(const TVynSongExtendedInfo &shareRecord) = 0;
  // No further search messages.
  virtual qint32 StopSearch() = 0;
  // Downloads the chosen result (a copy of its search record); the module announces the
  // new job by message.
  virtual qint32 Download(const TP2pSearchResultRecord &searchRecord) = 0;
  // The task view: the client's task record that a job's task reference names; none when
  // the client has no such task. The download centre reads and requests through it.
  virtual std::shared_ptr<TVynP2PTask> FindTask(const TVynP2PTaskReference &reference) = 0;
};
