/*
 * Keeps a dictionary of byte keys and values, stored in a file as a 28-byte header of seven
 * little-endian int32 fields followed by three tables: a fast index of slot bounds, a detail table
 * of 8-byte entries (offset, key length, value length), and a data block of key and value bytes.
 * Open reads a text list when the upper-cased name contains ".TXT", and otherwise a dictionary
 * whose mode sets how many tables are loaded into memory. ReadTable fetches any table that is not
 * loaded from the file when it is needed, and unscrambles it when the signature is not positive.
 * Find narrows the search to the key's slot through the fast index, then does a binary search with
 * ASCII case folded. AddOrSet first reloads the whole file so it can be changed, then appends the
 * bytes and inserts or replaces the entry.
 */
#include "library/scan/TextEngine.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"

#include <QFile>
#include <QtEndian>
#include <limits>

namespace {

constexpr qint64 HeaderSize = 28;
// With 257 entries, the fast index bounds the 256 one-byte slots: slot s holds the entries from
// fast_[s] up to fast_[s+1].
constexpr qint32 NewFastIndexCount = 257;
// Below this count SlotOf uses only the first key byte; from it on, it uses the first two.
constexpr qint32 TwoByteSlots = 258; // from this many slots on, a slot is two bytes wide
const QByteArray ListSeparator("\x7B\xFF\xFF\x7B", 4);
constexpr int ListLineLimit = 256; // a text-list line this long or longer is skipped

// The slot byte of a key byte: a-z as A-Z, "@" as 0, every other byte as it is.
quint8 SlotByte(quint8 byte) {
  // Examples: 'q' goes to slot 'Q', and '@' goes to slot 0, the same slot an empty key gets.
  if (byte >= 'a' && byte <= 'z')
    return quint8(byte - 32);
  return byte == '@' ? 0 : byte;
}

quint8 Folded(quint8 byte) {
  return byte >= 'a' && byte <= 'z' ? quint8(byte - 32) : byte;
}

// Byte strings with ASCII letters folded: below 0, 0 or above 0.
int CompareNoCase(const QByteArray &a, const QByteArray &b) {
  // A key that is a prefix of the other sorts first: "AB" against "abc" gives -1.
  const qsizetype n = qMin(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const quint8 x = Folded(quint8(a[i])), y = Folded(quint8(b[i]));
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

qint32 ReadInt32(const char *from) {
  return qFromLittleEndian<qint32>(from);
}

// Holds a file open for the length of a lookup that reads tables on demand.
class THeldFile {
public:
  // The file is opened only when it is needed and none is held yet, so nested lookups share one
  // handle. If opening fails, the slot stays empty and ReadTable opens its own file for each read.
  THeldFile(std::unique_ptr<QFile> &slot, const QString &fileName, bool needed) : slot_(slot) {
    if (!needed || slot_)
      return;
    auto file = std::make_unique<QFile>(fileName);
    if (file->open(QIODevice::ReadOnly)) {
      slot_ = std::move(file);
      mine_ = true;
    }
  }
  // Frees the file only when this holder opened it.
  ~THeldFile() {
    if (mine_)
      slot_.reset();
  }
  THeldFile(const THeldFile &) = delete;
  THeldFile &operator=(const THeldFile &) = delete;

private:
  std::unique_ptr<QFile> &slot_;
  bool mine_ = false;
};

} // namespace

TTextEngine::TTextEngine() = default;
TTextEngine::~TTextEngine() = default;
TTextEngine::TTextEngine(TTextEngine &&other) noexcept = default;
TTextEngine &TTextEngine::operator=(TTextEngine &&other) noexcept = default;

// Each byte is XORed with a value that depends only on its place in the table, so the same call
// scrambles and unscrambles, and any stretch can be undone on its own.
void TTextEngine::Scramble(char *data, qint64 size, qint64 position) {
  for (qint64 i = 0; i < size; ++i) {
    const quint64 place = quint64(position + i);
    data[i] = char(quint8(data[i]) ^ quint8(((place * 0x9E3779B97F4A7C15ull) >> 56) ^ 0x5A));
  }
}

// Leaves opened_, fileName_ and modified_ as they are; callers set them.
void TTextEngine::ResetTables() {
  writable_ = false;
  signature_ = fastOffset_ = fastCount_ = detailOffset_ = count_ = dataOffset_ = dataSize_ = 0;
  fileSize_ = 0;
  fast_.clear();
  detail_.clear();
  data_.clear();
  detailLoaded_ = dataLoaded_ = false;
  heldFile_.reset();
}

// Makes an empty dictionary that lives in memory only: every fast entry is 0, so every slot is
// empty. The name is kept, but nothing is written.
bool TTextEngine::CreateNew(const QString &name) {
  ResetTables();
  signature_ = NewSignature;
  fastCount_ = NewFastIndexCount;
  fast_.assign(size_t(fastCount_), 0);
  detailLoaded_ = dataLoaded_ = writable_ = true;
  fileName_ = name;
  opened_ = true;
  modified_ = false;
  return true;
}

// Calls Close only when the file is open, so no trace line is written.
void TTextEngine::Reset() {
  if (opened_)
    Close();
  CreateNew(fileName_);
}

void TTextEngine::Close() {
  if (!opened_) {
    DebugTrace(QString::fromUtf8("试图关闭已经关闭的汉化包文件：%1").arg(fileName_));
    return;
  }
  ResetTables();
  opened_ = false;
}

bool TTextEngine::Open(const QString &fileName, int mode) {
  if (opened_) {
    DebugTrace(QString::fromUtf8("又要打开已经打开的汉化包文件：%1").arg(fileName_));
    return false;
  }
  // The check matches anywhere in the name, so "list.txt.bak" is also read as a text list.
  const bool ok = fileName.toUpper().contains(QLatin1String(".TXT"))
                      ? OpenTextList(fileName)
                      : OpenDictionary(fileName, mode);
  if (!ok) {
    // Clears any tables that were partly loaded.
    ResetTables();
    Close(); // on the closed engine: the trace line
    return false;
  }
  fileName_ = fileName;
  opened_ = true;
  modified_ = false;
  return true;
}

bool TTextEngine::OpenTextList(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray text = file.readAll();
  // CreateNew sets opened_ and makes the engine writable, which AddOrSet needs, so no file is
  // reloaded.
  CreateNew(fileName);
  // Lines end at CR, LF or CR LF.
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
      ++end;
    const QByteArray line = text.mid(start, end - start);
    // CR LF counts as one line end. For "a\r\rb" the empty middle line gives an empty key, which
    // AddOrSet rejects.
    start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    if (line.size() >= ListLineLimit)
      continue;
    // A line without the separator becomes a key with an empty value.
    const qsizetype separator = line.indexOf(ListSeparator);
    if (separator < 0)
      AddOrSet(line, QByteArray());
    else
      AddOrSet(line.left(separator), line.mid(separator + ListSeparator.size()));
  }
  return true;
}

// Mode 2 or more loads the fast index, 3 or more the detail table, and 4 or more the data, which
// also makes the engine writable. Below 2, every table is read from the file when needed.
bool TTextEngine::OpenDictionary(const QString &fileName, int mode) {
  ResetTables();
  fileName_ = fileName;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  fileSize_ = file.size();
  char header[HeaderSize];
  if (fileSize_ < HeaderSize || file.read(header, HeaderSize) != HeaderSize)
    return false;
  signature_ = ReadInt32(header);
  fastOffset_ = ReadInt32(header + 4);
  fastCount_ = ReadInt32(header + 8);
  detailOffset_ = ReadInt32(header + 12);
  count_ = ReadInt32(header + 16);
  dataOffset_ = ReadInt32(header + 20);
  dataSize_ = ReadInt32(header + 24);
  // Every table inside the file, before anything is read or allocated for it.
  auto inside = [this](qint64 offset, qint64 count, qint64 width) {
    // The sizes are computed in qint64, so a count near the int32 limit times 8 cannot overflow.
    return offset >= 0 && count >= 0 && offset + count * width <= fileSize_;
  };
  if (!inside(fastOffset_, fastCount_, 4) || !inside(detailOffset_, count_, 8) ||
      !inside(dataOffset_, dataSize_, 1))
    return false;
  // Later reads reopen the file by name.
  file.close();

  if (mode >= 2) {
    QByteArray bytes(qsizetype(fastCount_) * 4, Qt::Uninitialized);
    if (!ReadTable(TTable::Fast, 0, bytes.data(), bytes.size()))
      return false;
    fast_.resize(size_t(fastCount_));
    for (qint32 slot = 0; slot < fastCount_; ++slot) {
      fast_[size_t(slot)] = ReadInt32(bytes.constData() + 4 * slot);
      const qint32 previous = slot > 0 ? fast_[size_t(slot) - 1] : 0;
      // The bounds must not decrease and must not pass count_, because Find takes each pair of
      // neighbouring values as a slot's range.
      if (fast_[size_t(slot)] < previous || fast_[size_t(slot)] > count_)
        return false;
    }
  }
  if (mode >= 3) {
    QByteArray bytes(qsizetype(count_) * 8, Qt::Uninitialized);
    if (!ReadTable(TTable::Detail, 0, bytes.data(), bytes.size()))
      return false;
    detail_.resize(size_t(count_));
    for (qint32 i = 0; i < count_; ++i) {
      const char *at = bytes.constData() + 8 * i;
      TEntry &entry = detail_[size_t(i)];
      entry = {ReadInt32(at), qFromLittleEndian<quint16>(at + 4),
               qFromLittleEndian<quint16>(at + 6)};
      if (!EntryFits(entry))
        return false;
    }
    detailLoaded_ = true;
  }
  if (mode >= 4) {
    data_.resize(dataSize_);
    if (!ReadTable(TTable::Data, 0, data_.data(), dataSize_))
      return false;
    dataLoaded_ = writable_ = true;
  }
  return true;
}

// Position is counted from the start of the table. For example, Detail at position 16 with size 8
// reads entry 2 from detailOffset_+16.
bool TTextEngine::ReadTable(TTable table, qint64 position, char *to, qint64 size) {
  const qint64 base = table == TTable::Fast     ? fastOffset_
                      : table == TTable::Detail ? detailOffset_
                                                : dataOffset_;
  const qint64 length = table == TTable::Fast     ? qint64(fastCount_) * 4
                        : table == TTable::Detail ? qint64(count_) * 8
                                                  : dataSize_;
  if (position < 0 || size < 0 || position + size > length)
    return false;
  if (size == 0)
    return true;
  QFile own(fileName_);
  QFile *file = heldFile_ ? heldFile_.get() : &own;
  if (!file->isOpen() && !file->open(QIODevice::ReadOnly))
    return false;
  // The file may have changed since it was opened: a short read is a failed one.
  if (!file->seek(base + position) || file->read(to, size) != size)
    return false;
  // The scramble is keyed on the position inside the table, not inside the file.
  if (signature_ <= 0)
    Scramble(to, size, position);
  return true;
}

bool TTextEngine::EntryFits(const TEntry &entry) const {
  return entry.Offset >= 0 &&
         qint64(entry.Offset) + entry.KeyLength + entry.ValueLength <= qint64(dataSize_);
}

// With two-byte slots, "ab" gives 65*256+66 = 16706 and "a" gives 65*256. With one-byte slots,
// "ab" gives 65.
qint32 TTextEngine::SlotOf(const QByteArray &key) const {
  const quint8 first = key.isEmpty() ? 0 : SlotByte(quint8(key[0]));
  if (fastCount_ < TwoByteSlots)
    return first;
  const quint8 second = key.size() < 2 ? 0 : SlotByte(quint8(key[1]));
  return first * 256 + second;
}

qint32 TTextEngine::FastIndexValue(qint32 slot) {
  // A slot out of range, a failed read or a stored value outside 0..count_ all give count_, which
  // ends the range at the end of the table.
  if (slot < 0 || slot >= fastCount_)
    return count_;
  if (!fast_.empty())
    return fast_[size_t(slot)];
  char bytes[4];
  if (!ReadTable(TTable::Fast, qint64(slot) * 4, bytes, 4))
    return count_;
  const qint32 value = ReadInt32(bytes);
  return value >= 0 && value <= count_ ? value : count_;
}

// An index out of range, a failed read or an entry that does not fit gives an empty TEntry.
TTextEngine::TEntry TTextEngine::EntryAt(qint32 index) {
  if (index < 0 || index >= count_)
    return {};
  if (detailLoaded_)
    return detail_[size_t(index)];
  char bytes[8];
  if (!ReadTable(TTable::Detail, qint64(index) * 8, bytes, 8))
    return {};
  const TEntry entry{ReadInt32(bytes), qFromLittleEndian<quint16>(bytes + 4),
                     qFromLittleEndian<quint16>(bytes + 6)};
  return EntryFits(entry) ? entry : TEntry{};
}

QByteArray TTextEngine::Bytes(qint32 offset, int length) {
  if (length <= 0)
    return {};
  // QByteArray::mid clamps the range to the bytes that exist.
  if (dataLoaded_)
    return data_.mid(offset, length);
  QByteArray bytes(length, Qt::Uninitialized);
  return ReadTable(TTable::Data, offset, bytes.data(), length) ? bytes : QByteArray();
}

QByteArray TTextEngine::KeyAt(qint32 index) {
  const TEntry entry = EntryAt(index);
  return Bytes(entry.Offset, entry.KeyLength);
}

// Returns true for any index in range, even when the key read back is empty.
bool TTextEngine::GetKey(qint32 index, QByteArray &key) {
  key.clear();
  if (index < 0 || index >= count_)
    return false;
  key = KeyAt(index);
  return true;
}

bool TTextEngine::GetValue(qint32 index, QByteArray &value) {
  value.clear();
  if (index < 0 || index >= count_)
    return false;
  const TEntry entry = EntryAt(index);
  value = Bytes(entry.Offset + entry.KeyLength, entry.ValueLength);
  return true;
}

// Returns the entry's index when the key is found. Otherwise it returns the negated place where
// the key would go, or NotFoundAtStart for place 0, since -0 could not be told apart from index 0.
qint32 TTextEngine::Find(const QByteArray &key, QByteArray *value) {
  if (key.isEmpty())
    return NotFoundAtStart;
  // Holds a file only when some table is still on disk.
  const THeldFile held(heldFile_, fileName_, !writable_);
  const qint32 slot = SlotOf(key);
  qint32 lo = FastIndexValue(slot);
  qint32 hi = FastIndexValue(slot + 1);
  // For an empty slot with lo = hi = 5, the function returns -4.
  const qint32 provisional = hi > 1 ? -(hi - 1) : NotFoundAtStart;
  if (hi <= lo || lo < 0 || hi < 0)
    return provisional;
  for (;;) {
    // The sum is taken in qint64, so lo + hi cannot overflow.
    const qint32 mid = qint32((qint64(lo) + hi) / 2);
    const int c = CompareNoCase(key, KeyAt(mid));
    if (c == 0) {
      if (value)
        GetValue(mid, *value);
      return mid;
    }
    if (c > 0) {
      // When only one entry is left, lo moves up to hi so the loop can end. Example with lo=0 and
      // hi=2 and a key smaller than both: mid 1 sets hi to 1, mid 0 sets hi to 0, and all three
      // meet, giving NotFoundAtStart.
      lo = mid;
      if (hi - lo == 1)
        lo = hi;
    } else {
      hi = mid;
    }
    if (hi == lo && lo == mid)
      return mid == 0 ? NotFoundAtStart : -mid;
  }
}

// Reloads the whole file in mode 5 into a new engine and moves it in, keeping opened_ and
// modified_. fileName_ comes through OpenDictionary.
bool TTextEngine::MakeWritable() {
  if (writable_)
    return true;
  TTextEngine whole;
  if (!whole.OpenDictionary(fileName_, 5))
    return false;
  whole.opened_ = opened_;
  whole.modified_ = modified_;
  *this = std::move(whole);
  return true;
}

// The data block only grows: when a key is replaced, its old bytes stay in data_ with no entry
// pointing at them.
bool TTextEngine::AddOrSet(const QByteArray &key, const QByteArray &value) {
  if (key.isEmpty() || key.size() > MaxItemBytes || value.size() > MaxItemBytes || !opened_)
    return false;
  if (!MakeWritable())
    return false;
  const qint32 slot = SlotOf(key);
  // The slot's end must be in the table, or the entry could not be found again.
  if (slot + 1 >= fastCount_ ||
      qint64(dataSize_) + key.size() + value.size() > std::numeric_limits<qint32>::max() ||
      count_ == std::numeric_limits<qint32>::max())
    return false;
  // Find runs before the append, so it sees the table as it was.
  const qint32 found = Find(key);
  const TEntry entry{dataSize_, quint16(key.size()), quint16(value.size())};
  data_.append(key).append(value);
  dataSize_ = qint32(data_.size());
  modified_ = true;
  if (found >= 0) {
    detail_[size_t(found)] = entry;
    return true;
  }
  // The place Find names, held inside the key's own slot: keys of the "@" slot would
  // otherwise compare past the slot's end and land among the entries of another.
  const qint32 lo = fast_[size_t(slot)];
  const qint32 hi = fast_[size_t(slot) + 1];
  // The place is clamped into the slot. For example, with the slot covering 10..14, a Find result
  // of -3 gives place 10.
  qint32 place = qBound(lo, found == NotFoundAtStart ? 0 : -found, hi);
  // Steps past one smaller key, so the new entry goes after it.
  if (place < hi && CompareNoCase(KeyAt(place), key) < 0)
    ++place;
  detail_.insert(detail_.begin() + place, entry);
  ++count_;
  // Every later slot bound moves up by one to make room for the inserted entry.
  for (qint32 later = slot + 1; later < fastCount_; ++later)
    ++fast_[size_t(later)];
  return true;
}
