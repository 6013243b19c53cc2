#pragma once

// What the program reads into memory as a web page (a search's result page, a song page,
// a page a web copy holds), and how it asks for one. A page is held whole before it is
// decoded and scanned, so its size is bounded: no page a site serves comes near
// kMaxWebPageBytes, and an answer that passes it (a page that never ends, a stream at an
// address that looked like a page) fails at that size the way a page that timed out does,
// and what it brought is freed. An answer whose type is no page's (sound, video, pictures,
// other binary data) fails at its header, before its body is read. A page that has not
// arrived whole kWebPageTimeoutMs after it was asked for (one that drips, or never starts)
// is given up the same way.

#include "Components/Platform/Transfer.h"

#include <QString>

inline constexpr qint64 kMaxWebPageBytes = 8 * 1024 * 1024;
inline constexpr int kWebPageTimeoutMs = 30000;

// Why a page could not be got, for the people who asked for it.
enum class TWebPageFailure {
  None = 0,
  Unreachable, // the site's name not found, the connection refused or not made
  HttpError,   // the site answered with an HTTP error (TWebPageFault::Status)
  TooLarge,    // the answer passed kMaxWebPageBytes
  TimedOut,    // no whole page within kWebPageTimeoutMs, or the answer stalled
  NotAPage,    // the answer's media type is no page's
  Unreadable,  // anything else: an empty or broken answer
};

struct TWebPageFault {
  TWebPageFailure Failure = TWebPageFailure::None;
  int Status = 0; // the HTTP status of an HttpError
};

// The failure a transfer's end names (None for a transfer that ended well).
TWebPageFailure WebPageFailureOf(const Platform::TransferResult &Result);

// True when an answer of this media type (TransferHeader::ContentType) can be a page: no
// type given, a text type, or an XML, JSON or script type.
bool IsWebPageType(const QString &ContentType);

// A GET of Url through the program's proxy (GlobalWebProxy) when one is used.
Platform::TransferRequest ProxiedRequest(const QString &Url);
// The same for a page: its body bounded at kMaxWebPageBytes.
Platform::TransferRequest WebPageRequest(const QString &Url);
