#pragma once

// GBK bytes of a text, for the few rules that are defined on GBK bytes (the GB2312 test,
// pinyin initials, double-byte URL encoding and percent-decoding). Qt has no GBK codec,
// so these go through glibc iconv.

#include <QByteArray>
#include <QString>
#include <optional>

// The GBK bytes of Text; a character GBK cannot hold becomes "?".
QByteArray UltraToGBK(const QString &Text);

// The text of GBK bytes. A byte that does not start a valid GBK character becomes the
// character with that code (so nothing is lost); Ok, when given, tells whether every byte
// decoded as GBK.
QString UltraFromGBK(const QByteArray &Bytes, bool *Ok = nullptr);

// The text of bytes in a charset that iconv knows by that name (web pages: "GB18030",
// "Big5", "ISO-8859-1", ...); a byte that does not start a valid character becomes U+FFFD.
// None when iconv has no such charset.
std::optional<QString> UltraFromCharset(const QByteArray &Bytes, const QString &Charset);
