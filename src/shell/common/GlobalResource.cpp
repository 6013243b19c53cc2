#include "shell/common/GlobalResource.h"

#include "Components/EasySystem/Controls/SkinManager.h"
#include "Components/EasySystem/Controls/UltraBalloonHint.h"
#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/VynTransmitAdapter.h"
#include "Components/EasySystem/Core/System/UltraCommandLine.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraShell.h"
#include "Modules/CommonLib/VynModuleCallGlobal.h"
#include "shell/common/VynMainSkinItem.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "shell/common/VynWebWindows.h"

#include <QActionGroup>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QWidget>
#include <array>

TfmGlobalResource *fmGlobalResource = nullptr;

TVynMediaSettings *MediaSettings() {
  return fmGlobalResource ? fmGlobalResource->MediaSettings() : nullptr;
}

const QString TfmGlobalResource::kAutorunName = QStringLiteral("ZydPlayer");
const QString TfmGlobalResource::kAutorunParams = QStringLiteral("-s");

namespace {

// The media-type keys by media-class number.
const std::array<const char *, 5> kMediaTypeKeys = {
    "MediaType_Custom", "MediaType_Audio", "MediaType_Video", "MediaType_Accompaniment",
    "MediaType_MyCreatedSongs"};

// The play queue's commands until the program's start hands them in: nothing to stop or
// play.
class TNoPlayCenterWindow : public IVynPlayCenterWindow {
public:
  // Every command is ignored; AddLibrarySong answers -1, an index no queue holds.
  void actStopExecute(TVynSongsManager *) override {}
  void PlayIndex(int) override {}
  int AddLibrarySong(TVynSongItem *) override { return -1; }
  void Clear() override {}
  void ListEdited() override {}
};

} // namespace

TfmGlobalResource::TfmGlobalResource(QObject *owner) : QObject(owner) {
  setObjectName(QStringLiteral("fmGlobalResource"));
  slMain = UltraNewTextStore(QStringLiteral("fmGlobalResource"), this);
  smMain = new TSkinManager(this);

  // Both settings objects read the same options file, so they must get the name before loading.
  optionsFileName_ = OptionsIniName;
  mediaSettings_ = new TVynMediaSettings(this);
  mediaSettings_->SetOptionsFileName(optionsFileName_);
  mediaSettings_->LoadSettings();
  localSettings_ = new TVynLocalSettings(this);
  localSettings_->SetOptionsFileName(optionsFileName_);
  localSettings_->Load();
  // Runs only after the media settings are loaded, since it copies their proxy.
  ApplyProxy();

  skinList_ = std::make_unique<TVynMainSkinItem>();
  skinList_->LoadSkinList();
  transmitAdapter_ = new TVynTransmitAdapter(this);
  balloonHint_ = std::make_unique<TUltraBalloonHint>();
  notifier_ = new TUltraNotifier(this);
}

TfmGlobalResource::~TfmGlobalResource() {
  // Resets the global pointer only if it still names this object, leaving any newer instance in
  // place.
  if (fmGlobalResource == this)
    fmGlobalResource = nullptr;
  // The adapters let go of their trees before the trees' windows may go.
  treeAdapters_.clear();
}

int TfmGlobalResource::ShowMessageDlg(const QString &text, TMsgDlgType dlgType,
                                      TMsgDlgButtons buttons) {
  return TDialogService::Instance().MessageDlg(text, dlgType, buttons);
}

TUltraTrayIcon *TfmGlobalResource::GetTrayIcon() const {
  return notifier_->TrayIcon();
}

QString TfmGlobalResource::GetCachesFolder() const {
  return UserDataPath + QStringLiteral("Caches/");
}

bool TfmGlobalResource::IsAutorun() const {
  return TUltraShell::IsAutorun(kAutorunName, TUltraCommandLine::ProgramFile(), kAutorunParams);
}

bool TfmGlobalResource::UpdateAutorun() {
  return TUltraShell::SetAutorun(kAutorunName, TUltraCommandLine::ProgramFile(),
                                 mediaSettings_->GeneralSet->RunMeWhenStartup, kAutorunParams);
}

