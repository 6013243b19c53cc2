#include "Components/EasySystem/Core/System/UltraSysUtils.h"

#include "Components/EasySystem/Core/Text/UltraGBK.h"
#include "Components/Platform/DesktopLauncher.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of a readable regular file, -1 otherwise; answered from the file's status and the
// caller's read permission, without opening it (opening a pipe would wait for a writer,
// and an open costs far more than a look at the status on a slow or remote disk).
qint64 ReadableRegularFileSize(const QString &fileName) {
  const QByteArray name = QFile::encodeName(fileName);
  if (name.isEmpty())
    return -1;
  struct stat st;
  if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) != 0)
    return -1;
  return static_cast<qint64>(st.st_size);
}

// First two GBK bytes of a text, as unsigned codes; false when there are fewer.
bool LeadingGbkPair(const QString &text, unsigned &first, unsigned &second) {
  const QByteArray bytes = UltraToGBK(text.left(2));
  if (bytes.size() < 2)
    return false;
  first = static_cast<unsigned char>(bytes[0]);
  second = static_cast<unsigned char>(bytes[1]);
  return true;
}

QString TwoDigits(qint64 v) {
  return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// a / b rounded to the nearest whole number, halves to the even neighbour (a, b > 0).
qint64 DivideRoundHalfEven(qint64 a, qint64 b) {
  qint64 q = a / b;
  const qint64 twice = 2 * (a % b);
  if (twice > b || (twice == b && (q & 1)))
    ++q;
  return q;
}

} // namespace

bool TUltraSysUtils::FileExists(const QString &FileName) {
  return ReadableRegularFileSize(FileName) >= 0;
}

qint64 TUltraSysUtils::FileSize(const QString &FileName) {
  const qint64 size = ReadableRegularFileSize(FileName);
  return size < 0 ? 0 : size;
}

qint64 TUltraSysUtils::ExistingFileSize(const QString &FileName) {
  return ReadableRegularFileSize(FileName);
}

bool TUltraSysUtils::IsGB2312Char(const QString &Text) {
  // The code page keeps ASCII as it is, one byte below the hanzi's lead bytes.
  if (!Text.isEmpty() && Text.at(0).unicode() < 0x80)
    return false;
  unsigned a, b;
  return LeadingGbkPair(Text, a, b) && a >= 0xB0 && a <= 0xFE && b >= 0xA1 && b <= 0xFE;
}

QChar TUltraSysUtils::PinyinInitial(const QString &Text) {
  // First-level hanzi are ordered by pinyin, so each initial covers one code range.
  static const struct {
    unsigned from, to;
    char letter;
  } ranges[] = {
      {0xB0A1, 0xB0C4, 'A'}, {0xB0C5, 0xB2C0, 'B'}, {0xB2C1, 0xB4ED, 'C'}, {0xB4EE, 0xB6E9, 'D'},
      {0xB6EA, 0xB7A1, 'E'}, {0xB7A2, 0xB8C0, 'F'}, {0xB8C1, 0xB9FD, 'G'}, {0xB9FE, 0xBBF6, 'H'},
      {0xBBF7, 0xBFA5, 'J'}, {0xBFA6, 0xC0AB, 'K'}, {0xC0AC, 0xC2E7, 'L'}, {0xC2E8, 0xC4C2, 'M'},
      {0xC4C3, 0xC5B5, 'N'}, {0xC5B6, 0xC5BD, 'O'}, {0xC5BE, 0xC6D9, 'P'}, {0xC6DA, 0xC8BA, 'Q'},
      {0xC8BB, 0xC8F5, 'R'}, {0xC8F6, 0xCBF9, 'S'}, {0xCBFA, 0xCDD9, 'T'}, {0xCDDA, 0xCEF3, 'W'},
      {0xCEF4, 0xD188, 'X'}, {0xD1B9, 0xD4D0, 'Y'}, {0xD4D1, 0xD7F9, 'Z'},
  };
  unsigned a, b;
  if (!LeadingGbkPair(Text, a, b))
    return QChar(0);
  const unsigned code = a * 256 + b;
  for (const auto &r : ranges)
    if (code >= r.from && code <= r.to)
      return QLatin1Char(r.letter);
  return QChar(0);
}

QString TUltraSysUtils::ZeroPad(qint64 Value) {
  const quint64 magnitude =
      Value < 0 ? 0 - static_cast<quint64>(Value) : static_cast<quint64>(Value);
  const QString digits = QString::number(magnitude).rightJustified(8, QLatin1Char('0'));
  return Value < 0 ? QLatin1Char('-') + digits : digits;
}

void TUltraSysUtils::DurationText(bool ShowZeroHours, int Mode, qint64 Amount, int Rate,
                                  QString &Text) {
  Text.clear();
  qint64 seconds = 0;
  if (Mode == 0 && Amount > 0)
    seconds = DivideRoundHalfEven(Amount, 1000);
  else if (Mode == 1 && Amount > 0)
    seconds = DivideRoundHalfEven(Amount, Rate > 0 ? Rate : 18);
  if (seconds <= 0)
    return;
  const qint64 h = seconds / 3600;
  const qint64 m = (seconds % 3600) / 60;
  const qint64 s = seconds % 60;
  if (h > 0)
    Text += TwoDigits(h) + QLatin1Char(':');
  else if (ShowZeroHours)
    Text += QLatin1String("00:");
  Text += TwoDigits(m) + QLatin1Char(':') + TwoDigits(s);
}

QString TUltraSysUtils::IncludeTrailingBackslash(const QString &Path) {
  if (Path.isEmpty() || Path.endsWith(QLatin1Char('/')))
    return Path;
  return Path + QLatin1Char('/');
}

QString TUltraSysUtils::TopFolderName(const QString &Path) {
  return TopFolderName(Path, Platform::ReadMountPoints());
}

QString TUltraSysUtils::TopFolderName(const QString &Path,
                                      const QList<Platform::MountPoint> &Mounts) {
  QString path = Path;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!path.startsWith(QLatin1Char('/')))
    return QString();
  path = QDir::cleanPath(path);
  const QString mount = Platform::MountPointOf(path, Mounts);
  if (mount.isEmpty())
    return QString();
  // Only the folder names below the mount point count; "//" runs are one separator.
  QString rest = path.mid(mount.size());
  while (rest.startsWith(QLatin1Char('/')))
    rest.remove(0, 1);
  QString token;
  NextToken(QStringLiteral("/"), rest, token);
  return token;
}

void TUltraSysUtils::NextToken(const QString &Separator, QString &Text, QString &Token) {
  const qsizetype at = Separator.isEmpty() ? -1 : Text.indexOf(Separator);
  if (at < 0) {
    Token = Text;
    Text.clear();
    return;
  }
  Token = Text.left(at);
  Text = Text.mid(at + Separator.size());
}

bool TUltraSysUtils::OpenUrl(const QString &Url) {
  return Platform::OpenUrl(Url);
}
