#include "Components/EasySystem/Core/Storage/UltraStream.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Text/UltraDate.h"
#include "Components/Platform/AtomicFile.h"
#include "Components/Platform/FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr qsizetype kBufferSize = 64 * 1024;
// Header sizes of the BMP file form written for Bitmap32.
constexpr qint64 kBmpFileHeader = 14;
constexpr qint64 kBmpInfoHeader = 40;
// Larger stored pictures are damage, never an allocation of that size.
constexpr qint64 kMaxBitmapBytes = 256LL * 1024 * 1024;

std::atomic<qint64> gWriteLimitForTesting{-1};

// The damaged files that could not be moved aside, by their absolute paths.
std::mutex heldDamagedMutex;
QSet<QString> heldDamaged; // guarded by heldDamagedMutex

QString HeldKey(const QString &fileName) {
  return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

// False while FileName is a damaged file held where it is: the move is tried again first.
bool ReleaseHeldFile(const QString &fileName) {
  const QString key = HeldKey(fileName);
  {
    std::lock_guard lock(heldDamagedMutex);
    if (!heldDamaged.contains(key))
      return true;
  }
  struct stat st;
  if (::lstat(QFile::encodeName(fileName).constData(), &st) != 0 && errno == ENOENT) {
    std::lock_guard lock(heldDamagedMutex);
    heldDamaged.remove(key);
    return true;
  }
  return !UltraMoveDamagedFileAside(fileName).isEmpty();
}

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

// UTF-16 to UTF-8 as QString::toUtf8 does it (an unpaired surrogate becomes '?'); answers
// the end of what was written, at most three bytes a code unit.
char *EncodeUtf8(const QString &text, char *to) {
  const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
  const char16_t *end = p + text.size();
  while (p < end) {
    // Runs of ASCII four characters at a time.
    quint64 four;
    while (end - p >= 4 && (std::memcpy(&four, p, 8), (four & 0xFF80FF80FF80FF80ull) == 0)) {
      to[0] = char(p[0]);
      to[1] = char(p[1]);
      to[2] = char(p[2]);
      to[3] = char(p[3]);
      to += 4;
      p += 4;
    }
    if (p == end)
      break;
    const char32_t c = *p++;
    if (c < 0x80) {
      *to++ = char(c);
    } else if (c < 0x800) {
      *to++ = char(0xC0 | (c >> 6));
      *to++ = char(0x80 | (c & 0x3F));
    } else if (c < 0xD800 || c > 0xDFFF) {
      *to++ = char(0xE0 | (c >> 12));
      *to++ = char(0x80 | ((c >> 6) & 0x3F));
      *to++ = char(0x80 | (c & 0x3F));
    } else if (c < 0xDC00 && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
      const char32_t u = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
      *to++ = char(0xF0 | (u >> 18));
      *to++ = char(0x80 | ((u >> 12) & 0x3F));
      *to++ = char(0x80 | ((u >> 6) & 0x3F));
      *to++ = char(0x80 | (u & 0x3F));
    } else {
      *to++ = '?';
    }
  }
  return to;
}

} // namespace

QByteArray TUltraMemoryBlocks::Joined() const {
  if (FBlocks.size() == 1)
    return FBlocks.front();
  QByteArray joined;
  joined.reserve(FSize);
  for (const QByteArray &block : FBlocks)
    joined.append(block);
  return joined;
}

bool TUltraMemoryBlocks::Equals(const char *bytes, qint64 size) const {
  if (size != FSize)
    return false;
  for (const QByteArray &block : FBlocks) {
    if (!block.isEmpty() && std::memcmp(bytes, block.constData(), size_t(block.size())) != 0)
      return false;
    bytes += block.size();
  }
  return true;
}

TUltraStream::TUltraStream() : FBuffer(new char[kBufferSize]) {}

TUltraStream::~TUltraStream() {
  Close("destroyed");
}

