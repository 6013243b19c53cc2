#include "Components/EasySystem/Core/Storage/UltraStream.h"

#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Text/UltraDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <exception>

namespace {

constexpr qsizetype kBufferSize = 64 * 1024;
// Header sizes of the BMP file form written for Bitmap32.
constexpr qint64 kBmpFileHeader = 14;
constexpr qint64 kBmpInfoHeader = 40;
// Larger stored pictures are damage, never an allocation of that size.
constexpr qint64 kMaxBitmapBytes = 256LL * 1024 * 1024;

std::atomic<qint64> gWriteLimitForTesting{-1};

template <class T> void PutLE(char *to, T value) {
  qToLittleEndian(value, to);
}
template <class T> T GetLE(const char *from) {
  return qFromLittleEndian<T>(from);
}

// 32-bit BMP pixels (BGRA, rows bottom-up or top-down) into an ARGB32 picture; a null
// image when the block does not describe such a picture.
QImage DecodeBmp32(const QByteArray &bmp) {
  const char *p = bmp.constData();
  if (bmp.size() < kBmpFileHeader + kBmpInfoHeader)
    return QImage();
  quint32 offBits = GetLE<quint32>(p + 10);
  quint32 infoSize = GetLE<quint32>(p + 14);
  qint32 width = GetLE<qint32>(p + 18);
  qint32 height = GetLE<qint32>(p + 22);
  quint16 bitCount = GetLE<quint16>(p + 28);
  quint32 compression = GetLE<quint32>(p + 30);
  bool plain32 = bitCount == 32 && (compression == 0 || compression == 3) && infoSize >= 40;
  if (!plain32) {
    QImage other = QImage::fromData(bmp, "BMP");
    return other.isNull() ? QImage() : other.convertToFormat(QImage::Format_ARGB32);
  }
  bool topDown = height < 0;
  qint64 rows = topDown ? -qint64(height) : height;
  if (width <= 0 || rows <= 0)
    return QImage();
  qint64 rowBytes = qint64(width) * 4;
  // Each factor on its own first, so their product cannot overflow.
  if (rowBytes > bmp.size() || rows > bmp.size())
    return QImage();
  if (offBits < kBmpFileHeader + kBmpInfoHeader || offBits + rowBytes * rows > bmp.size())
    return QImage();
  QImage image(width, int(rows), QImage::Format_ARGB32);
  if (image.isNull())
    return QImage();
  for (qint64 y = 0; y < rows; ++y) {
    qint64 line = topDown ? y : rows - 1 - y;
    const uchar *from = reinterpret_cast<const uchar *>(p + offBits + line * rowBytes);
    auto *to = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
    for (qint32 x = 0; x < width; ++x, from += 4)
      to[x] = qRgba(from[2], from[1], from[0], from[3]);
  }
  return image;
}

} // namespace

TUltraStream::TUltraStream() = default;

TUltraStream::~TUltraStream() {
  Close(std::uncaught_exceptions() == FExceptionsAtOpen);
}

void TUltraStream::SetWriteLimitForTesting(qint64 bytes) {
  gWriteLimitForTesting = bytes;
}

bool TUltraStream::OpenForWrite(const QString &fileName) {
  Close(true);
  if (fileName.isEmpty())
    return false;
  QFileInfo info(fileName);
  if (!info.exists() && !QDir().mkpath(info.absolutePath()))
    return false;
  auto file = std::make_unique<QSaveFile>(fileName);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return false;
  FDevice = std::move(file);
  FMode = TMode::Write;
  FFileName = fileName;
  FBuffer.clear();
  FBuffer.reserve(kBufferSize);
  FReading = false;
  FWritten = 0;
  FWriteLimit = gWriteLimitForTesting;
  FWriteFailed = false;
  FDamaged = false;
  FExceptionsAtOpen = std::uncaught_exceptions();
  return true;
}

bool TUltraStream::OpenForRead(const QString &fileName, bool readWrite) {
  Close(true);
  if (fileName.isEmpty())
    return false;
  auto file = std::make_unique<QFile>(fileName);
  // A missing file is created empty (no folders are made on this path).
  QIODevice::OpenMode mode =
      QIODevice::Unbuffered | (readWrite ? QIODevice::ReadWrite : QIODevice::ReadOnly);
  if (!file->exists() && !readWrite) {
    QFile create(fileName);
    if (!create.open(QIODevice::WriteOnly))
      throw EUltraException(QStringLiteral("Cannot create file \"%1\"").arg(fileName));
  }
  if (!file->open(mode))
    throw EUltraException(QStringLiteral("Cannot open file \"%1\"").arg(fileName));
  FDevice = std::move(file);
  FMode = readWrite ? TMode::ReadWrite : TMode::Read;
  FFileName = fileName;
  FBuffer.clear();
  FReadPos = 0;
  FReading = true;
  FWritten = 0;
  FWriteLimit = gWriteLimitForTesting;
  FWriteFailed = false;
  FDamaged = false;
  FExceptionsAtOpen = std::uncaught_exceptions();
  return true;
}

