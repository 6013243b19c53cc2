/*
 * Decides whether an answer can be a web page, builds GET requests that go through the program's
 * proxy, with a size bound for pages, and maps a finished transfer's error onto a page failure.
 */
#include "online/web/UltraWebPage.h"

#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"

// Matches by prefix and suffix only: "text/html" and "application/xhtml+xml" pass, while
// "audio/mpeg" reaches the final false.
bool IsWebPageType(const QString &ContentType) {
  if (ContentType.isEmpty() || ContentType.startsWith(QLatin1String("text/")))
    return true;
  // "application/xhtml+xml", "application/json", "application/javascript" and their kin.
  for (const char *kind : {"xml", "json", "javascript", "ecmascript"})
    if (ContentType.endsWith(QLatin1String(kind)))
      return true;
  return false;
}

Platform::TransferRequest ProxiedRequest(const QString &Url) {
  Platform::TransferRequest request;
  request.Url = Url;
  const TUltraWebProxy *proxy = GlobalWebProxy();
  // Without a global proxy, or with one not in use, the request keeps its default proxy mode.
  if (proxy && proxy->ProxyUsed) {
    request.ProxyMode = Platform::TransferProxyMode::Given;
    request.Proxy = {proxy->ProxyAddress, proxy->ProxyPort, proxy->ProxyUserName,
                     proxy->ProxyPassword};
  }
  return request;
}

Platform::TransferRequest WebPageRequest(const QString &Url) {
  Platform::TransferRequest request = ProxiedRequest(Url);
  // A larger body ends the transfer with TransferError::TooLarge.
  request.MaxBodyBytes = kMaxWebPageBytes;
  return request;
}

TWebPageFailure WebPageFailureOf(const Platform::TransferResult &Result) {
  using Platform::TransferError;
  switch (Result.Error) {
  case TransferError::None:
    return TWebPageFailure::None;
  case TransferError::Resolve:
  case TransferError::Connect:
  case TransferError::Tls:
    return TWebPageFailure::Unreachable;
  case TransferError::TimedOut:
  case TransferError::Stalled:
    return TWebPageFailure::TimedOut;
  case TransferError::TooLarge:
    return TWebPageFailure::TooLarge;
  // Every error not named above is reported as Unreadable.
  default:
    return TWebPageFailure::Unreadable;
  }
}
