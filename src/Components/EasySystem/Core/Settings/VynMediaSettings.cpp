/*
 * Constructors of the player-side sections, each naming its INI section and registering its table,
 * the table passes of the prompt flag group, and the set that builds the six sections. A section
 * learns its owning set by casting its QObject owner, so only sections created by
 * TVynMediaSettings have one.
 */
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"

#include <QStandardPaths>

TVynMediaSetObject::TVynMediaSetObject(QObject *Owner)
    : TUltraSettingObject(Owner), FSettings(dynamic_cast<TVynMediaSettings *>(Owner)) {}

TVynMsgPromptGroup::TVynMsgPromptGroup() {
  // Both flags start at their table default, true.
  ResetSettingTable(*this, SettingTable());
}

void TVynMsgPromptGroup::LoadFromIni(TUltraRegIniFile *IniFile, const QString &Section) {
  LoadSettingTable(IniFile, Section, *this, SettingTable());
}

void TVynMsgPromptGroup::SaveToIni(TUltraRegIniFile *IniFile, const QString &Section) const {
  SaveSettingTable(IniFile, Section, *this, SettingTable());
}

TVynMediaSetGeneral::TVynMediaSetGeneral(QObject *Owner)
    : TVynMediaSetObject(Owner), Proxy(std::make_unique<TUltraWebProxy>()),
      MsgPrompts(std::make_unique<TVynMsgPromptGroup>()) {
  SetSection(QStringLiteral("SearchSetting"));
  SetSettingTable(this, SettingTable());
}

TVynMediaSetSearch::TVynMediaSetSearch(QObject *Owner) : TVynMediaSetObject(Owner) {
  SetSection(QStringLiteral("SearchSetting"));
  SetSettingTable(this, SettingTable());
}

TVynMediaSetDownload::TVynMediaSetDownload(QObject *Owner) : TVynMediaSetObject(Owner) {
  SetSection(QStringLiteral("DownloadSetting"));
  SetSettingTable(this, SettingTable());
}

QString TVynMediaSetDownload::DefaultDownloadTargetFolder() {
  // With a music folder "/home/u/Music" this gives "/home/u/Music/Downloads/"; when Qt finds no
  // music location the result is just "/Downloads/".
  return QStandardPaths::writableLocation(QStandardPaths::MusicLocation) +
         QStringLiteral("/Downloads/");
}

TVynMediaSetDirectPlay::TVynMediaSetDirectPlay(QObject *Owner) : TVynMediaSetObject(Owner) {
  SetSection(QStringLiteral("DirectPlay"));
  SetSettingTable(this, SettingTable());
}

TVynMediaSetWebBrowser::TVynMediaSetWebBrowser(QObject *Owner) : TVynMediaSetObject(Owner) {
  SetSection(QStringLiteral("WebBrowserSetting"));
  SetSettingTable(this, SettingTable());
}

TVynMediaP2PSettings::TVynMediaP2PSettings(QObject *Owner) : TVynMediaSetObject(Owner) {
  SetSection(QStringLiteral("P2P"));
  SetSettingTable(this, SettingTable());
}

TVynMediaSettings::TVynMediaSettings(QObject *Owner) : TUltraSettingsObject(Owner) {
  CreateSections();
}

void TVynMediaSettings::CreateSections() {
  // Clearing first means a second call replaces the sections instead of adding duplicates; the
  // order of AddSection below is the order of loading and saving.
  ClearSections();
  GeneralSet = AddSection(std::make_unique<TVynMediaSetGeneral>(this));
  SearchSet = AddSection(std::make_unique<TVynMediaSetSearch>(this));
  DownloadSet = AddSection(std::make_unique<TVynMediaSetDownload>(this));
  DirectPlaySet = AddSection(std::make_unique<TVynMediaSetDirectPlay>(this));
  WebBrowserSet = AddSection(std::make_unique<TVynMediaSetWebBrowser>(this));
  P2PSet = AddSection(std::make_unique<TVynMediaP2PSettings>(this));
}
