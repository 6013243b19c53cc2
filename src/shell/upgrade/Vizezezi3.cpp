// Vizezezi3: the restart helper of a program upgrade. Started by the program as
//   Vizezezi3 <program> +<parameters><method digit> <process id>
// it waits for that process to end, checks the staged upgrade in the program's folder
// again (the information file's signature under the built-in release key,
// every staged file's hash), replaces the listed files by renames and starts the program.
// A failed check replaces nothing and starts nothing.

#include "services/upgrade/UpgradeInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

// A zombie has ended too: its parent has only not collected it yet.
bool ProcessRunning(qint64 pid) {
  if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
    return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return false;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
}

int Refuse(const QString &text) {
  std::fprintf(stderr, "Vizezezi3: %s\n", qPrintable(text));
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 3 || !args.at(1).startsWith(u'+'))
    return Refuse(QStringLiteral("usage: Vizezezi3 <program> +<parameters><method> <process id>"));
  const QFileInfo program(args.at(0));
  bool pidOk = false;
  const qint64 pid = args.at(2).toLongLong(&pidOk);
  if (!pidOk || pid <= 0 || !program.isAbsolute())
    return Refuse(QStringLiteral("bad arguments"));
  if (!args.at(1).endsWith(u'0'))
    return Refuse(QStringLiteral("only a file replacement is installed here"));
  // The program has to be gone before its files are replaced.
  while (ProcessRunning(pid))
    QThread::msleep(50);
  QString error;
  if (!Upgrade::InstallStagedUpgrade(program.absolutePath(), Upgrade::ReleaseKey(), &error))
    return Refuse(error);
  if (!QProcess::startDetached(program.absoluteFilePath(), {}))
    return Refuse(QStringLiteral("the program could not be started"));
  return 0;
}