void TUltraStream::SetWriteLimitForTesting(qint64 bytes) {
  gWriteLimitForTesting = bytes;
}

void TUltraStream::ResetState(TMode mode, const QString &fileName) {
  FMode = mode;
  FFileName = fileName;
  FBufLen = 0;
  FReadPos = 0;
  FReading = mode != TMode::Write;
  FFilePos = 0;
  FWritten = 0;
  FWriteLimit = gWriteLimitForTesting;
  FToMemory = false;
  FMemory = TUltraMemoryBlocks();
  FWriteFailed = false;
  FDamaged = false;
  FPastEnd = false;
  BlockDepth = 0;
}

QString UltraDamagedFileAsideName(const QString &fileName) {
  QString target = fileName + QStringLiteral(".damaged");
  for (int n = 2; QFileInfo::exists(target); ++n)
    target = fileName + QStringLiteral(".damaged.") + QString::number(n);
  return target;
}

QString UltraMoveDamagedFileAside(const QString &fileName) {
  const QString target = UltraDamagedFileAsideName(fileName);
  const QByteArray from = QFile::encodeName(fileName), to = QFile::encodeName(target);
  // Never over a file that took the name meanwhile (a file system that cannot refuse it
  // takes the plain rename, as the name was free a moment ago).
  bool moved =
      ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
  if (!moved && errno == EINVAL)
    moved = ::rename(from.constData(), to.constData()) == 0;
  const int error = errno;
  {
    std::lock_guard lock(heldDamagedMutex);
    if (moved)
      heldDamaged.remove(HeldKey(fileName));
    else
      heldDamaged.insert(HeldKey(fileName));
  }
  if (!moved) {
    errno = error;
    return {};
  }
  Platform::MakeUserOnly(target); // the user's data, whatever mode the file had
  return target;
}

bool UltraDamagedFileHeld(const QString &fileName) {
  std::lock_guard lock(heldDamagedMutex);
  return heldDamaged.contains(HeldKey(fileName));
}

bool TUltraStream::OpenForWrite(const QString &fileName) {
  Close("replaced by another file");
  if (fileName.isEmpty() || !ReleaseHeldFile(fileName))
    return false;
  QFileInfo info(fileName);
  if (!info.exists() && !QDir().mkpath(info.absolutePath()))
    return false;
  // The program's stored files are the user's alone.
  Platform::MakeUserOnly(fileName);
  auto file = std::make_unique<Platform::AtomicFile>(fileName, Platform::UserOnlyFileMode);
  if (!file->open())
    return false;
  FNewFile = std::move(file);
  ResetState(TMode::Write, fileName);
  FFileSize = 0;
  return true;
}

void TUltraStream::OpenForMemory() {
  Close("replaced by memory");
  ResetState(TMode::Write, QString());
  FToMemory = true;
  FWriteLimit = -1;
  FFileSize = 0;
}

TUltraMemoryBlocks TUltraStream::TakeMemoryBlocks() {
  if (FMode != TMode::Write || !FToMemory)
    return TUltraMemoryBlocks();
  FlushWriteBuffer();
  TUltraMemoryBlocks bytes = std::move(FMemory);
  FMemory = TUltraMemoryBlocks();
  FToMemory = false;
  FMode = TMode::None;
  return bytes;
}

void TUltraStream::AppendMemoryBlock(const QByteArray &bytes) {
  if (FMode != TMode::Write || !FToMemory || FWriteFailed)
    return;
  FlushWriteBuffer();
  FMemory.Append(bytes);
  FWritten += bytes.size();
  FFilePos += bytes.size();
  FFileSize = qMax(FFileSize, FFilePos);
}

bool TUltraStream::WriteWholeFile(const QString &fileName, const QByteArray &bytes) {
  TUltraStream stream;
  if (!stream.OpenForWrite(fileName))
    return false;
  stream.Write(bytes.constData(), bytes.size());
  return stream.Commit();
}

