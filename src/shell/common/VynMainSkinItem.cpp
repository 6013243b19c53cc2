/*
 * Implements the skin list, where one class serves both as the list and as each entry.
 * LoadSkinList replaces the entries with those read from the list file, and GetSkin and
 * IndexOfSkin look entries up by position or by name.
 */
#include "shell/common/VynMainSkinItem.h"

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"

#include <QFileInfo>

TVynMainSkinItem::TVynMainSkinItem(TUltraLinkObject *owner) : TUltraItemObject(owner) {}

void TVynMainSkinItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  // Only a skin target receives the name and the title; any other component gets only the base
  // class's copy.
  if (auto *skin = dynamic_cast<TVynMainSkinItem *>(&dest)) {
    skin->SkinName = SkinName;
    skin->SkinTitle = SkinTitle;
  }
}

TVynMainSkinItem *TVynMainSkinItem::AddSkin() {
  auto item = std::make_unique<TVynMainSkinItem>(this);
  // The raw pointer is read before Add is handed the owning item, so the caller still gets the new
  // skin.
  TVynMainSkinItem *skin = item.get();
  Add(item);
  return skin;
}

TVynMainSkinItem *TVynMainSkinItem::GetSkin(int index) const {
  return dynamic_cast<TVynMainSkinItem *>(Items(index));
}

int TVynMainSkinItem::IndexOfSkin(const QString &name) const {
  for (int i = 0; i < Count(); ++i)
    if (const TVynMainSkinItem *skin = GetSkin(i);
        skin && skin->SkinName.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString TVynMainSkinItem::SkinsFolder() {
  return ProgramPath + QStringLiteral("Skins/");
}

void TVynMainSkinItem::LoadSkinList() {
  const QString listFile = SkinsFolder() + QStringLiteral("MainSkins.ini");
  if (!QFileInfo::exists(listFile))
    return;
  // The old entries are cleared only after the file is found, so a missing file keeps the list it
  // had.
  Clear();
  TUltraRegIniFile list;
  list.SetPath(listFile);
  list.SetSection(QStringLiteral("Skins"));
  const int count = StoredListCount(list.ReadIntegerValue(QStringLiteral("Count"), 0),
                                    list.ReadSection(list.Section()).size());
  for (int i = 0; i < count; ++i) {
    const QString number = QString::number(i);
    const QString name = list.ReadStringValue(QStringLiteral("SkinName") + number, {});
    // A skipped entry shifts the rest: with SkinName0 empty and SkinName1 "Blue", Blue becomes
    // skin 0, so list indexes need not match the file's numbers.
    if (name.isEmpty())
      continue;
    TVynMainSkinItem *skin = AddSkin();
    skin->SkinName = name;
    skin->SkinTitle = list.ReadStringValue(QStringLiteral("SkinTitle") + number, {});
  }
}