bool TUltraStream::Commit() {
  bool ok = !FWriteFailed;
  if (FDevice) {
    if (!FReading)
      FlushWriteBuffer();
    ok = !FWriteFailed;
    if (FMode == TMode::Write) {
      auto *save = static_cast<QSaveFile *>(FDevice.get());
      if (FWriteFailed)
        save->cancelWriting();
      ok = save->commit() && ok;
    } else {
      FDevice->close();
    }
  }
  FDevice.reset();
  FMode = TMode::None;
  FBuffer.clear();
  FReadPos = 0;
  return ok;
}

void TUltraStream::Cancel() {
  if (FMode == TMode::Write && FDevice)
    static_cast<QSaveFile *>(FDevice.get())->cancelWriting();
  else if (FDevice && !FReading)
    FlushWriteBuffer(); // in-place writes already reached the file; keep them consistent
  FDevice.reset();
  FMode = TMode::None;
  FBuffer.clear();
  FReadPos = 0;
}

void TUltraStream::Close(bool commit) {
  if (!FDevice)
    return;
  if (commit)
    Commit();
  else
    Cancel();
}

void TUltraStream::FlushWriteBuffer() {
  if (FBuffer.isEmpty() || !FDevice) {
    FBuffer.clear();
    return;
  }
  qint64 size = FBuffer.size();
  qint64 allowed = size;
  if (FWriteLimit >= 0 && FWritten + size > FWriteLimit)
    allowed = qMax<qint64>(0, FWriteLimit - FWritten);
  if (!FWriteFailed) {
    qint64 done = allowed > 0 ? FDevice->write(FBuffer.constData(), allowed) : 0;
    if (done > 0)
      FWritten += done;
    if (done != size)
      FWriteFailed = true;
  }
  FBuffer.clear();
}

void TUltraStream::DropReadBuffer() {
  // Put the file position back to where the reader stands, so an in-place write lands
  // right after the last byte read.
  qint64 unread = FBuffer.size() - FReadPos;
  if (unread > 0)
    FDevice->seek(FDevice->pos() - unread);
  FBuffer.clear();
  FReadPos = 0;
  FReading = false;
}

bool TUltraStream::FillReadBuffer() {
  FBuffer.resize(kBufferSize);
  qint64 got = FDevice->read(FBuffer.data(), kBufferSize);
  FBuffer.resize(got > 0 ? got : 0);
  FReadPos = 0;
  return got > 0;
}

void TUltraStream::Write(const char *data, qint64 size) {
  if (!FDevice || FMode == TMode::Read || size <= 0)
    return;
  if (FReading)
    DropReadBuffer();
  if (FBuffer.size() + size > kBufferSize)
    FlushWriteBuffer();
  if (size >= kBufferSize) {
    // Large blocks (pictures) go straight through.
    FBuffer = QByteArray::fromRawData(data, size);
    FlushWriteBuffer();
    FBuffer = QByteArray();
    FBuffer.reserve(kBufferSize);
    return;
  }
  FBuffer.append(data, size);
}

qint64 TUltraStream::Read(char *data, qint64 size) {
  if (size <= 0)
    return 0;
  if (!FDevice || FMode == TMode::Write || FDamaged) {
    std::memset(data, 0, size_t(size));
    return 0;
  }
  if (!FReading) {
    FlushWriteBuffer();
    FBuffer.clear();
    FReadPos = 0;
    FReading = true;
  }
  qint64 done = 0;
  while (done < size) {
    if (FReadPos >= FBuffer.size() && !FillReadBuffer())
      break;
    qint64 take = qMin<qint64>(size - done, FBuffer.size() - FReadPos);
    std::memcpy(data + done, FBuffer.constData() + FReadPos, size_t(take));
    FReadPos += take;
    done += take;
  }
  if (done < size)
    std::memset(data + done, 0, size_t(size - done));
  return done;
}

void TUltraStream::WriteInteger(qint32 value) {
  char bytes[4];
  PutLE(bytes, value);
  Write(bytes, 4);
}

qint32 TUltraStream::ReadInteger() {
  char bytes[4];
  Read(bytes, 4);
  return GetLE<qint32>(bytes);
}

void TUltraStream::WriteInt64(qint64 value) {
  char bytes[8];
  PutLE(bytes, value);
  Write(bytes, 8);
}

qint64 TUltraStream::ReadInt64() {
  char bytes[8];
  Read(bytes, 8);
  return GetLE<qint64>(bytes);
}

void TUltraStream::WriteDouble(double value) {
  quint64 bits;
  std::memcpy(&bits, &value, 8);
  WriteInt64(qint64(bits));
}

