/*
 * Keeps two URL sets, bad and range-ignoring. Judge fills them from failed connections, the mirror
 * queries read them, and Reset empties both.
 */
#include "online/download/UltraDownloadSources.h"

#include "online/download/UltraMultiDownloadParts.h"

namespace {

const QString &UrlAt(const TUltraMultiDownloadUrlItem &mirrors, int index) {
  return static_cast<TUltraMultiDownloadUrlItem *>(mirrors.Items(index))->Url;
}

} // namespace

void TUltraDownloadSources::Reset() {
  SingleSource = false;
  bad_.clear();
  noRange_.clear();
}

void TUltraDownloadSources::Judge(const QString &url, const TUltraDownloadFileItem &failed) {
  // One answer can mark its URL both bad and range-ignoring.
  if (failed.SizeDiffers || failed.RefusedForGood)
    bad_.insert(url);
  if (failed.RangeIgnored)
    noRange_.insert(url);
}

bool TUltraDownloadSources::EveryOneIgnoresRanges(const TUltraMultiDownloadUrlItem &mirrors) const {
  // An empty list, or one whose mirrors are all bad, gives false, because any needs a mirror that
  // is not bad.
  bool any = false;
  for (int i = 0; i < mirrors.Count(); ++i) {
    const QString &url = UrlAt(mirrors, i);
    if (!noRange_.contains(url) && !bad_.contains(url))
      return false;
    any |= !bad_.contains(url);
  }
  return any;
}

QString TUltraDownloadSources::FirstGood(const TUltraMultiDownloadUrlItem &mirrors,
                                         int count) const {
  // The scan stops at Count or at the list's end, whichever comes first.
  for (int i = 0; i < count && i < mirrors.Count(); ++i)
    if (!bad_.contains(UrlAt(mirrors, i)))
      return UrlAt(mirrors, i);
  return QString();
}