bool TUltraStream::WriteWholeFile(const QString &fileName, const TUltraMemoryBlocks &bytes) {
  TUltraStream stream;
  if (!stream.OpenForWrite(fileName))
    return false;
  for (const QByteArray &block : bytes.Blocks())
    stream.Write(block.constData(), block.size());
  return stream.Commit();
}

bool TUltraStream::OpenForRead(const QString &fileName, bool readWrite) {
  Close("replaced by another file");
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
  FFile = std::move(file);
  ResetState(readWrite ? TMode::ReadWrite : TMode::Read, fileName);
  FFileSize = FFile->size();
  return true;
}

bool TUltraStream::Commit() {
  bool ok = !FWriteFailed;
  if (FMode == TMode::Write && FToMemory) {
    FlushWriteBuffer(); // the bytes stay for TakeMemory
    return true;
  }
  if (FMode == TMode::Write) {
    FlushWriteBuffer();
    if (FWriteFailed) {
      FNewFile->discard();
      ok = false;
    } else {
      ok = FNewFile->commit();
    }
  } else if (FMode == TMode::ReadWrite) {
    if (!FReading)
      FlushWriteBuffer();
    ok = !FWriteFailed;
  }
  FNewFile.reset();
  FFile.reset();
  FMode = TMode::None;
  FBufLen = 0;
  FReadPos = 0;
  return ok;
}

void TUltraStream::Cancel() {
  if (FMode == TMode::ReadWrite && !FReading)
    FlushWriteBuffer(); // in-place writes already reached the file; keep them consistent
  if (FNewFile)
    FNewFile->discard();
  FNewFile.reset();
  FFile.reset();
  FMemory = TUltraMemoryBlocks();
  FToMemory = false;
  FMode = TMode::None;
  FBufLen = 0;
  FReadPos = 0;
}

void TUltraStream::Close(const char *why) {
  if (FMode == TMode::Write && !FToMemory)
    DebugTrace(QStringLiteral("TUltraStream: \"%1\" was not committed (%2); the old file stays")
                   .arg(FFileName, QLatin1String(why)));
  if (FMode != TMode::None)
    Cancel();
}

void TUltraStream::FlushWriteBuffer() {
  const qint64 size = FBufLen;
  FBufLen = 0;
  if (size == 0 || FMode == TMode::None || FWriteFailed)
    return;
  qint64 allowed = size;
  if (FWriteLimit >= 0 && FWritten + size > FWriteLimit)
    allowed = qMax<qint64>(0, FWriteLimit - FWritten);
  qint64 done = 0;
  if (allowed > 0) {
    if (FToMemory) {
      FMemory.Append(QByteArray(FBuffer.get(), allowed));
      done = allowed;
    } else if (FNewFile) {
      done = FNewFile->write(FBuffer.get(), allowed) ? allowed : 0;
    } else {
      done = FFile->write(FBuffer.get(), allowed);
    }
  }
  if (done > 0) {
    FWritten += done;
    FFilePos += done;
    FFileSize = qMax(FFileSize, FFilePos);
  }
  if (done != size)
    FWriteFailed = true;
}

void TUltraStream::DropReadBuffer() {
  // Put the file position back to where the reader stands, so an in-place write lands
  // right after the last byte read.
  const qint64 unread = FBufLen - FReadPos;
  if (unread > 0) {
    FFilePos -= unread;
    FFile->seek(FFilePos);
  }
  FBufLen = 0;
  FReadPos = 0;
  FReading = false;
}

bool TUltraStream::FillReadBuffer() {
  const qint64 got = FFile->read(FBuffer.get(), kBufferSize);
  FBufLen = got > 0 ? got : 0;
  FFilePos += FBufLen;
  FReadPos = 0;
  return got > 0;
}

qint64 TUltraStream::BytesLeft() const {
  if (FMode != TMode::Read && FMode != TMode::ReadWrite)
    return 0;
  const qint64 position = FReading ? FFilePos - (FBufLen - FReadPos) : FFilePos + FBufLen;
  return qMax<qint64>(0, FFileSize - position);
}

