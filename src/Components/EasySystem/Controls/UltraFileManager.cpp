#include "Components/EasySystem/Controls/UltraFileManager.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraShell.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

bool UltraExploreFolderOrSay(const QString &folder) {
  return TUltraShell::ExploreFolder(folder) || UltraSayNotShown(folder);
}

bool UltraShowInExplorerOrSay(const QString &fileName) {
  return TUltraShell::ShowInExplorer(fileName) || UltraSayNotShown(fileName);
}

bool UltraSayNotShown(const QString &path) {
  const std::unique_ptr<TUltraTextStore> texts(
      UltraNewTextStore(QStringLiteral("fmUltraGlobalRes"), nullptr));
  const QString notice = !path.isEmpty() && QFileInfo::exists(path)
                             ? texts->GetText(QStringLiteral("Prompt_NothingOpensFolders"))
                             : texts->GetText(QStringLiteral("Prompt_PathNotThere"));
  TDialogService::Instance().MessageDlg(notice.arg(QDir::toNativeSeparators(path)),
                                        TMsgDlgType::mtWarning, mbOK);
  return false;
}
