#include "Components/EasySystem/Core/Settings/UltraIniFile.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Text/UltraNoCaseKey.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/Platform/AtomicFile.h"
#include "Components/Platform/FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Identity of the file as last read or written, to notice a change made outside.
struct FileStamp {
  bool Exists = false;
  qint64 Size = 0;
  qint64 MTimeNs = 0;
  quint64 Inode = 0;
  bool operator==(const FileStamp &) const = default;
};

qint64 NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// File times advance in ticks of the kernel clock: a change made within the same tick as
// the one the copy was taken after carries the same time. While the file's time is this
// close to the moment the copy was taken, the file is compared byte for byte.
constexpr qint64 kRacyNs = 50 * 1000000;

FileStamp StampFrom(const struct stat &st) {
  FileStamp stamp;
  stamp.Exists = true;
  stamp.Size = st.st_size;
  stamp.MTimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.Inode = st.st_ino;
  return stamp;
}

FileStamp StampOf(const QByteArray &path) {
  struct stat st {};
  return ::stat(path.constData(), &st) == 0 ? StampFrom(st) : FileStamp{};
}

// Reads a whole file and the stamp of what was read. False when it exists but cannot be
// read; a missing file gives an empty stamp and no bytes.
bool ReadFile(const QByteArray &path, FileStamp &stamp, QByteArray &bytes) {
  stamp = FileStamp{};
  bytes.clear();
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok) {
    stamp = StampFrom(st);
    bytes.reserve(st.st_size);
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      bytes.append(buffer, n);
    }
  }
  ::close(fd);
  return ok;
}

