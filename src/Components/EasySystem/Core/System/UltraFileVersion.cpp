/*
 * Finds a version block in an executable and walks its nodes into fixed information, value lines,
 * table languages, translations and file flags. FindBlock maps or reads the file, takes the
 * ".zyd_version" section of a 64-bit little-endian ELF file and otherwise searches the bytes for a
 * 32-bit layout root. ParseBlock reads nodes with ReadNode and ForEachChild over the bounded
 * readers of TBytes, so a damaged block yields fewer values rather than reads past its end.
 * TUltraVersion holds one TUltraFileVersion, parses its FileVersion text into four numbers and
 * builds titles from them.
 */
#include "Components/EasySystem/Core/System/UltraFileVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <functional>

namespace {

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
// The fixed part's length in bytes, which both the scan and ParseBlock require of the root's
// value.
constexpr int kFixedInfoSize = 52;

// Little-endian reads that answer 0 past the end, so a damaged block cannot read outside.
struct TBytes {
  const uchar *Data;
  qint64 Size;

  std::uint16_t U16(qint64 at) const {
    if (at < 0 || at + 2 > Size)
      return 0;
    return static_cast<std::uint16_t>(Data[at] | (Data[at + 1] << 8));
  }
  // Built from U16 halves, so a value running past the end loses its upper bytes or all of them
  // instead of reading outside.
  std::uint32_t U32(qint64 at) const { return U16(at) | (std::uint32_t(U16(at + 2)) << 16); }
  std::uint64_t U64(qint64 at) const { return U32(at) | (std::uint64_t(U32(at + 4)) << 32); }
};

// Rounds up to a multiple of 4: 38 gives 40, and 40 stays 40. Values, children and siblings all
// start on such a boundary.
qint64 Align4(qint64 pos) {
  return (pos + 3) & ~qint64(3);
}

// One node of the block: header, key, value and the range of its children.
struct TNode {
  qint64 Start = 0;
  qint64 End = 0; // start + total length
  int ValueLength = 0;
  int Type = 1;
  QString Key;
  qint64 Value = 0;      // offset of the value
  qint64 ValueBytes = 0; // its size in bytes
  qint64 Children = 0;   // offset of the first child
};

// Reads the node at Pos within Limit; false when it is empty or does not fit.
bool ReadNode(const TBytes &b, qint64 pos, qint64 limit, bool wide, TNode &node) {
  // The header needs 4 bytes: the total length and the value length.
  if (pos + 4 > limit)
    return false;
  int length = b.U16(pos);
  // A zero length would never advance the sibling walk, so it ends the list here.
  if (length == 0 || pos + length > limit)
    return false;
  node.Start = pos;
  node.End = pos + length;
  node.ValueLength = b.U16(pos + 2);
  qint64 p = pos + 4;
  node.Key.clear();
  // The 32-bit layout adds a type word and stores the key as 16-bit characters ending in a 0 word.
  // The old layout has an 8-bit key right after the header.
  if (wide) {
    node.Type = b.U16(p);
    p += 2;
    while (p + 2 <= node.End && b.U16(p) != 0) {
      node.Key.append(QChar(b.U16(p)));
      p += 2;
    }
    p += 2;
  } else {
    node.Type = 1; // the old layout knows only texts
    while (p < node.End && b.Data[p] != 0)
      node.Key.append(QLatin1Char(char(b.Data[p++])));
    p += 1;
  }
  // Example: the root key "VS_VERSION_INFO" in the 32-bit layout ends with its terminator at byte
  // 38, so its value starts at 40.
  node.Value = Align4(p);
  // A text value's length counts 16-bit characters in the 32-bit layout, so it is doubled. Binary
  // values, and every old-layout value, count bytes.
  node.ValueBytes = (wide && node.Type == 1) ? qint64(node.ValueLength) * 2 : node.ValueLength;
  // A value claiming more than its node holds is cut at the node's end, so later reads stay inside
  // the node.
  if (node.Value + node.ValueBytes > node.End)
    node.ValueBytes = std::max<qint64>(0, node.End - node.Value);
  node.Children = Align4(node.Value + node.ValueBytes);
  return true;
}

// Calls Visit for each child of Parent until it answers false; false when stopped.
bool ForEachChild(const TBytes &b, const TNode &parent, bool wide,
                  const std::function<bool(const TNode &)> &visit) {
  qint64 pos = parent.Children;
  TNode child;
  while (ReadNode(b, pos, parent.End, wide, child)) {
    if (!visit(child))
      return false;
    // Each sibling starts on the next 4-byte boundary after the previous node's end.
    pos = Align4(child.End);
  }
  return true;
}

QString TextValue(const TBytes &b, const TNode &node, bool wide) {
  QString text;
  if (wide) {
    // Stops at the first 0 character or at the end of the value, whichever comes first.
    for (qint64 p = node.Value; p + 2 <= node.Value + node.ValueBytes; p += 2) {
      std::uint16_t c = b.U16(p);
      if (c == 0)
        break;
      text.append(QChar(c));
    }
  } else {
    // Old-layout texts are 8-bit and are converted with the local encoding up to the first NUL.
    QByteArray bytes(reinterpret_cast<const char *>(b.Data + node.Value), node.ValueBytes);
    text = QString::fromLocal8Bit(
        bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')));
  }
  return text;
}

const QByteArray &WideKey() {
  // Each of the 15 key characters is followed by a 0 byte, then a 2-byte terminator is added. That
  // gives 32 bytes, the key as the 32-bit layout stores it.
  static const QByteArray key = [] {
    QByteArray k;
    for (char c : QByteArray("VS_VERSION_INFO")) {
      k.append(c);
      k.append('\0');
    }
    k.append(2, '\0');
    return k;
  }();
  return key;
}

// The ".zyd_version" section of a 64-bit little-endian ELF file; null when the file is
// such an ELF file without it, empty (not null) when the file is no such ELF file.
QByteArray ElfSection(const TBytes &b, bool &isElf) {
  // 64 bytes is the size of the 64-bit ELF header whose fields are read below.
  isElf = b.Size >= 64 && b.Data[0] == 0x7F && b.Data[1] == 'E' && b.Data[2] == 'L' &&
          b.Data[3] == 'F' && b.Data[4] == 2 && b.Data[5] == 1;
  if (!isElf)
    return {};
  // The section header table's offset, entry size and entry count, and the index of the
  // section-name table, read at their ELF64 header offsets.
  std::uint64_t shoff = b.U64(0x28);
  int shentsize = b.U16(0x3A);
  int shnum = b.U16(0x3C);
  int shstrndx = b.U16(0x3E);
  if (shentsize < 64 || shstrndx >= shnum)
    return {};
  // Offsets and sizes come from the file: compared without a sum that could wrap.
  const auto fits = [&](std::uint64_t offset, std::uint64_t size) {
    const auto total = std::uint64_t(b.Size);
    return offset <= total && size <= total - offset;
  };
  if (shoff == 0 || !fits(shoff, std::uint64_t(shnum) * std::uint64_t(shentsize)))
    return {};
  auto header = [&](int index) { return qint64(shoff) + qint64(index) * shentsize; };
  // Offset and size of the section-name table, taken from its own section header.
  std::uint64_t namesOffset = b.U64(header(shstrndx) + 0x18);
  std::uint64_t namesSize = b.U64(header(shstrndx) + 0x20);
  if (!fits(namesOffset, namesSize))
    return {};
  const QByteArray wanted(".zyd_version");
  for (int i = 0; i < shnum; ++i) {
    std::uint32_t name = b.U32(header(i));
    // The name must fit in the name table together with its terminator, so the compare below reads
    // only inside the table.
    if (name + std::uint64_t(wanted.size()) + 1 > namesSize)
      continue;
    const char *text = reinterpret_cast<const char *>(b.Data + namesOffset + name);
    // Comparing the terminator too means a longer name that begins with ".zyd_version" does not
    // match.
    if (qstrncmp(text, wanted.constData(), wanted.size() + 1) != 0)
      continue;
    std::uint64_t offset = b.U64(header(i) + 0x18);
    std::uint64_t size = b.U64(header(i) + 0x20);
    if (!fits(offset, size))
      return {};
    // QByteArray copies the bytes, so the result outlives the mapping that FindBlock releases.
    return QByteArray(reinterpret_cast<const char *>(b.Data + offset), qsizetype(size));
  }
  return {};
}

// The first place in the bytes where a 32-bit layout root with a valid fixed part starts.
QByteArray ScanForBlock(const TBytes &b) {
  const QByteArray &key = WideKey();
  const uchar *keyBegin = reinterpret_cast<const uchar *>(key.constData());
  const std::boyer_moore_horspool_searcher searcher(keyBegin, keyBegin + key.size());
  // The fixed part starts after the 6-byte header and the 32-byte key, aligned: Align4(38) gives
  // 40.
  const qint64 fixedOffset = Align4(6 + key.size());
  const uchar *end = b.Data + b.Size;
  for (const uchar *at = b.Data;; ++at) {
    at = std::search(at, end, searcher);
    if (at == end)
      return {};
    // The key follows three 16-bit header words, so the node starts 6 bytes before the match. A
    // match within the first 6 bytes cannot be a root.
    qint64 start = (at - b.Data) - 6;
    if (start < 0)
      continue;
    int length = b.U16(start);
    // A candidate is kept only when all of these hold: the fixed part's value length, binary type,
    // a length that fits the file and holds the fixed part, and the signature at the fixed part.
    // Otherwise the search resumes one byte further on.
    if (b.U16(start + 2) != kFixedInfoSize || b.U16(start + 4) != 0 || start + length > b.Size ||
        fixedOffset + kFixedInfoSize > length || b.U32(start + fixedOffset) != kFixedSignature)
      continue;
    return QByteArray(reinterpret_cast<const char *>(b.Data + start), length);
  }
}

} // namespace

QByteArray TUltraFileVersion::FindBlock(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
    return {};
  // Mapping avoids a copy; when it fails, the whole file is read instead. On the mapped path whole
  // is left null, which later chooses the size and the unmap.
  uchar *data = file.map(0, file.size());
  QByteArray whole;
  if (!data) {
    whole = file.readAll();
    data = reinterpret_cast<uchar *>(whole.data());
  }
  TBytes bytes{data, whole.isNull() ? file.size() : whole.size()};
  bool isElf = false;
  QByteArray section = ElfSection(bytes, isElf);
  // An ELF file is never scanned: without the section it gives no block.
  QByteArray block = isElf ? section : ScanForBlock(bytes);
  if (whole.isNull())
    file.unmap(data);
  return block;
}

TUltraFileVersion::TUltraFileVersion(const QString &fileName) {
  block_ = FindBlock(fileName);
  // An empty block leaves every list empty and FileFlags at 0.
  if (!block_.isEmpty())
    ParseBlock();
}

TUltraFileVersion TUltraFileVersion::FromBlock(const QByteArray &block) {
  TUltraFileVersion version;
  version.block_ = block;
  if (!block.isEmpty())
    version.ParseBlock();
  return version;
}

void TUltraFileVersion::ParseBlock() {
  TBytes b{reinterpret_cast<const uchar *>(block_.constData()), block_.size()};
  // The 32-bit layout has a type of 0 or 1 at offset 4. The old layout has key characters there,
  // which read as a larger value.
  bool wide = b.U16(4) < 2; // the old 16-bit layout has the key's first bytes here
  TNode root;
  if (!ReadNode(b, 0, b.Size, wide, root))
    return;
  // The root must be named VS_VERSION_INFO and carry a fixed part of the expected size that begins
  // with the signature. Otherwise nothing is filled in.
  if (root.Key != QLatin1String("VS_VERSION_INFO") || root.ValueLength != kFixedInfoSize ||
      root.ValueBytes != kFixedInfoSize || b.U32(root.Value) != kFixedSignature)
    return;
  fixedInfo_ = block_.mid(root.Value, kFixedInfoSize);

  // Visitors answer false to end the walk at their level. A group other than StringFileInfo or
  // VarFileInfo ends the walk over the root's children.
  ForEachChild(b, root, wide, [&](const TNode &group) {
    if (group.Key == QLatin1String("StringFileInfo")) {
      return ForEachChild(b, group, wide, [&](const TNode &table) {
        // A table key is 8 hex digits: "12345678" gives language 0x1234 and code page 0x5678. A
        // table with a value, or with another key length, ends the table walk.
        if (table.ValueLength != 0 || table.Key.size() != 8)
          return false;
        bool okLanguage = false, okCodePage = false;
        TTableLanguage language;
        language.Language = std::uint16_t(table.Key.left(4).toUInt(&okLanguage, 16));
        language.CodePage = std::uint16_t(table.Key.mid(4).toUInt(&okCodePage, 16));
        // Each string line records the index of its table, so the first table's lines carry index
        // 0.
        int index = tableLanguages_.size();
        tableLanguages_.append(language);
        return ForEachChild(b, table, wide, [&](const TNode &string) {
          QString value;
          if (string.Type == 1) {
            value = TextValue(b, string, wide);
          } else if (string.Type == 0) {
            // Binary values of 1 to 4 bytes are read little-endian and shown as "$" with two hex
            // digits per byte: bytes 0x34 0x12 give "$1234". Other sizes still add a line, with an
            // empty value.
            if (string.ValueLength >= 1 && string.ValueLength <= 4) {
              std::uint32_t raw = 0;
              for (int i = string.ValueLength - 1; i >= 0; --i)
                raw = (raw << 8) | (string.Value + i < b.Size ? b.Data[string.Value + i] : 0);
              value = QLatin1Char('$') + QString::number(raw, 16).toUpper().rightJustified(
                                             2 * string.ValueLength, QLatin1Char('0'));
            }
          } else {
            // A type other than 0 or 1 ends this table's walk.
            return false;
          }
          allValues_.append({string.Key + QLatin1Char('=') + value, index});
          return true;
        });
      });
    }
    if (group.Key == QLatin1String("VarFileInfo")) {
      return ForEachChild(b, group, wide, [&](const TNode &var) {
        // Translation holds 32-bit entries, ValueLength / 4 of them; a trailing partial entry is
        // ignored.
        if (var.Key == QLatin1String("Translation"))
          for (int i = 0; i < var.ValueLength / 4; ++i)
            translations_.append(b.U32(var.Value + 4 * i));
        return true;
      });
    }
    return false;
  });

  // The fixed part's flags mask and flags; only the six bits of TUltraFileFlag are kept.
  std::uint32_t mask = b.U32(root.Value + 24);
  std::uint32_t flags = b.U32(root.Value + 28);
  fileFlags_ = flags & mask & 0x3F;
  // The current values are the lines of the first string table.
  for (const TValueLine &line : allValues_)
    if (line.Table == 0)
      currentValues_.append(line.Line);
}

QString TUltraFileVersion::KeyName(int keyIndex) {
  static const char *const names[] = {"Comments",        "CompanyName",      "FileDescription",
                                      "FileVersion",     "InternalName",     "LegalCopyright",
                                      "LegalTradeMarks", "OriginalFilename", "ProductName",
                                      "ProductVersion",  "SpecialBuild",     "PrivateBuild"};
  // Indexes follow TUltraVersionKey; outside 1 to 12 the name is empty and GetValue answers false.
  if (keyIndex < 1 || keyIndex > 12)
    return {};
  return QString::fromLatin1(names[keyIndex - 1]);
}

bool TUltraFileVersion::GetValue(int keyIndex, QString &value) const {
  value.clear();
  QString name = KeyName(keyIndex);
  if (name.isEmpty())
    return false;
  // Matching "name=" keeps "FileVersion" from matching a longer key such as "FileVersionX". The
  // first matching line wins.
  QString prefix = name + QLatin1Char('=');
  for (const QString &line : currentValues_)
    if (line.startsWith(prefix)) {
      value = line.mid(prefix.size());
      return true;
    }
  return false;
}

QString TUltraFileVersion::Value(int keyIndex) const {
  QString value;
  GetValue(keyIndex, value);
  return value;
}

namespace {

QString OwnFileName() {
  if (QCoreApplication::instance())
    return QCoreApplication::applicationFilePath();
  // Without an application object, the path comes from the target of the /proc/self/exe link.
  return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

} // namespace

// The four numbers stay 0 until ParseVersion runs, as GetVersionTitle and SetFileName do.
TUltraVersion::TUltraVersion(QObject *owner)
    : QObject(owner), version_(std::make_unique<TUltraFileVersion>(OwnFileName())) {}

TUltraVersion::~TUltraVersion() = default;

void TUltraVersion::SetFileName(const QString &value) {
  fileName_ = value;
  QFile file(value);
  // An unreadable file keeps the earlier version and numbers; only the stored name changes.
  if (!file.open(QIODevice::ReadOnly))
    return;
  file.close();
  version_ = std::make_unique<TUltraFileVersion>(value);
  ParseVersion(version_->Value(uvkFileVersion));
}

void TUltraVersion::ParseVersion(const QString &text) {
  auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  // The first non-digit becomes the separator, or '.' when the text is all digits.
  QChar separator = QLatin1Char('.');
  for (QChar c : text)
    if (!isDigit(c)) {
      separator = c;
      break;
    }
  QString rest;
  // Keeps the leading run of digits, spaces and separators: "1.2 beta" keeps "1.2 ".
  for (QChar c : text) {
    if (!isDigit(c) && c != QLatin1Char(' ') && c != separator)
      break;
    rest.append(c);
  }
  rest.remove(QLatin1Char(' '));
  int *targets[] = {&MainVersion, &SubVersion, &SubVersionIndex, &BuildNumber};
  // Example: "2, 5, 0, 117" has the separator ',', becomes "2,5,0,117" and gives 2, 5, 0, 117.
  // "1.2 beta" gives 1, 2, -1, -1.
  for (int *target : targets) {
    int at = rest.indexOf(separator);
    QString part = at < 0 ? rest : rest.left(at);
    rest = at < 0 ? QString() : rest.mid(at + 1);
    bool ok = false;
    int number = part.toInt(&ok);
    *target = (ok && !part.isEmpty()) ? number : -1;
  }
}

QString TUltraVersion::GetVersionTitle() {
  ParseVersion(version_->Value(uvkFileVersion));
  QString title = QString::number(MainVersion) + QLatin1Char('.') + QString::number(SubVersion);
  if (Options & voSubVersionIndex)
    title += QLatin1Char('.') + QString::number(SubVersionIndex);
  if (Options & voBuildNumber)
    title += QStringLiteral(" Build ") + QString::number(BuildNumber);
  return title;
}

QString TUltraVersion::GetTitle() {
  return ProgramName + QStringLiteral(" v") + GetVersionTitle();
}
