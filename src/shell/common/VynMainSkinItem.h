#pragma once

// The list of installed skins, read from "Skins/MainSkins.ini" in the program folder (no
// writer): section "Skins", "Count", then "SkinName<i>" and "SkinTitle<i>" for i = 0 ..
// Count - 1. The list object and each of its skins are of this class; a skin's name is its
// folder under "Skins/", its title the text shown to the user.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QString>

class TVynMainSkinItem : public TUltraItemObject {
  ULTRA_CLASS(TVynMainSkinItem)
  explicit TVynMainSkinItem(TUltraLinkObject *owner = nullptr);

  QString SkinName;
  QString SkinTitle;

  void AssignTo(TUltraComponent &dest) const override;

  // A new skin at the end of the list.
  TVynMainSkinItem *AddSkin();
  // The skin at Index; nullptr out of range.
  TVynMainSkinItem *GetSkin(int index) const;
  // The first skin whose name equals Name ignoring case; -1 when none does.
  int IndexOfSkin(const QString &name) const;
  // Fills the list from the list file. A missing file leaves the list as it is; an entry
  // with an empty name is passed over (the numbering keeps its gap).
  void LoadSkinList();

  // ProgramPath + "Skins/".
  static QString SkinsFolder();
};