// An exclusive flock on "<file>.lock" beside an INI file while it lives, so that the
// read, change and save of one writer cannot interleave with another process's (which
// would drop one of the two changes). The lock file stays: removing it would let two
// writers hold locks on two different files.
class TIniWriteLock {
public:
  explicit TIniWriteLock(const QString &target) {
    fd_ = ::open(QFile::encodeName(target + QStringLiteral(".lock")).constData(),
                 O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  ~TIniWriteLock() {
    if (fd_ >= 0)
      ::close(fd_); // the lock goes with the descriptor
  }
  TIniWriteLock(const TIniWriteLock &) = delete;
  TIniWriteLock &operator=(const TIniWriteLock &) = delete;
  bool Held() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

// Section and key names match without regard to case: the tables hash them so, and a
// look-up needs no folded copy of the name.
using TNameKey = TUltraNoCaseKey;

// The line "key=value".
QByteArray KeyLine(const QString &key, const QString &value) {
  return (key + QLatin1Char('=') + value).toUtf8();
}

TNameKey Fold(const QString &name) {
  return TNameKey{name.trimmed()};
}

// A name or value is kept on one line.
QString OneLine(QString text) {
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// Whether a name is read back from the file as written: a key that starts with "[" or ";"
// would be read as a section header or a comment, one with "=" (or none at all) as
// another key; a section name would end at its first "]".
bool NamesReadBack(const QString &section, const QString &key) {
  const QString k = OneLine(key).trimmed();
  return !section.contains(QLatin1Char(']')) && !k.isEmpty() && !k.startsWith(QLatin1Char('[')) &&
         !k.startsWith(QLatin1Char(';')) && !k.contains(QLatin1Char('='));
}

QString Unquote(const QString &value) {
  if (value.size() >= 2) {
    const QChar first = value.front();
    if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
      return value.mid(1, value.size() - 2);
  }
  return value;
}

} // namespace

struct TUltraIniLine {
  QByteArray Raw; // the exact bytes of the line, without its line break
  bool IsKey = false;
  QString Key;   // as spelt in the file, trimmed
  QString Value; // trimmed, quotes still on
};

struct TUltraIniSection {
  bool HasHeader = false; // the first entry holds the lines before any header
  QByteArray HeaderRaw;
  QString Name;
  std::vector<TUltraIniLine> Lines;
  QHash<TNameKey, int> Keys; // folded key -> first line with it

  void Reindex() {
    Keys.clear();
    // Backwards, so the first of two equal keys is the one kept.
    for (int i = int(Lines.size()) - 1; i >= 0; --i)
      if (Lines[i].IsKey)
        Keys.insert(Fold(Lines[i].Key), i);
  }
  int LastNonBlank() const {
    for (int i = int(Lines.size()) - 1; i >= 0; --i)
      if (!Lines[i].Raw.trimmed().isEmpty())
        return i;
    return -1;
  }
};

// A write not yet on disk, applied again when the file is read anew before it is saved.
struct TUltraIniWrite {
  QString Section;
  QString Key;
  QString Value;
};

// The shared in-memory copy of one INI file.
class TUltraIniDocument {
public:
  explicit TUltraIniDocument(const QString &path)
      : Path(path), NativePath(QFile::encodeName(path)) {
    Sections.emplace_back();
  }

  QMutex Mutex;
  const QString Path;
  const QByteArray NativePath;
  // guarded by Mutex:
  std::vector<TUltraIniSection> Sections;
  QHash<TNameKey, int> SectionIndex; // folded name -> first section with it
  QByteArray Eol = "\n";
  bool Bom = false;
  bool Unreadable = false; // the file exists but could not be read: never overwrite it
  bool Dirty = false;      // the copy differs from the file
  int UpdateDepth = 0;
  std::vector<TUltraIniWrite> Pending; // writes since the last save, in order
  FileStamp Stamp;                     // of the file as last read or written
  qint64 StampTakenNs = 0;             // when the file was known to hold Bytes
  QByteArray Bytes;                    // the file as last read or written

  // Reads the file again when it may differ from the copy, then applies the pending
  // writes to what was read.
  void Refresh();
  // A write: saved at once, or by the Commit at the end of the running update pass.
  bool Write(const QString &section, const QString &key, const QString &value);
  // Saves the pending writes, applied to the file as it is now.
  bool Commit();
  const TUltraIniLine *Find(const QString &section, const QString &key) const;

private:
  void Parse(const QByteArray &file);
  QByteArray Serialize() const;
  bool Save(const QString &target);
  bool Apply(const TUltraIniWrite &write);
  QString Target() const;
};

void TUltraIniDocument::Refresh() {
  const FileStamp now = StampOf(NativePath);
  const bool racy = now.Exists && now.MTimeNs + kRacyNs >= StampTakenNs;
  if (!Unreadable && now == Stamp && !racy)
    return;
  const qint64 takenNs = NowNs();
  FileStamp stamp;
  QByteArray bytes;
  if (!ReadFile(NativePath, stamp, bytes)) {
    Parse(QByteArray());
    Unreadable = true;
  } else if (Unreadable || bytes != Bytes) {
    Parse(bytes);
  } else {
    // The same bytes as before: the copy stands, with the pending writes applied.
    Stamp = stamp;
    StampTakenNs = takenNs;
    return;
  }
  Stamp = stamp;
  StampTakenNs = takenNs;
  Bytes = bytes;
  Dirty = false;
  if (!Unreadable)
    for (const auto &write : Pending)
      Dirty |= Apply(write);
}

void TUltraIniDocument::Parse(const QByteArray &file) {
  Sections.clear();
  SectionIndex.clear();
  Sections.emplace_back();
  Eol = "\n";
  Bom = false;
  Unreadable = false;
  QByteArray bytes = file;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    Bom = true;
    bytes.remove(0, 3);
  }
  // A line ends at LF, CR LF or CR alone.
  const qsizetype size = bytes.size();
  const char *data = bytes.constData();
  qsizetype pos = 0;
  bool lfSeen = false, crlfSeen = false, crSeen = false;
  while (pos < size) {
    qsizetype end = pos;
    while (end < size && data[end] != '\n' && data[end] != '\r')
      ++end;
    const QByteArray raw = bytes.mid(pos, end - pos);
    pos = end + 1;
    if (end < size && data[end] == '\r') {
      if (pos < size && data[pos] == '\n') {
        crlfSeen = true;
        ++pos;
      } else {
        crSeen = true;
      }
    } else if (end < size) {
      lfSeen = true;
    }
    const QString text = QString::fromUtf8(raw).trimmed();
    if (text.startsWith(QLatin1Char('['))) {
      TUltraIniSection section;
      section.HasHeader = true;
      section.HeaderRaw = raw;
      const qsizetype close = text.indexOf(QLatin1Char(']'));
      section.Name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
      Sections.push_back(std::move(section));
      continue;
    }
    TUltraIniLine line;
    line.Raw = raw;
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (!text.startsWith(QLatin1Char(';')) && eq > 0) {
      line.Key = text.left(eq).trimmed();
      line.Value = text.mid(eq + 1).trimmed();
      line.IsKey = !line.Key.isEmpty();
    }
    Sections.back().Lines.push_back(std::move(line));
  }
  // Lines added later end as the file's lines do.
  if (crlfSeen)
    Eol = "\r\n";
  else if (crSeen && !lfSeen)
    Eol = "\r";
  // The first of two equal sections is the one found.
  for (int i = int(Sections.size()) - 1; i >= 1; --i)
    SectionIndex.insert(Fold(Sections[i].Name), i);
  for (auto &section : Sections)
    section.Reindex();
}

QByteArray TUltraIniDocument::Serialize() const {
  qsizetype size = 3;
  for (const auto &section : Sections) {
    size += section.HeaderRaw.size() + Eol.size();
    for (const auto &line : section.Lines)
      size += line.Raw.size() + Eol.size();
  }
  QByteArray out;
  out.reserve(size);
  if (Bom)
    out += "\xEF\xBB\xBF";
  for (const auto &section : Sections) {
    if (section.HasHeader) {
      out += section.HeaderRaw;
      out += Eol;
    }
    for (const auto &line : section.Lines) {
      out += line.Raw;
      out += Eol;
    }
  }
  return out;
}

// A link to the file is followed: the file it names is replaced, the link stays.
QString TUltraIniDocument::Target() const {
  const QFileInfo info(Path);
  if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
    return info.canonicalFilePath();
  return Path;
}

bool TUltraIniDocument::Save(const QString &target) {
  // Whole or not at all; an existing file keeps its mode, a new one is owner-only since
  // the settings file holds the proxy password.
  Platform::MakeUserOnly(target);
  Platform::AtomicFile file(target, Platform::UserOnlyFileMode);
  const QByteArray bytes = Serialize();
  if (!file.open() || !file.write(bytes.constData(), bytes.size()) || !file.commit())
    return false;
  StampTakenNs = NowNs();
  Stamp = StampOf(NativePath);
  Bytes = bytes;
  Dirty = false;
  Pending.clear();
  return true;
}

bool TUltraIniDocument::Commit() {
  if (Pending.empty())
    return true;
  const QString target = Target();
  if (!QDir().mkpath(QFileInfo(target).absolutePath()))
    return false;
  const TIniWriteLock lock(target);
  if (!lock.Held())
    return false;
  Refresh();
  if (Unreadable)
    return false;
  if (!Dirty) {
    Pending.clear(); // the file already holds every value written
    return true;
  }
  return Save(target);
}

bool TUltraIniDocument::Write(const QString &section, const QString &key, const QString &value) {
  if (!NamesReadBack(section, key)) {
    DebugTrace(QStringLiteral("TUltraIniFile: refused to write key \"%1\" in section \"%2\" of %3: "
                              "the file could not give the name back")
                   .arg(key, section, Path));
    return false;
  }
  Pending.push_back(TUltraIniWrite{section, key, value});
  Dirty |= Apply(Pending.back());
  return UpdateDepth > 0 || Commit();
}

const TUltraIniLine *TUltraIniDocument::Find(const QString &section, const QString &key) const {
  const auto s = SectionIndex.constFind(Fold(section));
  if (s == SectionIndex.constEnd())
    return nullptr;
  const TUltraIniSection &sec = Sections[*s];
  const auto k = sec.Keys.constFind(Fold(key));
  return k == sec.Keys.constEnd() ? nullptr : &sec.Lines[*k];
}

bool TUltraIniDocument::Apply(const TUltraIniWrite &write) {
  const QString name = OneLine(write.Section).trimmed();
  const QString key = OneLine(write.Key).trimmed();
  const QString text = OneLine(write.Value);
  auto s = SectionIndex.constFind(Fold(name));
  int index;
  if (s == SectionIndex.constEnd()) {
    // A blank line keeps the new section apart from what stands before it.
    TUltraIniSection &last = Sections.back();
    const bool empty = Sections.size() == 1 && last.LastNonBlank() < 0;
    if (!empty && (last.Lines.empty() || !last.Lines.back().Raw.trimmed().isEmpty()))
      last.Lines.push_back(TUltraIniLine{});
    TUltraIniSection section;
    section.HasHeader = true;
    section.Name = name;
    section.HeaderRaw = QByteArray("[") + name.toUtf8() + "]";
    index = int(Sections.size());
    Sections.push_back(std::move(section));
    SectionIndex.insert(Fold(name), index);
  } else {
    index = *s;
  }
  TUltraIniSection &sec = Sections[index];
  const auto k = sec.Keys.constFind(Fold(key));
  if (k != sec.Keys.constEnd()) {
    TUltraIniLine &line = sec.Lines[*k];
    if (line.Value == text)
      return false;
    line.Value = text.trimmed(); // what reading the file back gives
    line.Raw = KeyLine(line.Key, text);
  } else {
    TUltraIniLine line;
    line.IsKey = true;
    line.Key = key;
    line.Value = text.trimmed();
    line.Raw = KeyLine(key, text);
    // After the last non-blank line, before the blank lines that part the section from
    // the next one. Those blank lines are the only lines that move, and they have no
    // place in the index, so no stored position changes.
    const int at = sec.LastNonBlank() + 1;
    sec.Lines.insert(sec.Lines.begin() + at, std::move(line));
    sec.Keys.insert(Fold(key), at);
  }
  return true;
}

namespace {

// Lock order: registryMutex before a document's Mutex.
QMutex registryMutex;
// guarded by registryMutex:
QHash<QString, std::weak_ptr<TUltraIniDocument>> &Registry() {
  static QHash<QString, std::weak_ptr<TUltraIniDocument>> registry;
  return registry;
}
// The last few files used stay in memory, so that opening one again (a recent list, a
// window's placement) costs a stat instead of a parse.
constexpr int kKeptDocuments = 8;
std::deque<std::shared_ptr<TUltraIniDocument>> &Recent() {
  static std::deque<std::shared_ptr<TUltraIniDocument>> recent;
  return recent;
}

void KeepRecent(const std::shared_ptr<TUltraIniDocument> &doc) {
  auto &recent = Recent();
  const auto it = std::find(recent.begin(), recent.end(), doc);
  if (it == recent.begin() && it != recent.end())
    return;
  if (it != recent.end())
    recent.erase(it);
  recent.push_front(doc);
  if (int(recent.size()) > kKeptDocuments)
    recent.pop_back();
}

QString RegistryKey(const QString &fileName) {
  return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

TUltraIniFile::TUltraIniFile(const QString &FileName) : FileName_(FileName) {
  const QString key = RegistryKey(FileName);
  QMutexLocker lock(&registryMutex);
  auto &registry = Registry();
  Doc_ = registry.value(key).lock();
  if (!Doc_) {
    for (auto it = registry.begin(); it != registry.end();)
      it = it->expired() ? registry.erase(it) : std::next(it);
    Doc_ = std::make_shared<TUltraIniDocument>(key);
    registry.insert(key, Doc_);
  }
  KeepRecent(Doc_);
}

TUltraIniFile::~TUltraIniFile() {
  while (OwnUpdates_ > 0)
    EndUpdate();
}

bool TUltraIniFile::SectionExists(const QString &Section) const {
  QMutexLocker lock(&Doc_->Mutex);
  Doc_->Refresh();
  return Doc_->SectionIndex.contains(Fold(Section));
}

bool TUltraIniFile::ValueExists(const QString &Section, const QString &Key) const {
  QMutexLocker lock(&Doc_->Mutex);
  Doc_->Refresh();
  return Doc_->Find(Section, Key) != nullptr;
}

QStringList TUltraIniFile::ReadSections() const {
  QMutexLocker lock(&Doc_->Mutex);
  Doc_->Refresh();
  QStringList names;
  for (int i = 1; i < int(Doc_->Sections.size()); ++i)
    if (Doc_->SectionIndex.value(Fold(Doc_->Sections[i].Name)) == i)
      names << Doc_->Sections[i].Name;
  return names;
}

QStringList TUltraIniFile::ReadSection(const QString &Section) const {
  QMutexLocker lock(&Doc_->Mutex);
  Doc_->Refresh();
  QStringList keys;
  const auto s = Doc_->SectionIndex.constFind(Fold(Section));
  if (s == Doc_->SectionIndex.constEnd())
    return keys;
  const TUltraIniSection &sec = Doc_->Sections[*s];
  for (int i = 0; i < int(sec.Lines.size()); ++i)
    if (sec.Lines[i].IsKey && sec.Keys.value(Fold(sec.Lines[i].Key)) == i)
      keys << sec.Lines[i].Key;
  return keys;
}

QString TUltraIniFile::ReadString(const QString &Section, const QString &Key,
                                  const QString &Default) const {
  QMutexLocker lock(&Doc_->Mutex);
  Doc_->Refresh();
  const TUltraIniLine *line = Doc_->Find(Section, Key);
  return line ? Unquote(line->Value) : Default;
}

qint32 TUltraIniFile::ReadInteger(const QString &Section, const QString &Key,
                                  qint32 Default) const {
  return TUltraText::StrToIntDef(ReadString(Section, Key, QString()), Default);
}

bool TUltraIniFile::ReadBool(const QString &Section, const QString &Key, bool Default) const {
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

double TUltraIniFile::ReadFloat(const QString &Section, const QString &Key, double Default) const {
  double value;
  return TextToFloat(ReadString(Section, Key, QString()), value) ? value : Default;
}

QDate TUltraIniFile::ReadDate(const QString &Section, const QString &Key,
                              const QDate &Default) const {
  QDate value;
  return TextToDate(ReadString(Section, Key, QString()), value) ? value : Default;
}

bool TUltraIniFile::WriteString(const QString &Section, const QString &Key, const QString &Value) {
  QMutexLocker lock(&Doc_->Mutex);
  return Doc_->Write(Section, Key, Value);
}

bool TUltraIniFile::WriteInteger(const QString &Section, const QString &Key, qint32 Value) {
  return WriteString(Section, Key, QString::number(Value));
}

bool TUltraIniFile::WriteBool(const QString &Section, const QString &Key, bool Value) {
  return WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TUltraIniFile::WriteFloat(const QString &Section, const QString &Key, double Value) {
  return WriteString(Section, Key, FloatToText(Value));
}

bool TUltraIniFile::WriteDate(const QString &Section, const QString &Key, const QDate &Value) {
  return WriteString(Section, Key, DateToText(Value));
}

void TUltraIniFile::BeginUpdate() {
  QMutexLocker lock(&Doc_->Mutex);
  ++Doc_->UpdateDepth;
  ++OwnUpdates_;
}

bool TUltraIniFile::EndUpdate() {
  QMutexLocker lock(&Doc_->Mutex);
  if (OwnUpdates_ == 0)
    return !Doc_->Dirty;
  --OwnUpdates_;
  --Doc_->UpdateDepth;
  return Doc_->UpdateDepth > 0 || Doc_->Commit();
}

bool TUltraIniFile::UpdateFile() {
  QMutexLocker lock(&Doc_->Mutex);
  return Doc_->Commit();
}

bool TUltraIniFile::TextToFloat(const QString &Text, double &Value) {
  QString s = Text.trimmed();
  if (!s.contains(QLatin1Char('.')))
    s.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = QLocale::c().toDouble(s, &ok);
  if (ok)
    Value = v;
  return ok;
}

bool TUltraIniFile::TextToDate(const QString &Text, QDate &Value) {
  // Digit groups: year first (four digits), then month and day.
  int groups[3] = {0, 0, 0};
  int found = 0;
  int yearDigits = 0;
  qsizetype i = 0;
  while (i < Text.size() && found < 3) {
    if (!(Text[i] >= QLatin1Char('0') && Text[i] <= QLatin1Char('9'))) {
      ++i;
      continue;
    }
    int value = 0;
    int digits = 0;
    while (i < Text.size() && Text[i] >= QLatin1Char('0') && Text[i] <= QLatin1Char('9')) {
      if (++digits > 9)
        return false;
      value = value * 10 + (Text[i].unicode() - '0');
      ++i;
    }
    if (found == 0)
      yearDigits = digits;
    groups[found++] = value;
  }
  if (found < 3 || yearDigits != 4)
    return false;
  const QDate date(groups[0], groups[1], groups[2]);
  if (!date.isValid())
    return false;
  Value = date;
  return true;
}

QString TUltraIniFile::FloatToText(double Value) {
  return QString::number(Value, 'g', QLocale::FloatingPointShortest);
}

QString TUltraIniFile::DateToText(const QDate &Value) {
  return Value.isValid() ? TUltraText::FormatDate(Value, true) : QString();
}
