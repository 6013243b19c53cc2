/*
 * Tests and splits URL texts with plain string searches and keeps no state. SplitUrl handles the
 * relative forms first (ResolveParentSteps for "../"), then looks for a scheme, cuts the host part
 * off the path and takes the host part apart from its right end.
 */
#include "online/web/UltraWebUtils.h"

#include <QStringView>
#include <climits>

namespace {

bool IsSchemeChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' ||
         u == u'.';
}

bool StartsWithNoCase(const QString &text, QLatin1StringView prefix) {
  return text.startsWith(prefix, Qt::CaseInsensitive);
}

// Resolves "../" steps: the folder of CurrentPath, then one folder up per step after the
// first; never above "/".
QString ResolveParentSteps(const QString &url, const QString &currentPath) {
  QString remain = currentPath;
  qsizetype slash = remain.lastIndexOf(u'/');
  QStringView rest = QStringView(url).mid(3);
  QString base;
  for (;;) {
    // Example: "/a/b/c.html" with "../x": the first pass leaves "/a/b" and base "/a/", giving
    // "/a/x"; each further "../" cuts one more folder, and with no "/" left the base stays "/".
    remain.truncate(qMax<qsizetype>(slash, 0)); // cut the folder's own "/" and what follows
    slash = remain.lastIndexOf(u'/');
    base = slash < 0 ? QStringLiteral("/") : remain.left(slash + 1);
    if (!rest.startsWith(u"../"))
      break;
    rest = rest.mid(3);
  }
  return base + rest.toString();
}

} // namespace

bool TUltraWebUtils::IsWebUrl(const QString &Text) {
  for (QLatin1StringView prefix :
       {QLatin1StringView("http://"), QLatin1StringView("https://"), QLatin1StringView("www."),
        QLatin1StringView("mms://"), QLatin1StringView("rtsp://")})
    if (StartsWithNoCase(Text, prefix))
      return true;
  return false;
}

TUltraUrlParts TUltraWebUtils::SplitUrl(const QString &Url, const QString &CurrentPath) {
  TUltraUrlParts parts;
  if (Url.isEmpty())
    return parts;
  if (Url.startsWith(u"./")) {
    const qsizetype slash = CurrentPath.lastIndexOf(u'/');
    parts.Path = (slash < 0 ? QStringLiteral("/") : CurrentPath.left(slash + 1)) + Url.mid(2);
    return parts;
  }
  if (Url.startsWith(u"../")) {
    parts.Path = ResolveParentSteps(Url, CurrentPath);
    return parts;
  }

  // Where the host part starts in Url.
  qsizetype start = 0;
  qsizetype scheme = Url.indexOf(u"://");
  // Any character outside IsSchemeChar rejects the scheme and sets Proto "http"; with "://" at the
  // very start the loop is skipped and Proto stays empty.
  for (qsizetype i = 0; scheme > 0 && i < scheme; ++i)
    if (!IsSchemeChar(Url[i])) {
      scheme = -1;
      parts.Proto = QStringLiteral("http");
    }
  if (scheme >= 0) {
    parts.Proto = Url.left(scheme);
    start = scheme + 3;
  } else if (Url.startsWith(u'/')) {
    parts.Proto = QStringLiteral("http");
    // A lone leading "/" is a path on the current host: all of Url becomes Path and Host stays
    // empty.
    if (Url.size() > 1 && Url[1] != u'/') {
      parts.Path = Url;
      return parts;
    }
    start = 1;
  } else if (StartsWithNoCase(Url, QLatin1StringView("http:"))) {
    parts.Proto = QStringLiteral("http");
    // "http:/list" has a seventh character that is not "/", so Path is "/list", everything after
    // "http:".
    if (Url.size() > 6 && Url[6] != u'/') {
      parts.Path = Url.mid(5);
      return parts;
    }
    start = 6;
  } else if (StartsWithNoCase(Url, QLatin1StringView("mailto:"))) {
    parts.Proto = QStringLiteral("mailto");
    start = Url.indexOf(u':') + 1;
  }

  QString s = Url.mid(start);
  qsizetype end = s.indexOf(u'/');
  const qsizetype query = s.indexOf(u'?');
  // The path starts at whichever of "/" and "?" comes first; with neither, Path is empty and all
  // of s is the host part.
  if (query >= 0 && (query < end || end < 0))
    end = query;
  if (end < 0)
    end = s.size();
  parts.Path = s.mid(end);
  s.truncate(end);

  const qsizetype colon = s.lastIndexOf(u':');
  const qsizetype at = s.lastIndexOf(u'@');
  if (colon < 0 && at < 0) {
    parts.Host = s;
    return parts;
  }
  // Both searches run from the right: in "u:p@h:80" the last ":" follows "@", giving Port "80" and
  // Host "h", then "u:p" gives User and Password; a ":" only before "@" means no port.
  if (at < colon) {
    parts.Port = s.mid(colon + 1);
    parts.Host = s.mid(at + 1, colon - at - 1);
    if (at < 0)
      return parts;
  } else {
    parts.Host = s.mid(at + 1);
  }
  s.truncate(at);

  const qsizetype split = s.indexOf(u':');
  if (split < 0) {
    parts.User = s;
  } else {
    parts.User = s.left(split);
    parts.Password = s.mid(split + 1);
  }
  return parts;
}

int TUltraWebUtils::FindOccurrence(const QString &Sub, const QString &Text, int Count) {
  if (Count == -1)
    return Sub.isEmpty() ? 0 : int(Text.lastIndexOf(Sub) + 1);
  if (Count <= 0)
    return 0;
  qint64 found = 0;
  for (qsizetype from = 0; !Sub.isEmpty();) {
    const qsizetype at = Text.indexOf(Sub, from);
    if (at < 0)
      break;
    if (++found == Count)
      return int(at + 1);
    from = at + Sub.size();
  }
  // Searching "ab" in "abxab" for Count 3 finds 2 and returns 5 + 1 = 6; the sum is taken in 64
  // bits and capped at INT_MAX.
  return int(qMin<qint64>(Text.size() + (Count - found), INT_MAX));
}

bool TUltraWebUtils::SplitQuery(const QString &Url, QString &Base, QStringList &Names,
                                QStringList &Values) {
  Base.clear();
  const qsizetype mark = Url.indexOf(u'?');
  if (mark < 0)
    return false;
  Base = Url.left(mark);
  const QStringView query = QStringView(Url).mid(mark + 1);
  // Parts are appended to what Names and Values already hold; "a=1&&b" adds an empty name between
  // "a" and "b", while a final "&" adds nothing.
  for (qsizetype from = 0; from < query.size();) {
    qsizetype amp = query.indexOf(u'&', from);
    if (amp < 0)
      amp = query.size();
    const QStringView part = query.mid(from, amp - from);
    const qsizetype equals = part.indexOf(u'=');
    Names << (equals < 0 ? part : part.left(equals)).toString();
    Values << (equals < 0 ? QString() : part.mid(equals + 1).toString());
    from = amp + 1;
  }
  return true;
}
