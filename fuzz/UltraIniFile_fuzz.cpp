// Feeds the INI engine's parser (compiled with the instrumentation) and checks its writes:
// the input's first byte picks the two writes, the rest is the file. Every key the file
// gives is read; then two values are written (to a key the file has or a new one, in a
// section it has or a new one), and a fresh reader of the file written reads both values
// and every other key with the value it had.
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "FuzzFiles.h"

#include <QFile>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct TValue {
  QString Section, Key, Value;
};

void Check(bool holds) {
  if (!holds)
    __builtin_trap();
}

std::vector<TValue> ReadAll(const TUltraIniFile &ini) {
  std::vector<TValue> values;
  for (const QString &section : ini.ReadSections())
    for (const QString &key : ini.ReadSection(section))
      values.push_back({section, key, ini.ReadString(section, key, {})});
  return values;
}

bool Same(const TValue &value, const TValue &written) {
  return value.Section.trimmed().compare(written.Section.trimmed(), Qt::CaseInsensitive) == 0 &&
         value.Key.trimmed().compare(written.Key.trimmed(), Qt::CaseInsensitive) == 0;
}

// The file's section and key at Pick, or new names.
TValue Target(const std::vector<TValue> &values, const QStringList &sections, int pick, int nth) {
  const QString value = QStringLiteral("written%1").arg(nth);
  switch (pick % 3) {
  case 0:
    if (!values.empty())
      return {values[size_t(pick / 3) % values.size()].Section,
              values[size_t(pick / 3) % values.size()].Key, value};
    break;
  case 1:
    if (!sections.isEmpty())
      return {sections[(pick / 3) % sections.size()], QStringLiteral("NewKey%1").arg(nth), value};
    break;
  }
  return {QStringLiteral("NewSection%1").arg(nth), QStringLiteral("Key"), value};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const QByteArray file(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
  const QString name = FuzzInputFile(file, "ini");
  std::vector<TValue> before;
  QStringList sections;
  TValue written[2];
  bool done[2] = {};
  {
    TUltraIniFile ini(name);
    before = ReadAll(ini);
    sections = ini.ReadSections();
    for (int i = 0; i < 2; ++i) {
      written[i] = Target(before, sections, i == 0 ? data[0] & 0x0f : data[0] >> 4, i + 1);
      done[i] = ini.WriteString(written[i].Section, written[i].Key, written[i].Value);
    }
  }
  QFile::remove(name + QStringLiteral(".lock"));
  // A reader that shares no copy with the writer: the written bytes under another name.
  QFile written_file(name);
  Check(written_file.open(QIODevice::ReadOnly));
  const QString fresh = FuzzInputFile(written_file.readAll(), "ini-fresh");
  const TUltraIniFile ini(fresh);
  for (int i = 0; i < 2; ++i)
    if (done[i] && !(i == 0 && done[1] && Same(written[0], written[1])))
      Check(ini.ReadString(written[i].Section, written[i].Key, {}) == written[i].Value);
  for (const TValue &value : before) {
    if ((done[0] && Same(value, written[0])) || (done[1] && Same(value, written[1])))
      continue;
    Check(ini.ReadString(value.Section, value.Key, QStringLiteral("\x01missing")) == value.Value);
  }
  return 0;
}