char *TUltraStream::Reserve(qsizetype size) {
  if (FMode != TMode::Write && FMode != TMode::ReadWrite)
    return nullptr;
  if (FReading)
    DropReadBuffer();
  if (size > kBufferSize)
    return nullptr;
  if (FBufLen + size > kBufferSize)
    FlushWriteBuffer();
  return FBuffer.get() + FBufLen;
}

void TUltraStream::Write(const char *data, qint64 size) {
  if (FMode == TMode::Write && size > 0 && FBufLen + size <= kBufferSize) {
    // The usual case: a number or text that fits in the buffer.
    std::memcpy(FBuffer.get() + FBufLen, data, size_t(size));
    FBufLen += size;
    return;
  }
  if (size <= 0)
    return;
  if (char *to = Reserve(size)) {
    std::memcpy(to, data, size_t(size));
    FBufLen += size;
    return;
  }
  if (FMode != TMode::Write && FMode != TMode::ReadWrite)
    return;
  // Large blocks (pictures) go straight through, after what is buffered.
  FlushWriteBuffer();
  while (size > 0) {
    const qint64 part = qMin<qint64>(size, kBufferSize);
    std::memcpy(FBuffer.get(), data, size_t(part));
    FBufLen = part;
    FlushWriteBuffer();
    data += part;
    size -= part;
  }
}

qint64 TUltraStream::Read(char *data, qint64 size) {
  if (FReading && !FDamaged && size > 0 && FBufLen - FReadPos >= size) {
    // The usual case: a number or text inside the buffer.
    std::memcpy(data, FBuffer.get() + FReadPos, size_t(size));
    FReadPos += size;
    return size;
  }
  if (size <= 0)
    return 0;
  if ((FMode != TMode::Read && FMode != TMode::ReadWrite) || FDamaged) {
    std::memset(data, 0, size_t(size));
    return 0;
  }
  if (!FReading) {
    FlushWriteBuffer();
    FReading = true;
  }
  qint64 done = 0;
  while (done < size) {
    if (FReadPos >= FBufLen && !FillReadBuffer())
      break;
    const qint64 take = qMin<qint64>(size - done, FBufLen - FReadPos);
    std::memcpy(data + done, FBuffer.get() + FReadPos, size_t(take));
    FReadPos += take;
    done += take;
  }
  if (done < size) {
    std::memset(data + done, 0, size_t(size - done));
    FPastEnd = true;
  }
  return done;
}

qint64 TUltraStream::Skip(qint64 size) {
  char scratch[4096];
  qint64 done = 0;
  while (done < size) {
    const qint64 part = qMin<qint64>(size - done, sizeof scratch);
    const qint64 got = Read(scratch, part);
    done += got;
    if (got < part)
      break;
  }
  return done;
}

void TUltraStream::PutInteger(char *to, qint32 value) {
  PutLE(to, value);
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
  // The exclusive edges in 64 bits: a rectangle read from a damaged file may reach the
  // end of the integer range.
  WriteInteger(rect.left());
  WriteInteger(rect.top());
  WriteInteger(qint32(quint32(qint64(rect.right()) + 1)));
  WriteInteger(qint32(quint32(qint64(rect.bottom()) + 1)));
}

void TUltraStream::ReadRect(QRect &rect) {
  const qint32 left = ReadInteger();
  const qint32 top = ReadInteger();
  const qint32 right = ReadInteger();
  const qint32 bottom = ReadInteger();
  // Width and height in 64 bits: a damaged file may hold edges whose difference does not
  // fit in 32. The last column and row inside are kept within the integer range.
  const qint64 width = qint64(right) - left, height = qint64(bottom) - top;
  auto inRange = [](qint64 v) {
    return qint32(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(),
                                     std::numeric_limits<qint32>::max()));
  };
  rect = QRect(QPoint(left, top), QPoint(inRange(left + width - 1), inRange(top + height - 1)));
}

