#pragma once

// Text of playlist and CUE files, which come as UTF-8 (with or without a byte-order
// mark), UTF-16 with a mark, or the GBK code page of older Chinese systems.

#include <QByteArray>
#include <QString>

QString VynDecodeText(const QByteArray &bytes);
// True when the bytes are valid UTF-8.
bool VynIsUtf8(const QByteArray &bytes);
