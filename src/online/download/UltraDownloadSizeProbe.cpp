/*
 * Picks which mirrors are asked for the file's size, and tells whether the running batch may still
 * answer. NextBatch walks the mirrors in index order and clears batch_ first, so the list it
 * returns changes with the next call. asked_ lasts until Reset, so successive batches never repeat
 * a mirror. Pending reads only batch_ and the mirrors' live state.
 */
#include "online/download/UltraDownloadSizeProbe.h"

#include "online/download/UltraDownloadSources.h"
#include "online/download/UltraMultiDownloadParts.h"

namespace {

TUltraMultiDownloadUrlItem *MirrorAt(const TUltraMultiDownloadUrlItem &mirrors, int index) {
  return index < mirrors.Count() ? static_cast<TUltraMultiDownloadUrlItem *>(mirrors.Items(index))
                                 : nullptr;
}

// A host as the probe tells hosts apart: scheme, name and port.
QString HostKey(const TUltraDownloadFileItem &c) {
  const qsizetype colon = c.Url.indexOf(u"://");
  const QString scheme = colon > 0 ? c.Url.left(colon).toLower()
                         : c.Protocol == TUltraDownloadFileItem::dfpFtp ? QStringLiteral("ftp")
                                                                        : QStringLiteral("http");
  QString port = c.Port;
  if (port.isEmpty())
    port = scheme == u"https" ? QStringLiteral("443") : scheme == u"ftp" ? QStringLiteral("21")
                                                                           : QStringLiteral("80");
  return scheme + QStringLiteral("://") + c.HostName.toLower() + u':' + port;
}

} // namespace

const QList<int> &TUltraDownloadSizeProbe::NextBatch(const TUltraMultiDownloadUrlItem &mirrors,
                                                     const TUltraDownloadSources &sources) {
  batch_.clear();
  QSet<QString> hosts;
  for (int i = 0; i < mirrors.Count() && batch_.size() < MaxBatch; ++i) {
    if (asked_.contains(i))
      continue;
    TUltraMultiDownloadUrlItem *m = MirrorAt(mirrors, i);
    // A bad source's mirror counts as asked without ever joining a batch.
    if (sources.Bad(m->Url)) {
      asked_.insert(i);
      continue;
    }
    TUltraDownloadFileItem *c = m->Connection();
    // The URL is set first so that HostName and Port describe this mirror before its key is made.
    c->SetURL(m->Url);
    const QString host = HostKey(*c);
    // Left out of asked_, a second mirror on an already batched host comes in a later batch.
    if (hosts.contains(host))
      continue;
    hosts.insert(host);
    asked_.insert(i);
    batch_.append(i);
  }
  return batch_;
}

bool TUltraDownloadSizeProbe::Pending(const TUltraMultiDownloadUrlItem &mirrors,
                                      const TUltraMultiDownloadUrlItem *mirror,
                                      int maxRetry) const {
  for (int i : batch_) {
    const TUltraMultiDownloadUrlItem *other = MirrorAt(mirrors, i);
    // Only another mirror with retries left that is busy, waiting for a retry or holding a
    // continuation keeps the batch alive.
    if (other && other != mirror && other->RetryCount < maxRetry &&
        (other->Connection()->IsBusy() || other->RetryPending() || other->Continuation))
      return true;
  }
  return false;
}
