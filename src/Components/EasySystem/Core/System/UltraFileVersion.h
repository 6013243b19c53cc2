#pragma once

// Version information of an executable. Our executables carry a version block in the
// VS_VERSIONINFO layout in their ".zyd_version" section (see UltraVersionBlock.h);
// TUltraFileVersion finds it in a given file and walks it, TUltraVersion turns its
// "FileVersion" text into four numbers and a version title.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// Bits of TUltraFileVersion::FileFlags, as the fixed file information stores them.
enum TUltraFileFlag : std::uint32_t {
  uffDebug = 0x1,
  uffPreRelease = 0x2,
  uffPatched = 0x4,
  uffPrivateBuild = 0x8,
  uffInfoInferred = 0x10,
  uffSpecialBuild = 0x20,
};

// Value names by the key index that GetValue takes (1 to 12).
enum TUltraVersionKey {
  uvkComments = 1,
  uvkCompanyName,
  uvkFileDescription,
  uvkFileVersion,
  uvkInternalName,
  uvkLegalCopyright,
  uvkLegalTradeMarks,
  uvkOriginalFilename,
  uvkProductName,
  uvkProductVersion,
  uvkSpecialBuild,
  uvkPrivateBuild,
};

class TUltraFileVersion {
public:
  struct TValueLine {
    QString Line; // name "=" value
    int Table = 0;
  };
  struct TTableLanguage {
    std::uint16_t Language = 0;
    std::uint16_t CodePage = 0;
  };

  // Reads the version block of the file; a file without one (or that cannot be read)
  // leaves everything empty.
  explicit TUltraFileVersion(const QString &fileName);
  // Walks a block given as bytes.
  static TUltraFileVersion FromBlock(const QByteArray &block);

  // The value of the key index's name in the current values; false and empty when absent.
  bool GetValue(int keyIndex, QString &value) const;
  QString Value(int keyIndex) const;
  static QString KeyName(int keyIndex);

  const QByteArray &Block() const { return block_; }
  bool HasFixedInfo() const { return !fixedInfo_.isEmpty(); }
  const QByteArray &FixedInfo() const { return fixedInfo_; }
  const QList<TValueLine> &AllValues() const { return allValues_; }
  const QStringList &CurrentValues() const { return currentValues_; }
  const QList<TTableLanguage> &TableLanguages() const { return tableLanguages_; }
  const QList<std::uint32_t> &Translations() const { return translations_; }
  std::uint32_t FileFlags() const { return fileFlags_; }

  // The block of the file: its ".zyd_version" section for an ELF file, else the first
  // well-formed block found in its bytes; empty when there is none.
  static QByteArray FindBlock(const QString &fileName);

private:
  TUltraFileVersion() = default;
  void ParseBlock();

  QByteArray block_;
  QByteArray fixedInfo_;
  QList<TValueLine> allValues_;
  QStringList currentValues_;
  QList<TTableLanguage> tableLanguages_;
  QList<std::uint32_t> translations_;
  std::uint32_t fileFlags_ = 0;
};

enum TUltraVersionOption : unsigned {
  voBuildNumber = 0x1,
  voSubVersionIndex = 0x2,
};

class TUltraVersion : public QObject {
public:
  // Starts with the version of the running program's own file.
  explicit TUltraVersion(QObject *owner = nullptr);
  ~TUltraVersion() override;

  unsigned Options = voBuildNumber;
  QString ProgramName;

  QString FileName() const { return fileName_; }
  // Stores the name; when the file can be read, takes its version and parses it.
  void SetFileName(const QString &value);

  // MainVersion "." SubVersion [ "." SubVersionIndex ] [ " Build " BuildNumber ].
  QString GetVersionTitle();
  // ProgramName " v" and the version title.
  QString GetTitle();

  // Splits a version text into MainVersion, SubVersion, SubVersionIndex and BuildNumber;
  // a missing or non-numeric part gives -1.
  void ParseVersion(const QString &text);

  int MainVersion = 0;
  int SubVersion = 0;
  int SubVersionIndex = 0;
  int BuildNumber = 0;

  const TUltraFileVersion &FileVersion() const { return *version_; }

private:
  QString fileName_;
  std::unique_ptr<TUltraFileVersion> version_;
};
