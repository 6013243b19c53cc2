#pragma once

// Tags of one media file by its path, with no state kept between calls: each call opens
// the file once, sniffs its content and hands the same open stream to TagLib, and closes
// it on return. Any thread may call these, several at once. TagLib's process-wide ID3v2
// frame factory is used as it comes and never changed.

#include "Modules/CommonLib/VynFormatsIntf.h"

// Reads a file into a value (see TVynFileTags).
TVynFileTags VynReadFileTags(const QString &fileName);
// Writes the changes; throws when the file cannot be read or written.
void VynWriteFileTags(const QString &fileName, const TVynTagChanges &changes);
// The format index of a file's content, -1 when it is not recognised or cannot be read.
int VynRealFormat(const QString &fileName);
