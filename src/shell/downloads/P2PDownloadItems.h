#pragma once

// The transfers of the P2P client in the download centre's downloading list: the state
// words and cells computed from a copy of the client's task record (VynP2PRecords.h).

#include "Modules/CommonLib/VynP2PRecords.h"

#include <QString>

// The state word of a kind-0 task by its state code; empty above 13.
QString P2PTask0Status(const TVynP2PTaskFields &task);
// The state word of a kind-3 transfer by its type code; empty above 15.
QString P2PTask3Status(const TVynP2PTaskFields &task);
// The state word of a kind-5 task by its state; empty for other values.
QString P2PTask5Status(const TVynP2PTaskFields &task);
// A positive speed / 1,024 with "," grouping thousands and two decimals, whatever the
// locale, followed by "KB/sec"; "0.00KB/sec" for zero or less.
QString FormatP2PSpeed(qint64 bytesPerSecond);
// The downloading list's cell of a P2P task of Kind; empty for the columns a kind leaves
// empty and for unknown kinds.
QString P2PCellText(quint8 kind, const TVynP2PTaskFields &task, int column);
