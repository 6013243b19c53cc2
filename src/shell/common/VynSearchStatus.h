#pragma once

// The status line the search centre writes its prompt and valid-result count to; the
// download centre shows it. Shared here so that neither window includes the other's
// header.

#include <QString>

// What the search centre asks of the download centre's status line.
class IVynSearchStatus {
public:
  virtual ~IVynSearchStatus() = default;
  // The status bar's prompt line (caption and hint) and valid-result counter.
  virtual void ShowPrompt(const QString &text) = 0;
  virtual void ShowValidCount(const QString &text) = 0;
};
