#pragma once

// TUltraStream: the typed little-endian file stream under every persistent file of the
// program. A file is a flat sequence of the primitives below with no header; what it
// holds is decided by the order of the calls that wrote it.
//
//   Integer   4 bytes, signed 32-bit          Int64    8 bytes, signed 64-bit
//   Double    8 bytes, IEEE 754 binary64      Boolean  4 bytes, 1 or 0 (read: low byte != 0)
//   Rect      4 Integers: left, top, right, bottom (right and bottom exclusive:
//             x + width, y + height)
//   String    Integer byte count n (0..16,384), then n bytes of UTF-8, no terminator
//   Date      a String "yyyy-MM-dd"           DateTime a String "yyyy-MM-dd HH:mm:ss.zzz"
//   Bitmap32  a whole BMP file (32 bits per pixel, BGRA, bottom-up), no length prefix
//
// Reads and writes go through a buffer. Bytes past the end of the file read as zero, and
// ReadPastEnd() tells that it happened. A stored string length above 16,384 or below 0 (or
// a broken BMP header) marks the stream damaged: from then on every read gives zeros and
// empty texts, so the load that is running stops, and the caller finds out through
// Damaged(). No length read from the file makes the stream allocate more than the bytes
// that are left in it.
//
// Writing (OpenForWrite) goes to a temporary file beside the target
// (Platform::AtomicFile). Only Commit() publishes it: it writes what is buffered, syncs the
// file, renames it over the target and syncs the folder, so the old file stays whole until
// a complete new one replaces it. A stream destroyed without Commit (a saver that returned
// early or threw), Cancel(), or opening another file drops the temporary file and leaves
// the target as it was; the first two say so in the debug trace.
//
// Writing to memory (OpenForMemory) goes through the same buffer into a list of blocks of
// at most 64 KiB (TUltraMemoryBlocks) that TakeMemoryBlocks hands over: a snapshot of objects
// taken without touching the disk, whose bytes another thread can then write to a file. No
// block is ever copied to make room, so a snapshot of any size costs what it holds.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

class QFile;
class TUltraLinkObject;
struct TUltraChildRecords;
namespace Platform {
class AtomicFile;
}

// Bytes held as a list of blocks; the blocks joined are the whole.
class TUltraMemoryBlocks {
public:
  qint64 Size() const { return FSize; }
  const std::vector<QByteArray> &Blocks() const { return FBlocks; }
  void Append(QByteArray block) {
    FSize += block.size();
    FBlocks.push_back(std::move(block));
  }
  QByteArray Joined() const;
  // Whether the blocks joined equal Bytes.
  bool Equals(const char *bytes, qint64 size) const;

private:
  std::vector<QByteArray> FBlocks;
  qint64 FSize = 0;
};

// Keeps a damaged file out of reach of the next save: renames it to "<name>.damaged" (or
// "<name>.damaged.2", ... when that is taken), readable by the user alone, and answers the
// new name. When it cannot be moved (its folder cannot be written) the answer is empty and
// the file is held: until it is moved, a stream's OpenForWrite of that name first tries the
// move again and fails while the move does (errno tells why), so no save replaces the only
// copy of the user's data. A held file that is gone meanwhile holds nothing. Any thread.
QString UltraMoveDamagedFileAside(const QString &fileName);
// The name UltraMoveDamagedFileAside would give the file now.
QString UltraDamagedFileAsideName(const QString &fileName);
// The file is held (above).
bool UltraDamagedFileHeld(const QString &fileName);

class TUltraStream {
public:
  // The longest string the stream writes or accepts on reading, in bytes.
  static constexpr qint32 MaxStringBytes = 16384;

  TUltraStream();
  ~TUltraStream();
  TUltraStream(const TUltraStream &) = delete;
  TUltraStream &operator=(const TUltraStream &) = delete;

  // The file that was last opened successfully; empty before.
  const QString &FileName() const { return FFileName; }
  bool IsOpen() const { return FMode != TMode::None; }

  // Closes the previous file (a write not committed is dropped), creates missing folders
  // and starts a new file that replaces FileName on Commit. False (and no file open,
  // FileName unchanged) on failure, also while FileName is a damaged file held where it is
  // (UltraMoveDamagedFileAside).
  bool OpenForWrite(const QString &fileName);
  // Closes the previous file (a write not committed is dropped) and opens FileName for
  // reading (ReadWrite: for reading and writing in place, without the temporary file). A
  // missing file is created empty, so every read gives zeros. False for an empty name;
  // throws EUltraException when the file exists but cannot be opened.
  bool OpenForRead(const QString &fileName, bool readWrite = false);
  // Finishes the open file: for a written file, publishes it over the target (the only
  // way to do so). True when everything written reached the target. No file is open
  // afterwards. A stream writing into memory only empties its buffer into it and stays
  // open for TakeMemory.
  [[nodiscard]] bool Commit();
  // Drops a file being written (the old one stays as it was) and closes any open file.
  void Cancel();

