#pragma once

// Starting a mirror's data request where its job writes its next byte, shared by the
// download job's phases (UltraMultiDownloadItem.cpp) and its mirror rules
// (UltraMultiDownloadMirrors.cpp, which defines them).

class TUltraMultiDownloadUrlItem;

// The connection asks from RangeStart + the bytes the mirror handed in and starts.
void UltraStartDataAtWritePoint(TUltraMultiDownloadUrlItem *Mirror);
// The same at once when the connection is idle, else once it has closed.
void UltraRestartMirror(TUltraMultiDownloadUrlItem *Mirror);
