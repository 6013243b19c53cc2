#pragma once

#include <QString>
#include <stdexcept>

// The program's own exception: raised for broken internal state, with a fixed English
// text. Failures of engines come back as results and events instead.
class EUltraException : public std::runtime_error {
public:
  explicit EUltraException(const QString &message) : std::runtime_error(message.toStdString()) {}
  explicit EUltraException(const char *message) : std::runtime_error(message) {}
  QString Message() const { return QString::fromUtf8(what()); }
};