double TUltraStream::ReadDouble() {
  quint64 bits = quint64(ReadInt64());
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

void TUltraStream::WriteBoolean(bool value) {
  WriteInteger(value ? 1 : 0);
}

bool TUltraStream::ReadBoolean() {
  return (ReadInteger() & 0xFF) != 0;
}

void TUltraStream::WriteRect(const QRect &rect) {
  WriteInteger(rect.x());
  WriteInteger(rect.y());
  WriteInteger(rect.x() + rect.width());
  WriteInteger(rect.y() + rect.height());
}

void TUltraStream::ReadRect(QRect &rect) {
  qint32 left = ReadInteger();
  qint32 top = ReadInteger();
  qint32 right = ReadInteger();
  qint32 bottom = ReadInteger();
  rect = QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

QRect TUltraStream::ReadRect() {
  QRect rect;
  ReadRect(rect);
  return rect;
}

void TUltraStream::WriteString(const QString &text) {
  QByteArray bytes = text.toUtf8();
  if (bytes.size() > MaxStringBytes) {
    // Cut before the character that would cross the limit (never inside one).
    qsizetype cut = MaxStringBytes;
    while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80)
      --cut;
    bytes.truncate(cut);
  }
  WriteInteger(qint32(bytes.size()));
  Write(bytes.constData(), bytes.size());
}

QString TUltraStream::ReadString() {
  qint32 size = ReadInteger();
  if (size < 0 || size > MaxStringBytes) {
    MarkDamaged();
    return QString();
  }
  if (size == 0)
    return QString();
  QByteArray bytes(size, '\0');
  Read(bytes.data(), size);
  qsizetype nul = bytes.indexOf('\0');
  if (nul >= 0)
    bytes.truncate(nul);
  return QString::fromUtf8(bytes);
}

void TUltraStream::WriteDate(const QDate &date) {
  WriteString(UltraFormatDate(date));
}

QDate TUltraStream::ReadDate() {
  return UltraParseDate(ReadString());
}

void TUltraStream::WriteDateTime(const QDateTime &value) {
  WriteString(UltraFormatDateTime(value));
}

QDateTime TUltraStream::ReadDateTime() {
  return UltraParseDateTime(ReadString());
}

void TUltraStream::WriteBitmap32(const QImage *bitmap) {
  if (bitmap == nullptr)
    throw EUltraException("null bitmap32 handle!");
  if (!FDevice)
    return;
  QImage image = bitmap->convertToFormat(QImage::Format_ARGB32);
  const qint64 width = image.width(), height = image.height();
  const qint64 pixelBytes = width * height * 4;
  const qint64 offBits = kBmpFileHeader + kBmpInfoHeader;
  char header[kBmpFileHeader + kBmpInfoHeader] = {};
  header[0] = 'B';
  header[1] = 'M';
  PutLE<quint32>(header + 2, quint32(offBits + pixelBytes));
  PutLE<quint32>(header + 10, quint32(offBits));
  PutLE<quint32>(header + 14, quint32(kBmpInfoHeader));
  PutLE<qint32>(header + 18, qint32(width));
  PutLE<qint32>(header + 22, qint32(height)); // positive: rows bottom-up
  PutLE<quint16>(header + 26, 1);             // planes
  PutLE<quint16>(header + 28, 32);            // bits per pixel
  PutLE<quint32>(header + 30, 0);             // BI_RGB
  PutLE<quint32>(header + 34, quint32(pixelBytes));
  Write(header, sizeof header);
  QByteArray row(width * 4, '\0');
  for (qint64 y = height - 1; y >= 0; --y) {
    const auto *from = reinterpret_cast<const QRgb *>(image.constScanLine(int(y)));
    uchar *to = reinterpret_cast<uchar *>(row.data());
    for (qint64 x = 0; x < width; ++x, to += 4) {
      to[0] = uchar(qBlue(from[x]));
      to[1] = uchar(qGreen(from[x]));
      to[2] = uchar(qRed(from[x]));
      to[3] = uchar(qAlpha(from[x]));
    }
    Write(row.constData(), row.size());
  }
}

void TUltraStream::ReadBitmap32(QImage *bitmap) {
  if (bitmap == nullptr)
    throw EUltraException("null bitmap32 handle!");
  char fileHeader[kBmpFileHeader];
  if (Read(fileHeader, kBmpFileHeader) == 0) {
    *bitmap = QImage(); // end of the file: nothing stored here
    return;
  }
  quint32 size = GetLE<quint32>(fileHeader + 2);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M' || size < kBmpFileHeader + kBmpInfoHeader ||
      size > kMaxBitmapBytes) {
    MarkDamaged();
    *bitmap = QImage();
    return;
  }
  QByteArray bmp(size, '\0');
  std::memcpy(bmp.data(), fileHeader, kBmpFileHeader);
  Read(bmp.data() + kBmpFileHeader, size - kBmpFileHeader);
  *bitmap = DecodeBmp32(bmp);
}
