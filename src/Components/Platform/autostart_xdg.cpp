/*
 * Writes, reads and removes freedesktop autostart entries, the .desktop files under
 * ConfigHome()/autostart. ExecLineOf turns a command into an Exec value in two layers, argument
 * quoting and then string escaping, and SplitExecLine undoes them in reverse order, so a command
 * written by WriteAutostartEntry reads back the same through AutostartEntryCommand. Entries are
 * written through AtomicFile, so a failed write leaves any earlier entry as it was.
 */
#include "Components/Platform/AtomicFile.h"
#include "Components/Platform/Autostart.h"
#include "Components/Platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Platform {
namespace {

// Exec values are "string" values: backslash, newline, tab and return are escaped.
QString EscapeString(const QString &text) {
  QString out;
  for (QChar c : text) {
    if (c == QLatin1Char('\\'))
      out += QLatin1String("\\\\");
    else if (c == QLatin1Char('\n'))
      out += QLatin1String("\\n");
    else if (c == QLatin1Char('\t'))
      out += QLatin1String("\\t");
    else if (c == QLatin1Char('\r'))
      out += QLatin1String("\\r");
    else
      out += c;
  }
  return out;
}

QString UnescapeString(const QString &text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end is kept as it stands.
    if (text[i] != QLatin1Char('\\') || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const QChar n = text[++i];
    // "\s" reads as a space, though EscapeString never writes it.
    if (n == QLatin1Char('s'))
      out += QLatin1Char(' ');
    else if (n == QLatin1Char('n'))
      out += QLatin1Char('\n');
    else if (n == QLatin1Char('t'))
      out += QLatin1Char('\t');
    else if (n == QLatin1Char('r'))
      out += QLatin1Char('\r');
    else
      out += n;
  }
  return out;
}

bool NeedsQuotes(const QString &arg) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  // An empty argument is quoted so that it survives as "" rather than vanishing.
  if (arg.isEmpty())
    return true;
  for (QChar c : arg)
    if (reserved.contains(c))
      return true;
  return false;
}

} // namespace

QString ExecLineOf(const QStringList &command) {
  QStringList parts;
  for (qsizetype i = 0; i < command.size(); ++i) {
    QString arg = command[i];
    arg.replace(QLatin1Char('%'), QLatin1String("%%")); // "%" starts a field code
    // The program is always quoted. Example: {"/usr/bin/app", "--x=50%"} gives "/usr/bin/app"
    // --x=50%% before escaping, since neither "%" nor "=" needs quotes.
    if (i == 0 || NeedsQuotes(arg)) {
      QString quoted = QStringLiteral("\"");
      for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
          quoted += QLatin1Char('\\');
        quoted += c;
      }
      arg = quoted + QLatin1Char('"');
    }
    parts << arg;
  }
  // String escaping comes after quoting, so a backslash in an argument ends up as four: a\b is
  // first quoted to "a\\b" and then escaped to "a\\\\b".
  return EscapeString(parts.join(QLatin1Char(' ')));
}

QStringList SplitExecLine(const QString &execLine) {
  const QString line = UnescapeString(execLine);
  QStringList args;
  QString current;
  bool inArg = false;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      // Inside quotes a backslash takes the next character literally; a backslash at the end of
      // the line is dropped.
      if (c == QLatin1Char('\\') && i + 1 < line.size())
        current += line[++i];
      else if (c == QLatin1Char('"'))
        quoted = false;
      else
        current += c;
    } else if (c == QLatin1Char('"')) {
      // Setting inArg here makes "" yield an empty argument.
      quoted = inArg = true;
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      // A run of spaces or tabs gives no empty arguments.
      if (inArg)
        args << current;
      current.clear();
      inArg = false;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (inArg)
    args << current;
  // Only "%%" is undone; any other field code such as %u stays as written.
  for (QString &arg : args)
    arg.replace(QLatin1String("%%"), QLatin1String("%"));
  return args;
}

QString AutostartEntryPath(const QString &name) {
  // A name that could leave the autostart folder or holds a NUL gives an empty path, which every
  // caller below treats as a failure.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
    return QString();
  return ConfigHome() + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

bool WriteAutostartEntry(const QString &name, const QString &program,
                         const QStringList &arguments) {
  const QString path = AutostartEntryPath(name);
  if (path.isEmpty() || program.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
    return false;
  AtomicFile file(path);
  if (!file.open())
    return false;
  QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
  text += QStringLiteral("Name=") + EscapeString(name) + QLatin1Char('\n');
  text +=
      QStringLiteral("Exec=") + ExecLineOf(QStringList{program} + arguments) + QLatin1Char('\n');
  text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
  const QByteArray bytes = text.toUtf8();
  return file.write(bytes.constData(), bytes.size()) && file.commit();
}

bool RemoveAutostartEntry(const QString &name) {
  const QString path = AutostartEntryPath(name);
  if (path.isEmpty())
    return false;
  // True whenever the file is gone afterwards, also when there was none to remove.
  QFile::remove(path);
  return !QFileInfo::exists(path);
}

bool AutostartEntryExists(const QString &name) {
  const QString path = AutostartEntryPath(name);
  return !path.isEmpty() && QFileInfo(path).isFile();
}

QStringList AutostartEntryCommand(const QString &name) {
  const QString path = AutostartEntryPath(name);
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
    return {};
  bool inEntry = false;
  QString exec;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Only keys of the [Desktop Entry] group count; lines of any other group are skipped.
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry)
      continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
      continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    // Hidden=true wins even over an Exec key read before it.
    if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
      return {}; // the user switched the entry off
    // With several Exec keys the last one counts; none at all gives an empty command.
    if (key == QLatin1String("Exec"))
      exec = value;
  }
  return SplitExecLine(exec);
}

} // namespace Platform
