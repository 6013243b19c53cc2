#pragma once

// TTextEngine: a sorted dictionary from byte-string keys to byte-string values, compared
// with ASCII letters folded. The scan keeps its sets of excluded paths in two of them
// (keys with empty values), built in memory; the engine also opens dictionary files and
// text lists. Keys and values are bytes, not text: a text list separates key and value
// with the bytes 7B FF FF 7B, which are not UTF-8.
//
// Dictionary file: a header of seven Integers (little-endian), then the three tables at
// the offsets it names:
//   Signature          above 0: the tables are plain; 0 or below: scrambled (Scramble)
//   FastIndexOffset    FastIndexCount Integers: slot s holds the number of entries whose
//   FastIndexCount     key lies in a slot below s
//   DetailIndexOffset  Count entries in key order: Integer offset of the key in the data
//   Count              area, then the key's and the value's lengths as 16-bit numbers; the
//                      value's bytes follow the key's
//   DataOffset         DataSize bytes of keys and values
//   DataSize
// A key's slot is its first byte mapped (a-z to A-Z, "@" to 0); with 258 or more slots, the
// first byte mapped times 256 plus the second byte mapped (0 for a key of one byte). A slot
// beyond the table holds no entries. An entry's place is kept inside its key's slot.
//
// Open checks the header, every table and every entry against the file's size before it
// reads or allocates, and answers false for a file that fails; tables read on demand are
// checked as they are read, and an entry that fails reads as empty. Every operation here is
// for one thread at a time.

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class QFile;

class TTextEngine {
public:
  // The signature of a dictionary made in memory.
  static constexpr qint32 NewSignature = 20030523;
  // Find's answer for a key that would go first, and for an empty key.
  static constexpr qint32 NotFoundAtStart = -2147483647;
  // The longest key or value an entry holds.
  static constexpr int MaxItemBytes = 65535;

  TTextEngine();
  ~TTextEngine();
  TTextEngine(TTextEngine &&other) noexcept;
  TTextEngine &operator=(TTextEngine &&other) noexcept;

  // An empty dictionary in memory (257 slots, writable) named Name; true.
  bool CreateNew(const QString &name);
  // Closes an open dictionary and makes an empty one of the same name.
  void Reset();
  // Releases the tables; on a closed engine only a debug-trace line.
  void Close();
  // A name whose upper-cased text holds ".TXT" is read as a text list: each line below 256
  // bytes is a key, or a key, the separator and a value; the result is writable. Any other
  // name is a dictionary file: Mode 4 and above reads every table (writable), 3 the fast and
  // detail indexes, 2 the fast index, 1 and below none; the rest is read from the file on
  // each use. False (and closed) when the file cannot be read or fails its checks; on an
  // open engine only a debug-trace line and false.
  bool Open(const QString &fileName, int mode);

  const QString &FileName() const { return fileName_; }
  bool Opened() const { return opened_; }
  bool Modified() const { return modified_; }
  qint32 GetCount() const { return count_; }
  qint32 FastIndexCount() const { return fastCount_; }

  // The key or value of the entry at Index; false with an empty result out of range.
  bool GetKey(qint32 index, QByteArray &key);
  bool GetValue(qint32 index, QByteArray &value);
  // The index of the entry whose key equals Key (ASCII letters folded), its value copied
  // into Value; otherwise minus the place where Key would go, NotFoundAtStart for place 0
  // and for an empty Key.
  qint32 Find(const QByteArray &key, QByteArray *value = nullptr);
  // Adds the entry, or gives the present one this key's spelling and the new value. False
  // for an empty key, a key or value above MaxItemBytes, a dictionary that cannot be read
  // whole, or one that would outgrow its 32-bit sizes.
  bool AddOrSet(const QByteArray &key, const QByteArray &value);

  // The slot of a key, and the fast-index value of a slot (Count for a slot beyond the table).
  qint32 SlotOf(const QByteArray &key) const;
  qint32 FastIndexValue(qint32 slot);

  // The dictionary files' scrambling: each byte of a table is XORed with a byte made from
  // its place in the table, so the routine is its own inverse and a slice of it gives the same
  // bytes alone as inside its table. It hides nothing.
  static void Scramble(char *data, qint64 size, qint64 position);

private:
  struct TEntry {
    qint32 Offset = 0;
    quint16 KeyLength = 0;
    quint16 ValueLength = 0;
  };
  enum class TTable { Fast, Detail, Data };

  bool OpenTextList(const QString &fileName);
  bool OpenDictionary(const QString &fileName, int mode);
  bool MakeWritable();
  TEntry EntryAt(qint32 index);
  QByteArray KeyAt(qint32 index);
  QByteArray Bytes(qint32 offset, int length);
  bool EntryFits(const TEntry &entry) const;
  // Reads a slice of a table from the file; false when the file does not hold it.
  bool ReadTable(TTable table, qint64 position, char *to, qint64 size);
  void ResetTables();

  QString fileName_;
  bool opened_ = false;
  bool modified_ = false;
  bool writable_ = false; // every table in memory
  qint32 signature_ = 0;
  qint32 fastOffset_ = 0;
  qint32 fastCount_ = 0;
  qint32 detailOffset_ = 0;
  qint32 count_ = 0;
  qint32 dataOffset_ = 0;
  qint32 dataSize_ = 0;
  qint64 fileSize_ = 0;
  std::vector<qint32> fast_; // in memory when not empty
  std::vector<TEntry> detail_;
  QByteArray data_;
  bool detailLoaded_ = false;
  bool dataLoaded_ = false;
  std::unique_ptr<QFile> heldFile_; // open for the length of a lookup
};
