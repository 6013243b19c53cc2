#pragma once

// The cells of the download centre's two lists (the jobs that are downloading and the
// finished downloads): the texts the rows show, computed on demand from a job.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"

#include <QString>

class TUltraMultiDownloadItem;
class TUltraTextStore;

// Downloaded / size as a percentage with two decimals ("0.00%" for a size of 0 or less).
QString DownloadProgressText(qint64 downloaded, qint64 size);
// Megabytes with two decimals ("0.00M").
QString DownloadSizeText(qint64 size);
// Hours, minutes and seconds of at least two digits each ("01:02:05"); empty for a
// rounded time of 0 seconds or less.
QString DownloadRemainText(double seconds);
// The key of a job state's text in the centre's store; empty for the states without one.
QString DownloadStateKey(TUltraMultiDownloadState state);

// The columns of the downloading list.
enum TDownloadingColumn {
  dcTitle, dcProgress, dcFileSize, dcSpeed, dcThreads, dcStatus, dcRemain, dcMediaType,
  dcKeyword, dcFileName, dcFolder, dcDownloadingColumnCount
};
// The columns of the finished list.
enum TDownloadedColumn {
  fcTitle, fcArtist, fcAlbum, fcMediaType, fcKeyword, fcFolder, fcFileName, fcTime,
  fcDownloadedColumnCount
};

// Why a failed job failed (TUltraDownloadFailure), in Texts' language; empty when it is
// not known.
QString DownloadFailureText(const TUltraMultiDownloadItem &job, const TUltraTextStore &texts);
// A web job's cell in the downloading list; State texts come from Texts (none: no text). A
// failed job's state names why it failed ("Failed: no room on the disk").
QString DownloadingCellText(const TUltraMultiDownloadItem &job, int column,
                            const TUltraTextStore *texts);
// A finished entry's cell (its job copy and record).
QString DownloadedCellText(const TUltraMultiDownloadItem &job, int column);
