/*
 * Ties the download list's view to the download service: it follows the service's signals to add
 * rows, follow removals, repaint progress, show the catalog node and post a notice when a download
 * finishes. The list's pause, resume and delete commands go to the P2P client or the service
 * depending on the job's source type. It also shows the search's prompt and valid-count texts.
 * Texts come from a language store rooted at this object and are reapplied on each language
 * change.
 */
#include "shell/downloads/DownloadCenter.h"

#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "app/ZydServices.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "shell/common/GlobalResource.h"

TfmDownloadCenter::TfmDownloadCenter(TZydServices &services, QObject *parent)
    : QObject(parent), downloads_(services.Downloads()), search_(services.Search()),
      services_(services) {
  setObjectName(QStringLiteral("fmDownloadCenter"));
  // Without the global resource the store is made with no dispatcher.
  lang_ = std::make_unique<TUltraTextStore>(
      QStringLiteral("fmDownloadCenter"),
      fmUltraGlobalRes ? fmUltraGlobalRes->LangDispatcher : nullptr, nullptr);
  lang_->OnChangeLanguage = [this](TUltraTextStore *) { ApplyTexts(); };
  lang_->SetRoot(this);
  HookDownloads();
  // Single-shot with zero interval, the timer runs StartSlice once control returns to the event
  // loop.
  startSlice_.setSingleShot(true);
  startSlice_.setInterval(0);
  connect(&startSlice_, &QTimer::timeout, this, &TfmDownloadCenter::StartSlice);
}

TfmDownloadCenter::~TfmDownloadCenter() {
  delete page_.data();
}

void TfmDownloadCenter::HookDownloads() {
  connect(&downloads_, &TZydDownloads::DownloadAdded, this, &TfmDownloadCenter::AddJobRow);
  connect(&downloads_, &TZydDownloads::DownloadRemoved, this, &TfmDownloadCenter::FollowJobs);
  connect(&downloads_, &TZydDownloads::DownloadProgress, this, &TfmDownloadCenter::RepaintJobs);
  connect(&downloads_, &TZydDownloads::CatalogChanged, this, &TfmDownloadCenter::ShowNode);
  connect(&downloads_, &TZydDownloads::DownloadFinished, this,
          &TfmDownloadCenter::ShowFinishedNotice);
}

QString TfmDownloadCenter::Text(const QString &key) const {
  return lang_->GetText(key);
}

TVynMediaSettings *TfmDownloadCenter::Settings() const {
  return MediaSettings();
}

// ---- the downloading list's commands -------------------------------------------------------

void TfmDownloadCenter::PauseJob(quint64 id) {
  // A P2P job is paused through the client, then SpeedChanged is signalled; an unknown id does
  // nothing.
  TUltraMultiDownloadItem *job = downloads_.JobOf(id);
  if (job && job->SourceItemType() == dsitP2P) {
    PauseOrResumeP2PJob(*job);
    downloads_.SpeedChanged();
  } else if (job) {
    downloads_.PauseJob(id);
  }
}

// An unknown id is passed on to the service's ResumeJob, whereas PauseJob and DeleteJob ignore it.
void TfmDownloadCenter::ResumeJob(quint64 id) {
  if (TUltraMultiDownloadItem *job = downloads_.JobOf(id); job && job->SourceItemType() == dsitP2P)
    PauseOrResumeP2PJob(*job);
  else
    downloads_.ResumeJob(id);
}

void TfmDownloadCenter::DeleteJob(quint64 id) {
  // A P2P job is cancelled at the client and only dropped from the list; any other job is deleted
  // by the service.
  TUltraMultiDownloadItem *job = downloads_.JobOf(id);
  if (job && job->SourceItemType() == dsitP2P) {
    CancelP2PJob(*job); // the client owns the transfer and its files
    downloads_.DropJob(id);
  } else if (job) {
    downloads_.DeleteJob(id);
  }
}

// ---- IVynSearchStatus ----------------------------------------------------------------------

void TfmDownloadCenter::ShowPrompt(const QString &text) {
  // The text is kept in PromptText even while the label does not exist yet.
  PromptText = text;
  if (lbPrompt) {
    lbPrompt->setText(text);
    lbPrompt->setToolTip(TUltraGraphicUtils::PlainHint(text));
  }
}

void TfmDownloadCenter::ShowValidCount(const QString &text) {
  ValidCountText = text;
  if (lbValidSongLinkCount)
    lbValidSongLinkCount->setText(text);
}

// ---- the downloads' events -----------------------------------------------------------------

void TfmDownloadCenter::ShowFinishedNotice(quint64 id) {
  // A job already gone when the signal arrives, or a missing global resource, shows no notice.
  const TUltraMultiDownloadItem *job = downloads_.JobOf(id);
  if (job && fmGlobalResource)
    fmGlobalResource->Notifier()->ShowNotice(
        {Text(QStringLiteral("PromptTitle_SongDownloadComplete")),
         job->Title + QStringLiteral("\n\n") + Text(QStringLiteral("PromptMsg_SongDownloadComplete")),
         TUltraNotice::ikInformation, TUltraNotifier::kNoticeSeconds});
}

void TfmDownloadCenter::RepaintJobs() {
  if (treeDownloading)
    treeDownloading->viewport()->update();
}
