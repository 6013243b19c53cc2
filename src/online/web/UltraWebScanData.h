#pragma once

// Rule-driven page scraping: a tree of marker rules, read from an INI section, cuts named
// fields out of a web page. The scanner fetches the page itself (over HTTP, through the
// hidden-browser getter or through a web copy job) or scans a text it is given, walks the
// rules once over it and reports every field, the end and any failure as named messages to
// a receiver. Sites change, the rule files change, the code does not.
//
//   TUltraWebScanData scan;
//   scan.ReceiveWnd = receiver.Id();            // a Platform::MessageTarget
//   scan.Items()->Clear();
//   scan.LoadScanRules(&ini, "SongRows");
//   scan.SetVerifyId(stamp);
//   scan.SetURL(url);                           // or HtmlResult with an empty URL
//   scan.Start();
//   ... the receiver gets "UltraWebScanDataScanData" per field (reading ScanItem() and
//   ScanResult() while it handles it), the row marks, then "UltraWebScanDataScanComplete"
//   or "UltraWebScanDataScanError" (ErrorText()) ...
//   scan.Stop();                                // before the next page
//
// Messages to the receiver carry the scanner's ScannerId() as WParam and the number of the
// scan they belong to (ScanNumber() after its Start) as LParam, so a receiver can tell the
// queued completion of an earlier scan from that of the current one. The
// data, error and row messages are sent (the receiver handles each before the scan goes
// on, and may call Stop inside, which ends the walk at the next rule); the completion is
// posted, so it arrives after every field of its scan.
//
// Rule files (read through TUltraRegIniFile). The rule set is one section:
//   WebGetMethod       ugmHttp | ugmWebBrowser | ugmWebCopy (default ugmHttp)
//   StartScanItemTitle the title of a row's first field (start-row message before it)
//   EndScanItemTitle   the title of a row's last field (end-row message after it)
//   FieldCount         the number of ItemTitle lines
//   ItemTitle<i>       "<level>,<rule name>" for i = 0 .. FieldCount - 1
// and each rule its section "ScanItem_<rule name>" with Title, ScanFirst, ScanFrom, ScanTo
// (markers; "\n", "\r", "\t" and "\\" escapes, "\" before another character stands for
// it), Options (wsiClearResultTags, wsiLooped, wsiIncludeScanFrom, with or without
// brackets) and DataCalled (default 1). A line of level 0 is a top-level rule; a line whose
// level is above the level expected at its depth takes the following deeper lines as its
// children; a level that is not a number counts as the expected one; a line whose rule
// section is missing (or whose name is empty) ends the build, leaving that rule empty.
//
// The walk keeps the page and an upper-case copy (ASCII letters folded, so positions of
// both agree) and a position that only moves forward: markers are looked up from there in
// the upper-case copy and fields are cut from the page, so markers match in any case and
// fields keep the page's. Each marker's next place is remembered, so a scan stays linear
// in the page size however many rows it reads.
//
// Fetched pages are decoded whole (a zero byte stays in the text: the reader of a field
// that holds one refuses the field) by the HTTP charset, else the page's <meta> charset
// (within its first 64 KiB), else as UTF-8 when they are valid UTF-8, else as GB18030. A web-copy fetch goes through a temporary file made with mkstemp
// (mode 0600) and removed afterwards. HTTP fetches use the global proxy (credentials to
// the proxy only). A fetch that fails (a transfer error, an empty page, the time-out, an
// answer that is no page or passes kMaxWebPageBytes: UltraWebPage.h) reports "Cannot get
// html content of url!"; whatever it read is freed and whatever it would still deliver is
// dropped.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"
#include "Components/Platform/Messages.h"
#include "online/web/UltraWebPage.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <memory>

class QTimer;
class TUltraRegIniFile;
class TUltraWebCopy;
class TfmWebContentGetter;
namespace Platform {
class Transfer;
}

enum TUltraWebScanItemOption { wsiClearResultTags, wsiLooped, wsiIncludeScanFrom };
inline constexpr const char *TUltraWebScanItemOptionNames[] = {"wsiClearResultTags", "wsiLooped",
                                                               "wsiIncludeScanFrom"};
using TUltraWebScanItemOptions = TUltraSet<TUltraWebScanItemOption>;

enum TWebScanGetMethod { ugmHttp, ugmWebBrowser, ugmWebCopy };
inline constexpr const char *TWebScanGetMethodNames[] = {"ugmHttp", "ugmWebBrowser", "ugmWebCopy"};

// One rule; its children are its sub-rules, scanned after it. Not persisted.
class TUltraWebScanItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraWebScanItem)
  // The owner becomes ParentObject.
  explicit TUltraWebScanItem(TUltraLinkObject *owner = nullptr);

  TUltraWebScanItem *ParentObject = nullptr; // nullptr for the root
  TUltraWebScanItemOptions Options;
  QString Title;     // the field name reported with the datum
  QString ScanFirst; // a marker passed first (optional)
  QString ScanFrom;  // opens the datum; "@@@SKIPFIRST@@@": where the text stands
  QString ScanTo;    // closes the datum
  qint32 GroupItemCount = 0;
  qint32 ItemNo = 0;
  bool DataCalled = false; // report an empty datum when the opening marker is missing
  QDateTime VerifyId;      // the stamp of the scan that last reported this rule

  // A new rule owned by this one, appended to its children, with this rule's VerifyId.
  TUltraWebScanItem *NewChild();
  // The child at Index, nullptr out of range.
  TUltraWebScanItem *GetChild(int Index) const;
  void AssignTo(TUltraComponent &dest) const override;
};

