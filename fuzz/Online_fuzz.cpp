// Feeds one input to the online readers of outside text: the URL helpers (the first line
// is the URL, the rest the current page's path) and the HTML link collector (all of it).
#include "online/web/UltraHtmlParser.h"
#include "online/web/UltraWebUtils.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  const qsizetype newline = text.indexOf(u'\n');
  const QString url = newline < 0 ? text : text.left(newline);
  const QString currentPath = newline < 0 ? QString() : text.mid(newline + 1);

  TUltraWebUtils::IsWebUrl(url);
  const TUltraUrlParts parts = TUltraWebUtils::SplitUrl(url, currentPath);
  if (parts.Host.size() + parts.Path.size() > url.size() + currentPath.size() + 1)
    __builtin_trap(); // a split never makes text up
  for (int count : {-2, -1, 0, 1, 3, 1000})
    if (TUltraWebUtils::FindOccurrence(currentPath, url, count) < 0)
      __builtin_trap();
  QString base;
  QStringList names, values;
  TUltraWebUtils::SplitQuery(url, base, names, values);
  if (names.size() != values.size())
    __builtin_trap();

  UltraCollectHtmlLinks(text);
  return 0;
}
