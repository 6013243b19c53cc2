#pragma once

// The program's command line as a list of switches. An argument that starts with "-"
// opens a switch (the "-" dropped); the arguments after it are that switch's values:
//
//   -s DEBUG     one switch "s" with the value "DEBUG"
//   -s -DEBUG    two switches, "s" and "DEBUG"
//   abc -x 1 2   "abc" (a leading plain argument is a switch of its own), "x" with 1 and 2
//
// Switch names compare without regard to case (ASCII letters folded).

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QString>
#include <QStringList>
#include <memory>

// One switch with the arguments that followed it; as the root of a command line, the
// list of switches in command-line order.
class TUltraCmdLineParam : public TUltraItemObject {
  ULTRA_CLASS(TUltraCmdLineParam)
  explicit TUltraCmdLineParam(TUltraLinkObject *owner = nullptr);

  QString Switch;     // without its leading "-"
  QStringList Values; // the arguments after the switch

  // Index of the child whose Switch equals Name (case ignored), -1 when absent.
  int IndexOfSwitch(const QString &Name) const;
  // The child at Index, nullptr out of range.
  TUltraCmdLineParam *GetItem(int Index) const;
  // A new parameter made for this list, not yet added.
  std::unique_ptr<TUltraCmdLineParam> NewParam();
  // Appends Param and answers its index; -1 for none.
  int AddParam(std::unique_ptr<TUltraCmdLineParam> Param);

  // By Switch, case ignored; MinInt against another kind of object.
  qint32 Compare(const TUltraLinkObject *other) const override;
  // Copies Switch and Values (with the inherited fields).
  void AssignTo(TUltraComponent &dest) const override;
};

class TUltraCommandLine : public TUltraComponent {
public:
  TUltraCommandLine();

  // Rebuilds the switch list from the running program's arguments.
  void Parse();
  // Rebuilds the switch list from Arguments (the program's own name not included).
  void Parse(const QStringList &Arguments);
  // The switch named Name (given without "-"; case ignored), nullptr when absent.
  TUltraCmdLineParam *FindSwitch(const QString &Name) const;
  // The root whose children are the switches in command-line order.
  TUltraCmdLineParam *Params() const { return FParams.get(); }

  // The running program's file and its arguments without the program's name; read from
  // /proc/self when no application object exists yet.
  static QString ProgramFile();
  static QStringList ProgramArguments();

private:
  std::unique_ptr<TUltraCmdLineParam> FParams;
};
