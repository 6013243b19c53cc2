// The download job's mirror rules: what a mirror does when its range is done (take a missing
// range, or move the slowest busy mirror to its fast URL) and when its request failed
// (another URL, a retry, one connection for sources without ranges, or the job's failure).

#include "online/download/UltraMultiDownloadItem.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "online/download/UltraDownloadJobHost.h"
#include "online/download/UltraDownloadMirrorStart.h"
#include "online/download/UltraDownloadSlicePlan.h"

// Starts a mirror's data request where the job writes its next byte: the connection asks
// from RangeStart + ReceivedSize, the job writes at RangeStart + the bytes the mirror
// handed in, and a connection whose count came from elsewhere (a mirror read back from
// the record and never planned since, restarted by a message of before the restart) put
// its bytes at the wrong place.
void UltraStartDataAtWritePoint(TUltraMultiDownloadUrlItem *m) {
  m->Connection()->ReceivedSize = m->WrittenSize + m->QueuedSize;
  m->StartData();
}

// Starts a mirror's data request: at once when its connection is idle, else once the
// connection has closed. A mirror waiting for its close covers no range, so the direct
// start keeps a fresh plan's ranges with their own mirrors.
void UltraRestartMirror(TUltraMultiDownloadUrlItem *m) {
  const TUltraDownloadFileState state = m->Connection()->State;
  if (!m->RetryPending() && (state == dfsIdle || state == dfsDone)) {
    m->Continuation = nullptr;
    UltraStartDataAtWritePoint(m);
    return;
  }
  m->Continuation = [m] {
    m->Continuation = nullptr;
    UltraStartDataAtWritePoint(m);
  };
  m->StopMirror();
}

void TUltraMultiDownloadItem::MirrorDoneRule(TUltraMultiDownloadUrlItem *m) {
  if (Closed || inMirrorDone_ || closing_ || DownloadState != mldsDownloading)
    return;
  RebuildUnused();
  bool finished = unused_->Count() == 0;
  if (!finished && m->QueuedSize > 0) {
    doneWaiting_.insert(m->ItemId); // its range is not free before its blocks are counted
    return;
  }
  inMirrorDone_ = true;
  bool allDone = true;
  for (int i = 0; i < usedUrlCount_ && allDone; ++i)
    allDone = Mirror(i)->Connection()->State == dfsDone && Mirror(i)->QueuedSize == 0;
  bool handed = false;
  if (!finished) {
    // M takes the first missing range no busy mirror works on; a mirror whose restart
    // waits for its close counts as busy with its range.
    QList<TUltraByteRange> missing, busy;
    for (int u = 0; u < unused_->Count(); ++u)
      missing.append({unused_->GetItem(u)->Start, unused_->GetItem(u)->Downloaded});
    for (int i = 0; i < usedUrlCount_; ++i) {
      const TUltraDownloadFileItem *c = Mirror(i)->Connection();
      if (c->IsBusy() || Mirror(i)->Continuation || Mirror(i)->QueuedSize > 0)
        busy.append({c->RangeStart, c->RangeEnd - c->RangeStart});
    }
    const int u = UltraSlicePlan::FirstFree(missing, busy);
    if (u >= 0) {
      TUltraDownloadFileItem *c = m->Connection();
      c->ReceivedSize = 0;
      c->RangeStart = missing[u].Start;
      c->RangeSize = missing[u].Length;
      c->RangeEnd = missing[u].End();
      NewRange(m);
      UltraRestartMirror(m);
      unused_->Delete(u);
      handed = true;
    }
    if (!handed)
      finished = allDone;
  }
  inMirrorDone_ = false;
  if (finished) {
    SetState(mldsDownloadDone);
    finishing_ = true;
    Post(imFinish, nullptr);
  } else if (!handed) {
    Reassign(m);
  }
}

void TUltraMultiDownloadItem::Reassign(TUltraMultiDownloadUrlItem *f) {
  if (sources_.Bad(f->Url) || sources_.SingleSource)
    return;
  TUltraMultiDownloadUrlItem *candidate = nullptr;
  for (int i = 0; i < usedUrlCount_ && !candidate; ++i) {
    TUltraMultiDownloadUrlItem *m = Mirror(i);
    if (m != f && m->Url.compare(f->Url, Qt::CaseInsensitive) != 0 &&
        m->Connection()->State == dfsFailed)
      candidate = m;
  }
  for (int i = 0; i < usedUrlCount_ && !candidate; ++i) {
    TUltraMultiDownloadUrlItem *m = Mirror(i);
    if (m == f || m->Url.compare(f->Url, Qt::CaseInsensitive) == 0 || !m->Connection()->IsBusy())
      continue;
    m->UpdateSpeed(); // the slowest busy one, the earlier on a tie
    if (!candidate || m->Speed < candidate->Speed)
      candidate = m;
  }
  if (!candidate)
    return;
  f->UpdateSpeed();
  const QString url = f->Url;
  const float speed = f->Speed;
  candidate->Url = url;
  candidate->Connection()->SetURL(url);
  candidate->Connection()->Speed = 0;
  candidate->Continuation = [this, candidate, url, speed] {
    candidate->Continuation = nullptr;
    bool listed = false;
    for (int i = 0; i < fast_->Count(); ++i)
      listed |= fast_->GetItem(i)->Url == url;
    if (!listed)
      fast_->AddUrl(url, speed);
    UltraStartDataAtWritePoint(candidate);
  };
  candidate->StopMirror();
}

