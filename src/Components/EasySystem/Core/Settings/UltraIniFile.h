#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

class TUltraIniDocument;

// The program's INI engine, with the rules of the Windows profile functions:
// - section and key names match without regard to case ("[General]" is "[general]");
//   names and values are trimmed of blanks around them;
// - a value is the rest of its line after the first "=", stored as it is, unquoted;
//   a value wholly enclosed in a matching pair of quotes ('x' or "x") reads without them;
//   ";" starts a comment only at the start of a line, so "a=b;c" reads as "b;c";
// - the first of two equal sections or keys is the one read and written;
// - a line ends at LF, CR LF or CR alone; lines the engine adds end with CR LF when
//   the file has one, else with CR when the file's lines end so, else with LF;
// - a missing file reads as empty; the first write creates it (mode 0600);
// - lines the engine does not understand, comments and the order of sections and
//   keys are kept when the file is rewritten; untouched lines keep their exact bytes.
// A new key is put after the last non-blank line of its section; a new section is
// appended at the end of the file, after one blank line.
//
// Every TUltraIniFile on one path in this process shares one in-memory copy of the
// file, so a write through one object is seen at once by all others. Each read and each
// write first compares the file's identity (modification time in nanoseconds, size,
// inode) with the copy's and reads the file again when it changed, so an edit made by
// another process or in a text editor is seen by the next read and kept by the next
// write (a file changed within the last few milliseconds, whose time may not show a
// second change yet, is compared byte for byte instead).
// Writes reach the disk at once: under an exclusive lock on "<file>.lock" beside the
// file (which stays there), the file is read again when it changed, the write applied
// and the whole file replaced through Platform::AtomicFile (an existing file keeps its
// mode), so writers in several processes lose none of each other's writes. Between
// BeginUpdate and the matching EndUpdate writes are collected; EndUpdate applies them to
// the file as it is then and writes it once. A failed write returns false and leaves the
// old file whole; the changes stay in memory and are written by the next successful
// write.
//
// One object is meant for one thread at a time; objects on several threads may share
// a path (the shared copy has its own lock).
class TUltraIniFile {
public:
  explicit TUltraIniFile(const QString &FileName);
  ~TUltraIniFile();
  TUltraIniFile(const TUltraIniFile &) = delete;
  TUltraIniFile &operator=(const TUltraIniFile &) = delete;

  QString FileName() const { return FileName_; }

  bool SectionExists(const QString &Section) const;
  bool ValueExists(const QString &Section, const QString &Key) const;
  // Section names in file order (first spelling of each), and a section's key names.
  QStringList ReadSections() const;
  QStringList ReadSection(const QString &Section) const;

  QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
  // TUltraText::StrToIntDef of the value: decimal, or hexadecimal after "0x", "x" or "$"
  // (0xFFFFFFFF is -1); Default when missing or not a number.
  qint32 ReadInteger(const QString &Section, const QString &Key, qint32 Default) const;
  // True when the value is a non-zero integer.
  bool ReadBool(const QString &Section, const QString &Key, bool Default) const;
  // "." decimal point; a "," is accepted too.
  double ReadFloat(const QString &Section, const QString &Key, double Default) const;
  // yyyy-MM-dd; also yyyy-M-d with any separators and a trailing time.
  QDate ReadDate(const QString &Section, const QString &Key, const QDate &Default) const;

  // Writes return false when the file could not be written (the change is kept in
  // memory). Line breaks inside names and values are written as blanks, so one value
  // can never turn into lines of its own. A name the file could not give back (a key
  // that is empty, starts with "[" or ";" or holds "=", a section name with "]") is
  // refused: the write returns false, changes nothing and leaves a DebugTrace line.
  bool WriteString(const QString &Section, const QString &Key, const QString &Value);
  bool WriteInteger(const QString &Section, const QString &Key, qint32 Value);
  bool WriteBool(const QString &Section, const QString &Key, bool Value); // "1" / "0"
  bool WriteFloat(const QString &Section, const QString &Key, double Value);
  bool WriteDate(const QString &Section, const QString &Key, const QDate &Value);

  // Collect writes of every object on this path until the matching EndUpdate, which
  // writes the file once when anything changed; it answers false when that failed.
  void BeginUpdate();
  bool EndUpdate();
  // Writes pending changes now; true when nothing is pending afterwards.
  bool UpdateFile();

  // The value forms of the engine, for stores that keep the same texts elsewhere.
  static bool TextToFloat(const QString &Text, double &Value);
  static bool TextToDate(const QString &Text, QDate &Value);
  static QString FloatToText(double Value);
  static QString DateToText(const QDate &Value);

private:
  QString FileName_;
  std::shared_ptr<TUltraIniDocument> Doc_;
  int OwnUpdates_ = 0; // BeginUpdate calls of this object not yet ended
};
