#pragma once

// Test failures show Qt texts as texts (gtest finds PrintTo by argument lookup).

#include <QString>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}
