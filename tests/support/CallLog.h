#pragma once

// A fake's record of the calls it was given, in order, each "<operation> <arguments>".

#include <QStringList>

namespace ZydTest {

struct CallLog {
  QStringList Calls;

  // The calls of one operation (the operation's name and its blank taken off).
  QStringList CallsOf(const QString &operation) const {
    QStringList result;
    for (const QString &call : Calls)
      if (call == operation || call.startsWith(operation + ' '))
        result << call.mid(operation.size() + 1);
    return result;
  }
};

} // namespace ZydTest