QRect TUltraStream::ReadRect() {
  QRect rect;
  ReadRect(rect);
  return rect;
}

void TUltraStream::WriteString(const QString &text) {
  // Encoded straight into the buffer when the longest possible form fits there.
  const qsizetype worst = 4 + text.size() * 3;
  char *to = worst <= MaxStringBytes + 4 ? Reserve(worst) : nullptr;
  if (to == nullptr) {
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
    return;
  }
  const qsizetype size = EncodeUtf8(text, to + 4) - (to + 4);
  PutLE(to, qint32(size));
  FBufLen += 4 + size;
}

QString TUltraStream::ReadString() {
  const qint32 size = ReadInteger();
  if (size < 0 || size > MaxStringBytes) {
    MarkDamaged();
    return QString();
  }
  if (size == 0 || FDamaged)
    return QString();
  // Decoded into a buffer of the stream first, so the text gets a block of its own length
  // (a decoder's own string reserves a character per byte, three times what Chinese
  // needs). The same rules as QString::fromUtf8: a leading BOM is dropped, bad bytes
  // become U+FFFD.
  auto text = [this](const char *bytes, qsizetype n) {
    if (const void *nul = std::memchr(bytes, 0, size_t(n)))
      n = static_cast<const char *>(nul) - bytes;
    if (!FText)
      FText.reset(new QChar[MaxStringBytes + 4]); // the decoder asks for n + 1
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QChar *end = decoder.appendToBuffer(FText.get(), QByteArrayView(bytes, n));
    return QString(FText.get(), end - FText.get());
  };
  if (FReading && FBufLen - FReadPos >= size) {
    // Straight from the buffer, without a copy.
    const char *bytes = FBuffer.get() + FReadPos;
    FReadPos += size;
    return text(bytes, size);
  }
  // Never more than the file still holds: a cut file is not a reason for a large block.
  const qint64 have = qMin<qint64>(size, BytesLeft());
  char bytes[MaxStringBytes];
  Read(bytes, have);
  if (have < size)
    Skip(size - have); // to the end of the file, which notes the read past it
  return text(bytes, have);
}

void TUltraStream::WriteDate(const QDate &date) {
  WriteString(UltraFormatDate(date));
}

QDate TUltraStream::ReadDate() {
  return UltraParseDate(ReadString());
}

void TUltraStream::WriteDateTime(const QDateTime &value) {
  // Straight into the stream when the value has the usual form: a save writes three for
  // every song.
  char bytes[4 + UltraDateTimeChars];
  if (!UltraFormatDateTimeTo(value, bytes + 4)) {
    WriteString(UltraFormatDateTime(value));
    return;
  }
  PutLE(bytes, qint32(UltraDateTimeChars));
  Write(bytes, sizeof bytes);
}

QDateTime TUltraStream::ReadDateTime() {
  const QString text = ReadString();
  // The stored form of no time (a song never played) is empty, which UltraParseDateTime
  // reads as 1900-01-01 only after trying every format on it, a cost larger than the rest of
  // a song's load.
  if (text.isEmpty())
    return UltraNoDateTime();
  return UltraParseDateTime(text);
}

void TUltraStream::WriteBitmap32(const QImage *bitmap) {
  if (bitmap == nullptr)
    throw EUltraException("null bitmap32 handle!");
  if (FMode != TMode::Write && FMode != TMode::ReadWrite)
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
  if (size - kBmpFileHeader > BytesLeft()) {
    // A picture cut by the end of the file: nothing to decode, and no block of its size.
    Skip(size - kBmpFileHeader);
    *bitmap = QImage();
    return;
  }
  QByteArray bmp(size, '\0');
  std::memcpy(bmp.data(), fileHeader, kBmpFileHeader);
  Read(bmp.data() + kBmpFileHeader, size - kBmpFileHeader);
  *bitmap = DecodeBmp32(bmp);
}