  // Closes the previous file (a write not committed is dropped) and starts writing into
  // memory; FileName becomes empty. The test hook SetWriteLimitForTesting does not apply.
  void OpenForMemory();
  // The bytes written since OpenForMemory; the stream is closed afterwards. Empty when the
  // stream was not writing into memory.
  TUltraMemoryBlocks TakeMemoryBlocks();
  QByteArray TakeMemory() { return TakeMemoryBlocks().Joined(); }
  // For a stream writing into memory, so a caller can keep a part's bytes and hand them in
  // again at the next save: EndMemoryBlock makes what is buffered a block of its own;
  // PendingMemory is what was written since the last block ended (only its tail once a
  // write outgrew the buffer, which MemoryBlockCount shows growing), DropPendingMemory
  // forgets it, and AppendMemoryBlock adds Bytes as the next block, after what is buffered.
  void EndMemoryBlock() { FlushWriteBuffer(); }
  QByteArrayView PendingMemory() const { return {FBuffer.get(), FBufLen}; }
  void DropPendingMemory() { FBufLen = 0; }
  void AppendMemoryBlock(const QByteArray &bytes);
  size_t MemoryBlockCount() const { return FMemory.Blocks().size(); }
  // Writes Bytes as the whole of FileName, replacing it on success (OpenForWrite, Write,
  // Commit). True when everything reached the file.
  static bool WriteWholeFile(const QString &fileName, const QByteArray &bytes);
  static bool WriteWholeFile(const QString &fileName, const TUltraMemoryBlocks &bytes);

  // True after a write to the file failed (a full disk); Commit then returns false.
  bool WriteFailed() const { return FWriteFailed; }
  // True once the data read showed damage; further reads give zeros and empty texts.
  bool Damaged() const { return FDamaged; }
  void MarkDamaged() { FDamaged = true; }
  // True once a read asked for bytes past the end of the file.
  bool ReadPastEnd() const { return FPastEnd; }
  // Bytes between the read position and the end of the file (0 when none is open for
  // reading).
  qint64 BytesLeft() const;
  // The size of the file being read (in-place writes past its end make it grow).
  qint64 ReadSize() const { return FFileSize; }

  // Nesting of the object blocks being read (kept here for the object model's limit).
  int BlockDepth = 0;
  // The list saving with kept records of its children and those records
  // (TUltraLinkObject::SaveToMemoryBlocks); nothing else saves through them.
  const TUltraLinkObject *RecordsOwner = nullptr;
  TUltraChildRecords *ChildRecords = nullptr;
  // While IdOwner saves itself, IdAt is set to where its own ItemId is written (in
  // PendingMemory), so a kept record can take a later ItemId without being made anew.
  const TUltraLinkObject *IdOwner = nullptr;
  qsizetype IdAt = -1;

  void WriteInteger(qint32 value);
  qint32 ReadInteger();
  // Puts Value at To as WriteInteger writes it (4 bytes).
  static void PutInteger(char *to, qint32 value);
  void WriteInt64(qint64 value);
  qint64 ReadInt64();
  void WriteDouble(double value);
  double ReadDouble();
  void WriteBoolean(bool value);
  bool ReadBoolean();
  void WriteRect(const QRect &rect);
  void ReadRect(QRect &rect);
  QRect ReadRect();
  // Longer texts are cut to MaxStringBytes on a UTF-8 character boundary.
  void WriteString(const QString &text);
  // The text up to the first NUL byte.
  QString ReadString();
  void WriteDate(const QDate &date);
  QDate ReadDate();
  void WriteDateTime(const QDateTime &value);
  // Never throws: a text that is not a date-time is read as a date, else 1900-01-01.
  QDateTime ReadDateTime();
  // Throws EUltraException "null bitmap32 handle!" for a null pointer. The picture is
  // stored as 32-bit ARGB (not premultiplied) and read back in QImage::Format_ARGB32; a
  // picture at the end of the file reads as a null image.
  void WriteBitmap32(const QImage *bitmap);
  void ReadBitmap32(QImage *bitmap);

  // Raw bytes through the buffer; Read fills what the file lacks with zeros and answers
  // how many bytes came from the file.
  void Write(const char *data, qint64 size);
  qint64 Read(char *data, qint64 size);

  // Test hook: every stream opened for writing afterwards fails once it has written
  // `bytes` bytes to its file, as a full disk would; -1 switches it off.
  static void SetWriteLimitForTesting(qint64 bytes);

private:
  enum class TMode { None, Read, ReadWrite, Write }; // Write: to a file or to FMemory

  // Closes the open file; a write that was not committed is dropped, and Why (when set)
  // goes to the debug trace.
  void Close(const char *why);
  void ResetState(TMode mode, const QString &fileName);
  void FlushWriteBuffer();
  bool FillReadBuffer();
  void DropReadBuffer();
  // Room for Size more bytes of output in the buffer (flushing it first when needed);
  // nullptr when the block is larger than the buffer.
  char *Reserve(qsizetype size);
  // Skips Size bytes of input; answers how many the file had.
  qint64 Skip(qint64 size);

  QString FFileName;
  std::unique_ptr<QFile> FFile;                   // Read and ReadWrite
  std::unique_ptr<Platform::AtomicFile> FNewFile; // Write to a file
  TUltraMemoryBlocks FMemory;                     // Write to memory
  bool FToMemory = false;
  TMode FMode = TMode::None;
  std::unique_ptr<char[]> FBuffer; // pending output, or input not yet consumed
  std::unique_ptr<QChar[]> FText;  // a text being decoded, made by the first ReadString
  qsizetype FBufLen = 0;           // bytes held in FBuffer
  qsizetype FReadPos = 0;          // first unread byte of FBuffer while reading
  bool FReading = false;           // FBuffer holds input (ReadWrite switches between the two)
  qint64 FFilePos = 0;             // the file's own position (what was read or written)
  qint64 FFileSize = 0;            // size of the file being read
  qint64 FWritten = 0;             // bytes handed to the file since it was opened
  qint64 FWriteLimit = -1;         // test hook, see SetWriteLimitForTesting
  bool FWriteFailed = false;
  bool FDamaged = false;
  bool FPastEnd = false;
};
