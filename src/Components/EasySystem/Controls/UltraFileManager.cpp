#include "Components/EasySystem/Controls/UltraFileManager.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraShell.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

bool ShownOrSaid(const QString &path, bool there, bool (*show)(const QString &, QObject *)) {
  if (there && show(path, nullptr))
    return true;
  const std::unique_ptr<TUltraTextStore> texts(
      UltraNewTextStore(QStringLiteral("fmUltraGlobalRes"), nullptr));
  const QString notice = there ? texts->GetText(QStringLiteral("Prompt_NothingOpensFolders"))
                               : texts->GetText(QStringLiteral("Prompt_PathNotThere"));
  TDialogService::Instance().MessageDlg(notice.arg(QDir::toNativeSeparators(path)),
                                        TMsgDlgType::mtWarning, mbOK);
  return false;
}

} // namespace

bool UltraExploreFolderOrSay(const QString &folder) {
  return ShownOrSaid(folder, !folder.isEmpty() && QFileInfo(folder).isDir(),
                     &TUltraShell::ExploreFolder);
}

bool UltraShowInExplorerOrSay(const QString &fileName) {
  const QFileInfo info(fileName);
  return ShownOrSaid(fileName, !fileName.isEmpty() && info.exists() && !info.isDir(),
                     &TUltraShell::ShowInExplorer);
}
