#pragma once

// URL helpers of the online search, the download engine and the browser's link filters:
// the web-address test, the split of a URL into its parts (resolving "./" and "../"
// against the current page) and the split of a query string. Class methods only; no
// network, no state. Positions count characters from 1, as the callers' texts do.

#include <QString>
#include <QStringList>

// A split URL's parts; every part empty unless the URL gave it.
struct TUltraUrlParts {
  QString Proto;
  QString User;
  QString Password;
  QString Host;
  QString Port;
  QString Path;
};

class TUltraWebUtils {
public:
  TUltraWebUtils() = delete;

  // True when the text starts, in any letter case, with "http://", "https://", "www.",
  // "mms://" or "rtsp://". Anything else (a relative link, an empty text) is not one.
  static bool IsWebUrl(const QString &Text);

  // Splits Url; CurrentPath is the path of the document the URL was found in.
  //  - "./x" and "../x" are resolved against CurrentPath's folder (the text up to its
  //    last "/", "/" when it has none); each further "../" goes one folder up, never above
  //    "/". Only Path is set.
  //  - A scheme is the text before "://" when it holds only lower-case letters, digits,
  //    "+", "-" and "."; any other text there (an upper-case letter) means no scheme,
  //    Proto "http". "/path" and "http:path" are paths of the current host (Proto "http").
  //    "mailto:" gives Proto "mailto".
  //  - The rest is [user[:password]@]host[:port] and a Path that starts at the first "/"
  //    or "?" after it. A text without a scheme is split from its first character.
  static TUltraUrlParts SplitUrl(const QString &Url, const QString &CurrentPath = QString());

  // The position of the first character of the Count-th occurrence of Sub (occurrences do
  // not overlap; with fewer, the length of Text plus the number missing); Count -1: of the
  // last occurrence, 0 when there is none; any other Count: 0. An empty Sub never occurs.
  static int FindOccurrence(const QString &Sub, const QString &Text, int Count);

  // Without "?" in Url: Base empty, false. Otherwise Base is the text before the first
  // "?", and each "&"-separated part of the rest is appended to Names (before its first
  // "=") and Values (after it; empty without "="); true.
  static bool SplitQuery(const QString &Url, QString &Base, QStringList &Names,
                         QStringList &Values);
};
