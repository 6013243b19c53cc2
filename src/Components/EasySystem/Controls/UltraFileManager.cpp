#include "Components/EasySystem/Controls/UltraFileManager.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraShell.h"
#include "Components/Platform/DesktopLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

bool UltraExploreFolderOrSay(const QString &folder) {
  return TUltraShell::ExploreFolder(folder) || UltraSayNotShown(folder);
}

bool UltraShowInExplorerOrSay(const QString &fileName) {
  return TUltraShell::ShowInExplorer(fileName) || UltraSayNotShown(fileName);
}

namespace {

QString GlobalText(const char *key) {
  const std::unique_ptr<TUltraTextStore> texts(
      UltraNewTextStore(QStringLiteral("fmUltraGlobalRes"), nullptr));
  return texts->GetText(QLatin1String(key));
}

void Warn(const QString &text) {
  TDialogService::Instance().MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
}

} // namespace

bool UltraSayNotShown(const QString &path) {
  const QString notice = GlobalText(!path.isEmpty() && QFileInfo::exists(path)
                                        ? "Prompt_NothingOpensFolders"
                                        : "Prompt_PathNotThere");
  Warn(notice.arg(QDir::toNativeSeparators(path)));
  return false;
}

void UltraSayOpenerFailed(const QString &path, int exitCode) {
  const QString shown = QDir::toNativeSeparators(path);
  switch (exitCode) {
  case Platform::kOpenerNotRun:
    Warn(GlobalText("Prompt_OpenerNotRun").arg(shown));
    break;
  case Platform::kOpenerCrashed:
    Warn(GlobalText("Prompt_OpenerCrashed").arg(shown));
    break;
  default:
    Warn(GlobalText("Prompt_OpenerFailed").arg(shown).arg(exitCode));
  }
}