// A mirror whose answer came from another file (another size) keeps that URL no longer;
// one whose source ignores ranges marks it, and when every source does, one connection
// fetches the file from byte 0.
void TUltraMultiDownloadItem::MirrorFailedRule(TUltraMultiDownloadUrlItem *m) {
  if (Closed || closing_)
    return;
  // The report comes a retry delay after the failure. A mirror restarted, stopped or moved
  // to another address since then has left that failure: its connection's flags and range
  // belong to its request of now (judged by them, the address it moved to was taken for
  // one that ignores ranges).
  if (m->Connection()->State != dfsFailed)
    return;
  if (DownloadState == mldsRequiring) {
    if (!probe_.Pending(*urls_, m, Man->RetriesPerSource())) {
      BeginRequiring(true); // the next batch, or the failure once every mirror was asked
      if (Man)
        Man->UpdateSpeedTimer();
    }
    return;
  }
  const TUltraDownloadFileItem *failed = m->Connection();
  if (failed->RangeEnd <= failed->RangeStart)
    return; // a mirror without a range: its failure was of before the plan
  sources_.Judge(m->Url, *failed);
  if (!sources_.SingleSource && sources_.EveryOneIgnoresRanges(*urls_)) {
    OneSourceFromStart();
    return;
  }
  const bool bad = sources_.Bad(m->Url);
  bool allDead = true;
  for (int i = 0; i < usedUrlCount_; ++i) {
    const TUltraDownloadFileItem *c = Mirror(i)->Connection();
    allDead &= !c->IsBusy() && c->State != dfsDone;
  }
  if ((!allDead || bad) && TakeSpareUrl(m)) {
    UltraRestartMirror(m);
    return;
  }
  // No spare: the range of a bad one stays with this mirror on the URL of another one.
  if (bad && !TakeGoodUrl(m)) {
    Fail();
    return;
  }
  if (!allDead) {
    // No spare URL: a mirror that finished its range takes the failed one's rest. Left
    // alone, that rest waited for ever once every other mirror had finished.
    for (int i = 0; i < usedUrlCount_; ++i) {
      TUltraMultiDownloadUrlItem *done = Mirror(i);
      if (done != m && done->Connection()->State == dfsDone && !done->Continuation &&
          done->QueuedSize == 0) {
        Post(imMirrorDone, done);
        break;
      }
    }
    return;
  }
  if (sources_.SingleSource) { // a source without ranges can only start again from byte 0
    Drain();
    m->Connection()->ReceivedSize = 0;
    NewRange(m);
  }
  m->RetryCount += 1;
  if (m->RetryCount < (Man ? Man->RetriesPerSource() : 3))
    UltraRestartMirror(m);
  else
    Fail();
}

bool TUltraMultiDownloadItem::TakeSpareUrl(TUltraMultiDownloadUrlItem *m) {
  while (nextSpareUrl_ < UrlCount() && sources_.Bad(Mirror(nextSpareUrl_)->Url))
    ++nextSpareUrl_;
  if (nextSpareUrl_ >= UrlCount())
    return false;
  m->Url = Mirror(nextSpareUrl_++)->Url;
  return true;
}

bool TUltraMultiDownloadItem::TakeGoodUrl(TUltraMultiDownloadUrlItem *m) {
  if (!sources_.Bad(m->Url) || TakeSpareUrl(m))
    return true;
  m->Url = sources_.FirstGood(*urls_, usedUrlCount_);
  return !m->Url.isEmpty();
}

// Every source answers a range with the whole file: the plan becomes one slice, fetched by
// the first mirror from byte 0 on the first such URL; the other mirrors stop.
void TUltraMultiDownloadItem::OneSourceFromStart() {
  Drain(); // no block of the old plan is counted into the new one
  const QString url = sources_.FirstGood(*urls_, UrlCount());
  DebugTrace(QStringLiteral("TUltraMultiDownloadItem: no source of %1 serves byte ranges; one "
                            "connection fetches it from byte 0 from %2")
                 .arg(GetFinalFileName(), url));
  sources_.SingleSource = true;
  for (int i = 1; i < UrlCount(); ++i) {
    Mirror(i)->Continuation = nullptr;
    Mirror(i)->StopMirror();
  }
  slices_->Clear();
  slices_->AddRange(0, 0, TargetFileSize);
  unused_->Clear();
  RecountDownloaded();
  usedUrlCount_ = DownloadingUrlCount = 1;
  nextSpareUrl_ = UrlCount();
  TUltraMultiDownloadUrlItem *first = Mirror(0);
  first->Url = url;
  first->RetryCount = 0;
  TUltraDownloadFileItem *c = first->Connection();
  c->ReceivedSize = 0;
  c->RangeStart = 0;
  c->RangeSize = c->RangeEnd = TargetFileSize;
  NewRange(first);
  UltraRestartMirror(first);
}