void TfmGlobalResource::ApplySkin() {
  const QString name = mediaSettings_->GeneralSet->MainSkinName;
  if (name.isEmpty())
    return;
  // For example, the name "Blue" gives SkinsFolder() + "Blue/"; if that folder is missing,
  // SkinsFolder() + "Default/" is used instead.
  QString folder = TVynMainSkinItem::SkinsFolder() + name + QLatin1Char('/');
  if (!QFileInfo(folder).isDir())
    folder = TVynMainSkinItem::SkinsFolder() + QStringLiteral("Default/");
  // Skipped when the fallback is missing too, or when it is already the active skin, so the same
  // skin is never loaded twice.
  if (!QFileInfo(folder).isDir() || folder == smMain->SkinDirectory())
    return;
  smMain->Activate(folder); // a folder it cannot read leaves the current skin
}

void TfmGlobalResource::ApplyProxy() {
  // With no global resource form or no proxy object on it, only the web engine's proxy is set.
  if (fmUltraGlobalRes && fmUltraGlobalRes->Proxy)
    fmUltraGlobalRes->Proxy->Assign(*mediaSettings_->GeneralSet->Proxy);
  ApplyApplicationProxy(*mediaSettings_->GeneralSet->Proxy); // the web engine's pages
  if (IVynWebWindows *web = VynWebWindows())
    web->FollowApplicationProxy();
}

void TfmGlobalResource::SetSongSourceControl(TVynSongSource source, QWidget *control) {
  // The enum's value is the array index (0 library browser, 1 play queue, 2 completed downloads);
  // a QPointer clears itself when its control is destroyed.
  songSources_[int(source)] = control;
}

QWidget *TfmGlobalResource::SongSourceControl(TVynSongSource source) const {
  return songSources_[int(source)];
}

bool TfmGlobalResource::IsSongSourceControl(QObject *source, const QMimeData *data) const {
  // With a source widget, only pointer identity counts; the payload is not checked.
  if (source) {
    for (const QPointer<QWidget> &control : songSources_)
      if (control && control == source)
        return true;
    return false;
  }
  // A drop without a source widget: the payload tells which tree it came from.
  if (const auto payload = TUltraTreeDragData::FromMimeData(data)) {
    // A payload counts only while that window's control is still registered: a queue drop with no
    // queue control is refused.
    switch (payload->SourceKind) {
    case dskPlayQueue:
      return SongSourceControl(TVynSongSource::PlayQueue) != nullptr;
    case dskCompletedDownloads:
      return SongSourceControl(TVynSongSource::CompletedDownloads) != nullptr;
    default:
      return false;
    }
  }
  return false;
}

bool TfmGlobalResource::IsSongSourceControl(const QDropEvent *event) const {
  return event && IsSongSourceControl(event->source(), event->mimeData());
}

TUltraSkinTreeAdapter *TfmGlobalResource::NewTreeAdapter(TUltraVirtualTree *tree) {
  // Each adapter is a separate heap object, so the pointer returned stays valid when the vector
  // grows.
  treeAdapters_.push_back(std::make_unique<TUltraSkinTreeAdapter>());
  TUltraSkinTreeAdapter *adapter = treeAdapters_.back().get();
  adapter->SetTree(tree);
  return adapter;
}

void TfmGlobalResource::AttachTreeScrollBars(TUltraVirtualTree *tree, TSkinScrollBar *vertBar,
                                             TSkinScrollBar *horzBar) {
  TUltraSkinTreeAdapter *adapter = NewTreeAdapter(tree);
  // Either bar may be null; each given bar is hidden until the adapter shows it.
  for (TSkinScrollBar *bar : {vertBar, horzBar})
    if (bar)
      bar->hide();
  adapter->SetVertScrollBar(vertBar);
  adapter->SetHorzScrollBar(horzBar);
  adapter->HookScrollBars();
}

TUltraSkinTreeAdapter *TfmGlobalResource::CreateTreeAdapter(
    TUltraVirtualTree *tree, decltype(TUltraSkinTreeAdapter::OnCompared) onCompared,
    decltype(TUltraSkinTreeAdapter::OnBeforeSort) onBeforeSort,
    decltype(TUltraSkinTreeAdapter::OnAfterSort) onAfterSort,
    decltype(TUltraSkinTreeAdapter::OnSortedNode) onSortedNode) {
  TUltraSkinTreeAdapter *adapter = NewTreeAdapter(tree);
  adapter->HookHeaderSort();
  adapter->OnCompared = std::move(onCompared);
  adapter->OnBeforeSort = std::move(onBeforeSort);
  adapter->OnAfterSort = std::move(onAfterSort);
  adapter->OnSortedNode = std::move(onSortedNode);
  return adapter;
}

