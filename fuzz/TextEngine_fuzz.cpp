// Opens one input as a text dictionary file in the mode its first byte names (1 to 4,
// plain or scrambled as its header says) and walks it: lookups, every key and value, and
// an addition, which reads the whole file into memory.
#include "library/scan/TextEngine.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  static const QString path =
      QDir::tempPath() + QStringLiteral("/TextEngine_fuzz_%1.dic").arg(getpid());
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return 0;
    file.write(reinterpret_cast<const char *>(data) + 1, qint64(size) - 1);
  }
  TTextEngine engine;
  if (!engine.Open(path, data[0] % 4 + 1))
    return 0;
  QByteArray out;
  for (const char *key : {"/music/a", "@root", "m", "zz", "\xff"})
    engine.Find(key, &out);
  const qint32 count = engine.GetCount();
  for (qint32 i = -1; i <= count && i < 256; ++i) {
    engine.GetKey(i, out);
    engine.Find(out);
    engine.GetValue(i, out);
  }
  // A hostile file may hold its keys out of order, so what is added need not be found.
  engine.AddOrSet("/fuzz/added", "v");
  engine.Find("/FUZZ/ADDED");
  return 0;
}
