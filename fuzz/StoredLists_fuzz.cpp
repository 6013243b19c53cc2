// The numbered lists the program reads from settings and data files: the first byte picks
// the reader, the rest is the file. Counts in the file are hints: no reader may make more
// entries than the cap, whatever the file says.
#include "Components/EasySystem/Controls/UltraTipsShow.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Settings/UltraHistoryMan.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "FuzzFiles.h"
#include "online/search/VynSearchModules.h"
#include "shell/common/VynMainSkinItem.h"
#include "app/VynTargetFolderHistory.h"

#include <QApplication>
#include <QDir>
#include <cstddef>
#include <cstdint>

namespace {

QString program; // the program folder of the run: its skin and language lists are the input

void Within(qsizetype count) {
  if (count > kMostStoredListItems)
    __builtin_trap();
}

// The program folder's file Name holds Text (a new file each time).
QString PutProgramFile(const QString &name, const QByteArray &text) {
  const QString path = program + name;
  QDir().mkpath(QFileInfo(path).path());
  QFile::remove(path);
  QFile::rename(FuzzInputFile(text, "list"), path);
  return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  // Widgets for the tips' pictures; nothing is shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(*argc, *argv); // lives for the run
  const QString folder = QDir::tempPath() + QStringLiteral("/zyd-fuzz-StoredLists-%1/").arg(getpid());
  program = folder + QStringLiteral("program/");
  QDir().mkpath(program);
  qputenv("ZYD_PLAYER_HOME", (folder + QStringLiteral("home")).toUtf8());
  InitGlobalPaths(program + QStringLiteral("zydplayer"), {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const QByteArray text(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
  switch (data[0] % 8) {
  case 0: {
    TVynTargetFolderHistoryItem history;
    history.LoadHistory(FuzzInputFile(text, "folders"), QStringLiteral("/music/"));
    Within(history.Count());
    break;
  }
  case 1: {
    TUltraTipsData tips;
    tips.FileName = FuzzInputFile(text, "tips");
    tips.LoadTips();
    Within(tips.Items().Count());
    tips.NextTip();
    break;
  }
  case 2: {
    TVynSearchHistoriesManager presets;
    presets.PresetFileName = FuzzInputFile(text, "presets");
    TVynKeywordListModel box;
    presets.LoadPresets(&box);
    Within(box.Count());
    break;
  }
  case 3: {
    TUltraMRUItem history;
    history.RegIniFile->SetPath(FuzzInputFile(text, "keywords"));
    history.RegIniFile->SetSection(QStringLiteral("SearchKeyList"));
    history.LoadFromIni();
    Within(history.Count());
    break;
  }
  case 4: {
    PutProgramFile(QStringLiteral("Skins/MainSkins.ini"), text);
    TVynMainSkinItem skins;
    skins.LoadSkinList();
    Within(skins.Count());
    break;
  }
  case 5: {
    PutProgramFile(LanguageIniName, text);
    TVynLanguageItem languages;
    languages.LoadLanguages();
    Within(languages.Count());
    break;
  }
  case 6: {
    TVynLocalSettings settings;
    settings.SetOptionsFileName(FuzzInputFile(text, "local"));
    settings.MonitorSetting->SetCustomFolderMonitored(true);
    settings.Load();
    Within(settings.MonitorSetting->CustomFolders.size());
    break;
  }
  default: {
    TVynMediaSettings settings;
    settings.SetOptionsFileName(FuzzInputFile(text, "media"));
    settings.LoadSettings();
    break;
  }
  }
  return 0;
}