// A shown column is widened, when needed, to its header's size hint: no caption is cut.
void TfmGlobalResource::SetTreeColumnTitles(TUltraVirtualTree *tree, const QStringList &titles) {
  // A count mismatch changes nothing: 3 titles for a 4-column tree leave all 4 captions as they
  // were.
  if (!tree || titles.size() != tree->ColumnCount())
    return;
  QHeaderView &header = *tree->header();
  for (int column = 0; column < titles.size(); ++column) {
    tree->SetColumnText(column, titles[column]);
    // The header may hold fewer sections than the tree has columns, so the index is checked before
    // the header is asked.
    if (column < header.count() && !header.isSectionHidden(column) &&
        header.sectionSize(column) < header.sectionSizeHint(column))
      header.resizeSection(column, header.sectionSizeHint(column));
  }
}

void TfmGlobalResource::FillColumnMenu(QMenu *menu, TUltraVirtualTree *tree, int groupIndex,
                                       const std::function<void(QAction *)> &onClick) {
  if (!menu || !tree)
    return;
  menu->clear();
  // The group of an earlier fill goes with its items.
  qDeleteAll(menu->findChildren<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly));
  auto *group = new QActionGroup(menu);
  group->setExclusive(true);
  for (int column = 0; column < tree->ColumnCount(); ++column) {
    QAction *item = menu->addAction(tree->ColumnText(column));
    item->setData(column);
    item->setCheckable(true);
    item->setActionGroup(group);
    item->setProperty("GroupIndex", groupIndex);
    if (onClick)
      connect(item, &QAction::triggered, item, [onClick, item] { onClick(item); });
  }
}

QString TfmGlobalResource::GetMediaTypeTitle(int index) const {
  // Index 2 gives the key "MediaType_Video", looked up in slMain; -1 or 5 give an empty string.
  if (index < 0 || index >= int(kMediaTypeKeys.size()))
    return {};
  return slMain->GetText(QString::fromLatin1(kMediaTypeKeys[size_t(index)]));
}

void TfmGlobalResource::CreateSignaler() {
  // The flag makes repeated calls, such as the one from StartUp, start the signaler only once.
  if (signalerStarted_)
    return;
  signalerStarted_ = true;
  transmitAdapter_->StartSignaler();
}

void TfmGlobalResource::StartUp() {
  CreateSignaler();
  // The module-call object is made only if none exists, so an earlier one is reused.
  if (!VynModuleCallGlobal)
    VynModuleCallGlobal = std::make_unique<TVynModuleCallGlobal>();
  VynModuleCallGlobal->ConnectMediaFormats();
}

QString TfmGlobalResource::HelpAddress(const QString &key, const QString &builtIn) {
  const TUltraTextStore *texts = fmGlobalResource ? fmGlobalResource->slMain : nullptr;
  // A key that is missing, or present but empty, falls back to builtIn, as does calling this
  // before the form exists.
  const QString address = texts && texts->HasText(key) ? texts->GetText(key) : QString();
  return address.isEmpty() ? builtIn : address;
}

IVynPlayCenterWindow &TfmGlobalResource::PlayCenter() {
  if (playQueue_)
    return *playQueue_;
  if (!noPlayCenter_)
    noPlayCenter_ = std::make_unique<TNoPlayCenterWindow>();
  return *noPlayCenter_;
}

std::unique_ptr<IVynMediaFunctionEx> TfmGlobalResource::CreateMediaFunctionEx() {
  return std::make_unique<TVynMediaFunctionEx>();
}

void TfmGlobalResource::ShowTrayNotice(const QString &text) {
  // The notifier shows the notice through the tray icon it was given.
  notifier_->ShowNotice(
      {ApplicationTitle, text, TUltraNotice::ikInformation, TUltraNotifier::kNoticeSeconds});
}
