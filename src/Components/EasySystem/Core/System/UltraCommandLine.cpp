/*
 * Splits the program's arguments into switches, each holding the plain arguments that follow it,
 * kept as child items of one root TUltraCmdLineParam. Parse drops any earlier result, and
 * FindSwitch looks a switch up without regard to case. Without a QCoreApplication, the program's
 * path and arguments are read from /proc/self.
 */
#include "Components/EasySystem/Core/System/UltraCommandLine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

TUltraCmdLineParam::TUltraCmdLineParam(TUltraLinkObject *owner) : TUltraItemObject(owner) {}

int TUltraCmdLineParam::IndexOfSwitch(const QString &Name) const {
  for (int i = 0; i < Count(); ++i)
    if (UltraCompareTextNoCase(GetItem(i)->Switch, Name) == 0)
      return i;
  return -1;
}

TUltraCmdLineParam *TUltraCmdLineParam::GetItem(int Index) const {
  return static_cast<TUltraCmdLineParam *>(Items(Index));
}

std::unique_ptr<TUltraCmdLineParam> TUltraCmdLineParam::NewParam() {
  return std::make_unique<TUltraCmdLineParam>(this);
}

int TUltraCmdLineParam::AddParam(std::unique_ptr<TUltraCmdLineParam> Param) {
  if (!Param)
    return -1;
  return Add(Param);
}

qint32 TUltraCmdLineParam::Compare(const TUltraLinkObject *other) const {
  const auto *param = dynamic_cast<const TUltraCmdLineParam *>(other);
  if (!param)
    return MinInt;
  return UltraCompareTextNoCase(Switch, param->Switch);
}

void TUltraCmdLineParam::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *param = dynamic_cast<TUltraCmdLineParam *>(&dest)) {
    param->Switch = Switch;
    param->Values = Values;
  }
}

TUltraCommandLine::TUltraCommandLine() : FParams(std::make_unique<TUltraCmdLineParam>()) {}

void TUltraCommandLine::Parse() {
  Parse(ProgramArguments());
}

void TUltraCommandLine::Parse(const QStringList &Arguments) {
  FParams->Clear();
  TUltraCmdLineParam *current = nullptr;
  // A leading '-' starts a new switch without the dash; any other argument joins the last switch's
  // Values, or becomes a switch itself when none came before. Example: "in out -v 2" gives switch
  // "in" with value "out" and switch "v" with value "2". Empty arguments are skipped.
  for (const QString &arg : Arguments) {
    if (arg.isEmpty())
      continue;
    if (current && !arg.startsWith(QLatin1Char('-'))) {
      current->Values << arg;
      continue;
    }
    auto param = FParams->NewParam();
    param->Switch = arg.startsWith(QLatin1Char('-')) ? arg.mid(1) : arg;
    // Taken before the move, because AddParam takes ownership of the parameter.
    current = param.get();
    FParams->AddParam(std::move(param));
  }
}

TUltraCmdLineParam *TUltraCommandLine::FindSwitch(const QString &Name) const {
  return FParams->GetItem(FParams->IndexOfSwitch(Name));
}

QString TUltraCommandLine::ProgramFile() {
  if (QCoreApplication::instance())
    return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QStringList TUltraCommandLine::ProgramArguments() {
  QStringList args;
  if (QCoreApplication::instance()) {
    args = QCoreApplication::arguments();
  } else {
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
      QByteArray bytes = cmdline.readAll();
      // /proc/self/cmdline ends every argument with a NUL, so the final one is cut off, or split
      // would give an empty last argument.
      if (bytes.endsWith('\0'))
        bytes.chop(1);
      for (const QByteArray &arg : bytes.split('\0'))
        args << QString::fromLocal8Bit(arg);
    }
  }
  if (!args.isEmpty())
    args.removeFirst(); // the program's own name
  return args;
}