class TUltraWebScanData : public TUltraItemObject {
  ULTRA_CLASS(TUltraWebScanData)
  explicit TUltraWebScanData(TUltraLinkObject *owner = nullptr);
  ~TUltraWebScanData() override;

  // The page text to scan (filled by a fetch, or set by the caller).
  QString HtmlResult;
  const QString &URL() const { return url_; }
  // A non-empty URL clears HtmlResult.
  void SetURL(const QString &Value);

  // The root rule; its children are the top-level rules.
  using TUltraLinkObject::Items;
  TUltraWebScanItem *Items() const { return items_.get(); }

  // True from Start until Stop (a finished scan leaves it true).
  bool Scanning() const { return scanning_; }
  // The receiver of every notification; nothing is sent while it is 0.
  Platform::TargetId ReceiveWnd = 0;
  // The WParam of the notifications: a number that tells this scanner from others.
  quintptr ScannerId() const { return scannerId_; }

  const quint32 NotifyScanDataMsgValue;
  const quint32 NotifyScanErrorMsgValue;
  const quint32 NotifyScanCompleteMsgValue;
  const quint32 NotifyStartScanItemMsgValue;
  const quint32 NotifyEndScanItemMsgValue;
  const quint32 ScanDocEndMsgValue;  // internal
  const quint32 WebCopyDoneMsgValue; // internal

  // The rule being reported and its datum, while the data message is handled.
  TUltraWebScanItem *ScanItem() const { return scanItem_; }
  const QString &ScanResult() const { return scanResult_; }
  // The same datum before its entities and percent escapes were decoded: for a datum that
  // is HTML to scan again or an address whose escapes must stay.
  const QString &ScanRawResult() const { return scanRawResult_; }
  // Counts the scans: each Start begins the next number.
  quint64 ScanNumber() const { return scanNumber_; }
  // The text of the last failure.
  const QString &ErrorText() const { return errorText_; }
  // Why the fetch of the current scan failed (None while it has not).
  const TWebPageFault &FetchFault() const { return fetchFault_; }

  bool IdleUsed = false; // no behaviour: a scan always runs at once
  TWebScanGetMethod GetMethod = ugmHttp;
  QString StartScanItemTitle;
  QString EndScanItemTitle;
  // Browser mode: the number of finished pages to let pass before the page is taken.
  qint32 DocDoneCountDown = 0;

  const QDateTime &VerifyId() const { return verifyId_; }
  // Stores the stamp and copies it into the root rule.
  void SetVerifyId(const QDateTime &Value);

  // Each made on first use and owned by the scanner.
  Platform::Transfer *HttpCli();
  TfmWebContentGetter *WebGetter();
  TUltraWebCopy *WebCopy();
  Platform::MessageTarget *ScanForm();
  // The fetch time-out: 30,000 ms, single shot, running while a fetch runs.
  QTimer *VisitHtmlOutTimer();

  // Reads a rule set into the tree under Items() (callers clear it first); false when
  // IniFile is nullptr, Section is empty or the section does not exist.
  bool LoadScanRules(TUltraRegIniFile *IniFile, const QString &Section);
  // Begins a scan: fetches URL, or scans HtmlResult when URL is empty.
  void Start();
  // Ends a scan. Over HTTP or the browser it ends the fetch (reporting "Scan Stoped!" when
  // the scanner was scanning); a web copy goes on and its page is still scanned.
  void Stop();

  // The text of fetched page bytes (see the top of this file).
  static QString DecodePage(const QByteArray &Bytes, const QString &HttpCharset);

private:
  struct Walk;

  void BuildRuleTree(TUltraRegIniFile &IniFile, const QString &Section, int FieldCount);
  static bool ReadRuleItem(TUltraRegIniFile &IniFile, TUltraWebScanItem &Item, const QString &Name);
  void Fetch();
  void OnScanFormMessage(Platform::Message &Message);
  void HttpPageArrived();
  void BrowserPageArrived(quint64 Generation, const QString &Html);
  void WebCopyArrived();
  // The page is complete: the time-out stops and the page is scanned.
  void HandOn();
  void FailFetch(TWebPageFault Fault);
  void DoScan();
  // The rule's Result; NotFound tells a rule whose opening markers were missing.
  bool ScanRuleItem(Walk &walk, TUltraWebScanItem &Item, bool &NotFound);
  void NotifyData(TUltraWebScanItem &Item, const QString &Data, const QString &RawData = {});
  void ReportError(const QString &Text);
  void ReportComplete();
  void RemoveTempFile();

  std::unique_ptr<TUltraWebScanItem> items_;
  QString url_;
  QDateTime verifyId_;
  quintptr scannerId_;
  bool scanning_ = false;
  bool reported_ = false; // something was reported in this scan
  TUltraWebScanItem *scanItem_ = nullptr;
  QString scanResult_;
  QString scanRawResult_;
  quint64 scanNumber_ = 0;
  QString errorText_;
  TWebPageFault fetchFault_;
  int completionCount_ = 0;     // finished browser pages seen
  quint64 fetchGeneration_ = 0; // counts fetches and their ends: a late page is dropped
  QByteArray body_;             // the HTTP body being received
  QString tempFile_;            // the web-copy fetch's file

  std::unique_ptr<Platform::Transfer> httpCli_;
  QPointer<TfmWebContentGetter> webGetter_; // owned, though it may live in WebGetterParent
  std::unique_ptr<TUltraWebCopy> webCopy_;
  std::unique_ptr<Platform::MessageTarget> scanForm_;
  std::unique_ptr<QTimer> visitHtmlOutTimer_;
};
