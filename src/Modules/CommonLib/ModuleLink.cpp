/*
 * Writes one line to the debug trace, then fails an assertion with the same text in debug builds.
 */
#include "Modules/CommonLib/ModuleLink.h"

void ReportUnregisteredModuleLink(const QString &progId) {
  const QString text = QStringLiteral("ModuleLink: %1 was connected before its module "
                                      "registered itself; the link stays empty for this run")
                           .arg(progId);
  DebugTrace(text);
  Q_ASSERT_X(false, "CreateModuleLink", qPrintable(text));
}
