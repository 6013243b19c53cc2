/*
 * Each command first asks the desktop through TUltraShell or TUltraSysUtils. Only when it is
 * refused does it show a warning, built from a global text whose %1 is the path or address. The
 * text is chosen by why the request failed: a path that exists or not, an address the platform
 * accepts or not, or how xdg-open ended.
 */
#include "Components/EasySystem/Controls/UltraFileManager.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraShell.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

QString GlobalText(const char *key) {
  // A new text store is made for each message and freed on return.
  const std::unique_ptr<TUltraTextStore> texts(
      UltraNewTextStore(QStringLiteral("fmUltraGlobalRes"), nullptr));
  return texts->GetText(QLatin1String(key));
}

void Warn(const QString &text) {
  // A modal warning with a single OK button.
  TDialogService::Instance().MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
}

} // namespace

bool UltraExploreFolderOrSay(const QString &folder) {
  // The || calls UltraSayNotShown only after a refusal; since it answers false, the result is then
  // false.
  return TUltraShell::ExploreFolder(folder) || UltraSayNotShown(folder);
}

bool UltraShowInExplorerOrSay(const QString &fileName) {
  return TUltraShell::ShowInExplorer(fileName) || UltraSayNotShown(fileName);
}

bool UltraOpenUrlOrSay(const QString &url) {
  if (TUltraSysUtils::OpenUrl(url))
    return true;
  // Trimmed before both the check and the message, so spaces around a pasted address do not change
  // which text is shown.
  const QString shown = url.trimmed();
  Warn(GlobalText(Platform::AcceptsUrl(shown) ? "Prompt_NothingOpensAddresses"
                                              : "Prompt_AddressRefused")
           .arg(shown));
  return false;
}

bool UltraSayNotShown(const QString &path) {
  // An empty path never counts as existing, so it gets the not-there text.
  const QString notice = GlobalText(!path.isEmpty() && QFileInfo::exists(path)
                                        ? "Prompt_NothingOpensFolders"
                                        : "Prompt_PathNotThere");
  Warn(notice.arg(QDir::toNativeSeparators(path)));
  return false;
}

void UltraSayOpenerFailed(Platform::OpenerTarget kind, const QString &target, int exitCode) {
  const bool address = kind == Platform::OpenerTarget::Address;
  const QString shown = address ? target : QDir::toNativeSeparators(target);
  // The two special exit codes get texts holding the target only; any other code also fills %2
  // with its number.
  switch (exitCode) {
  case Platform::kOpenerNotRun:
    Warn(GlobalText(address ? "Prompt_AddressOpenerNotRun" : "Prompt_OpenerNotRun").arg(shown));
    break;
  case Platform::kOpenerCrashed:
    Warn(GlobalText(address ? "Prompt_AddressOpenerCrashed" : "Prompt_OpenerCrashed").arg(shown));
    break;
  default:
    Warn(GlobalText(address ? "Prompt_AddressOpenerFailed" : "Prompt_OpenerFailed")
             .arg(shown)
             .arg(exitCode));
  }
}
