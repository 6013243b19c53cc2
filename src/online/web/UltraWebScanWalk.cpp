// The scanner's rules and its walk over a page: loading the rule tree, scanning, cutting
// and cleaning the fields, and decoding fetched page bytes.

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Text/UltraGBK.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/EasySystem/Core/Text/UltraXMLUtils.h"
#include "online/web/UltraWebScanData.h"

#include <QHash>
#include <QStringDecoder>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString kSkipFirst = QStringLiteral("@@@SKIPFIRST@@@");
const QString kItemTitle = QStringLiteral("ItemTitle");
constexpr qsizetype kMetaCharsetWindow = 64 * 1024;

// "\n", "\r", "\t", "\\"; a backslash before any other character stands for it.
QString Unescape(const QString &marker) {
  QString out;
  out.reserve(marker.size());
  for (qsizetype i = 0; i < marker.size(); ++i) {
    QChar c = marker[i];
    if (c == QLatin1Char('\\') && i + 1 < marker.size()) {
      c = marker[++i];
      if (c == QLatin1Char('n'))
        c = QLatin1Char('\n');
      else if (c == QLatin1Char('r'))
        c = QLatin1Char('\r');
      else if (c == QLatin1Char('t'))
        c = QLatin1Char('\t');
    }
    out += c;
  }
  return out;
}

// ASCII letters only, so that the copy keeps every position of the text.
QString AsciiUpper(QString text) {
  for (QChar &c : text)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
      c = QChar(c.unicode() - 'a' + 'A');
  return text;
}

// Every tag, from a "<" to the first ">" after it, removed; an unclosed "<" and what
// follows it stay.
QString StripTags(const QString &text) {
  QString out;
  out.reserve(text.size());
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype open = text.indexOf(QLatin1Char('<'), at);
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('>'), open + 1);
    if (close < 0)
      break;
    out += QStringView(text).sliced(at, open - at);
    at = close + 1;
  }
  out += QStringView(text).sliced(at);
  return out;
}

// Every run of carriage returns, line feeds and spaces becomes one space (tabs stay).
QString CollapseBlanks(const QString &text) {
  QString out;
  out.reserve(text.size());
  bool inRun = false;
  for (const QChar c : text) {
    const bool blank = c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(' ');
    if (blank && inRun)
      continue;
    inRun = blank;
    out += blank ? QLatin1Char(' ') : c;
  }
  return out;
}

// Without the characters up to the blank at either end (control characters too).
QString TrimBlanks(const QString &text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text[first].unicode() <= ' ')
    ++first;
  while (last > first && text[last - 1].unicode() <= ' ')
    --last;
  return text.mid(first, last - first);
}

// The charset named by a <meta> tag near the top of the page, lower case; empty when none.
QByteArray MetaCharset(const QByteArray &page) {
  const QByteArray head = page.left(kMetaCharsetWindow).toLower();
  const auto isNameChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
           c == ':';
  };
  for (qsizetype at = head.indexOf("<meta"); at >= 0; at = head.indexOf("<meta", at + 5)) {
    qsizetype end = head.indexOf('>', at);
    if (end < 0)
      end = head.size();
    const qsizetype charset = head.indexOf("charset", at);
    if (charset < 0 || charset > end)
      continue;
    qsizetype p = charset + 7;
    while (p < end && (head[p] == ' ' || head[p] == '\t'))
      ++p;
    if (p >= end || head[p] != '=')
      continue;
    ++p;
    while (p < end && (head[p] == ' ' || head[p] == '\t' || head[p] == '"' || head[p] == '\''))
      ++p;
    qsizetype stop = p;
    while (stop < end && isNameChar(head[stop]))
      ++stop;
    if (stop > p)
      return head.mid(p, stop - p);
  }
  return {};
}

std::optional<QString> DecodeAs(const QByteArray &page, QString charset) {
  charset = charset.trimmed().toLower();
  if (charset == QLatin1String("utf-8") || charset == QLatin1String("utf8")) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    return QString(utf8(page));
  }
  // Pages that say GB2312 or GBK use all of GBK; GB18030 holds both.
  if (charset == QLatin1String("gb2312") || charset == QLatin1String("gbk") ||
      charset == QLatin1String("x-gbk") || charset == QLatin1String("cp936") ||
      charset == QLatin1String("gb_2312-80"))
    charset = QStringLiteral("GB18030");
  return UltraFromCharset(page, charset);
}

} // namespace

// The page being walked: the text, its upper-case copy and the position that only moves
// forward. Each marker's next place is remembered (from where it was looked up and where
// it was found), so that repeated look-ups never scan the same text twice.
struct TUltraWebScanData::Walk {
  struct Markers {
    QString First;  // unescaped
    QString FirstU; // and upper case
    QString FromU;
    QString To;
    QString ToU;
  };
  struct Place {
    qsizetype SearchedFrom;
    qsizetype FoundAt; // -1: not after SearchedFrom
  };

  explicit Walk(const QString &page) : Text(page), Upper(AsciiUpper(page)) {}

  // Where the marker (upper case, not empty) next stands at or after Pos; -1 when nowhere.
  qsizetype Find(const QString &marker) {
    auto known = places_.find(marker);
    if (known != places_.end() && known->SearchedFrom <= Pos &&
        (known->FoundAt < 0 || known->FoundAt >= Pos))
      return known->FoundAt;
    const qsizetype at = Upper.indexOf(marker, Pos);
    places_.insert(marker, {Pos, at});
    return at;
  }

  const Markers &MarkersOf(const TUltraWebScanItem &item) {
    auto known = markers_.find(&item);
    if (known == markers_.end()) {
      Markers m;
      m.First = Unescape(item.ScanFirst);
      m.FirstU = AsciiUpper(m.First);
      m.FromU = AsciiUpper(Unescape(item.ScanFrom));
      m.To = Unescape(item.ScanTo);
      m.ToU = AsciiUpper(m.To);
      known = markers_.insert(&item, m);
    }
    return *known;
  }

  const QString Text;
  const QString Upper;
  qsizetype Pos = 0;

private:
  QHash<QString, Place> places_;
  QHash<const TUltraWebScanItem *, Markers> markers_;
};

// ---- rules -------------------------------------------------------------------------------

TUltraWebScanItem::TUltraWebScanItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner), ParentObject(dynamic_cast<TUltraWebScanItem *>(owner)) {}

TUltraWebScanItem *TUltraWebScanItem::NewChild() {
  auto child = std::make_unique<TUltraWebScanItem>(this);
  child->VerifyId = VerifyId;
  TUltraWebScanItem *added = child.get();
  Add(child);
  return added;
}

TUltraWebScanItem *TUltraWebScanItem::GetChild(int Index) const {
  return dynamic_cast<TUltraWebScanItem *>(Items(Index));
}

void TUltraWebScanItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *rule = dynamic_cast<TUltraWebScanItem *>(&dest)) {
    rule->Title = Title;
    rule->ScanFirst = ScanFirst;
    rule->ScanFrom = ScanFrom;
    rule->ScanTo = ScanTo;
    rule->Options = Options;
    rule->GroupItemCount = GroupItemCount;
    rule->ItemNo = ItemNo;
    rule->DataCalled = DataCalled;
    rule->VerifyId = VerifyId;
  }
}

bool TUltraWebScanData::LoadScanRules(TUltraRegIniFile *IniFile, const QString &Section) {
  if (!IniFile || Section.isEmpty() || !IniFile->SectionExists(Section))
    return false;
  IniFile->SetSection(Section);
  const QString method = IniFile->ReadString(Section, QStringLiteral("WebGetMethod"), QString());
  GetMethod = EnumValue(TWebScanGetMethodNames, method, ugmHttp);
  StartScanItemTitle = IniFile->ReadString(Section, QStringLiteral("StartScanItemTitle"), {});
  EndScanItemTitle = IniFile->ReadString(Section, QStringLiteral("EndScanItemTitle"), {});
  const int fieldCount = IniFile->ReadInteger(Section, QStringLiteral("FieldCount"), 0);
  if (fieldCount > 0)
    BuildRuleTree(*IniFile, Section, fieldCount);
  return true;
}

// The lines are read in order; each frame of the stack is a rule taking children and the
// level expected of its children's lines (the root's is -1). A line of a lower level
// closes frames until one expects it; a line of a higher level opens a frame under the
// rule it made. A missing rule section ends the build.
void TUltraWebScanData::BuildRuleTree(TUltraRegIniFile &IniFile, const QString &Section,
                                      int FieldCount) {
  // Lines past the last one the section holds are empty: read no further than that.
  int lines = 0;
  for (const QString &key : IniFile.ReadSection(Section)) {
    if (key.size() <= kItemTitle.size() || !key.startsWith(kItemTitle, Qt::CaseInsensitive))
      continue;
    const QString number = key.mid(kItemTitle.size());
    bool ok = false;
    const int index = number.toInt(&ok);
    if (ok && index >= 0 && index < FieldCount && number == QString::number(index))
      lines = std::max(lines, index + 1);
  }
  struct Frame {
    TUltraWebScanItem *Parent;
    int Level;
  };
  std::vector<Frame> frames{{items_.get(), -1}};
  for (int i = 0; i < lines; ++i) {
    const QString line = IniFile.ReadString(Section, kItemTitle + QString::number(i), {});
    if (line.isEmpty())
      continue;
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    const QString levelText = comma < 0 ? line : line.left(comma);
    const QString name = comma < 0 ? QString() : line.mid(comma + 1);
    int level = TUltraText::StrToIntDef(levelText, frames.back().Level);
    while (level < frames.back().Level) {
      frames.pop_back();
      if (frames.empty())
        return;
      level = TUltraText::StrToIntDef(levelText, frames.back().Level);
    }
    TUltraWebScanItem *child = frames.back().Parent->NewChild();
    if (name.isEmpty() || !ReadRuleItem(IniFile, *child, name))
      return;
    if (level > frames.back().Level)
      frames.push_back({child, level + 1});
  }
}

bool TUltraWebScanData::ReadRuleItem(TUltraRegIniFile &IniFile, TUltraWebScanItem &Item,
                                     const QString &Name) {
  const QString section = QStringLiteral("ScanItem_") + Name;
  if (!IniFile.SectionExists(section))
    return false;
  IniFile.SetSection(section);
  Item.Title = IniFile.ReadStringValue(QStringLiteral("Title"), {});
  Item.ScanFirst = IniFile.ReadStringValue(QStringLiteral("ScanFirst"), {});
  Item.ScanFrom = IniFile.ReadStringValue(QStringLiteral("ScanFrom"), {});
  Item.ScanTo = IniFile.ReadStringValue(QStringLiteral("ScanTo"), {});
  Item.Options = SetFromText<TUltraWebScanItemOption>(
      TUltraWebScanItemOptionNames, IniFile.ReadStringValue(QStringLiteral("Options"), {}));
  Item.DataCalled = IniFile.ReadBoolValue(QStringLiteral("DataCalled"), true);
  return true;
}

// ---- the walk ------------------------------------------------------------------------------

void TUltraWebScanData::DoScan() {
  reported_ = false;
  scanning_ = true;
  try {
    Walk walk(HtmlResult);
    for (int i = 0; scanning_; ++i) {
      TUltraWebScanItem *rule = items_->GetChild(i);
      if (!rule)
        break;
      bool notFound = false;
      if (!ScanRuleItem(walk, *rule, notFound) && !notFound)
        break; // its closing marker is missing: the rest of the page cannot be trusted
    }
    if (reported_)
      ReportComplete();
    else
      ReportError(QStringLiteral("Cannot do collect!"));
  } catch (const std::exception &e) {
    items_->Clear();
    DebugTrace(
        QStringLiteral("TUltraWebScanData: the scan ended: %1").arg(QString::fromUtf8(e.what())));
  }
}

bool TUltraWebScanData::ScanRuleItem(Walk &walk, TUltraWebScanItem &Item, bool &NotFound) {
  bool result = false;
  NotFound = false;
  const Walk::Markers &m = walk.MarkersOf(Item);
  while (scanning_) {
    if (!m.First.isEmpty()) {
      const qsizetype at = walk.Find(m.FirstU);
      if (at < 0) {
        NotFound = true;
        return false;
      }
      walk.Pos = at + m.FirstU.size();
    }
    bool opened = false;
    if (m.FromU.isEmpty()) {
      opened = true;
      if (m.First.isEmpty() && m.To.isEmpty())
        NotFound = true;
    } else if (m.FromU == kSkipFirst) {
      opened = true;
    } else if (const qsizetype at = walk.Find(m.FromU); at >= 0) {
      walk.Pos = at + m.FromU.size();
      opened = true;
    }
    if (!opened)
      NotFound = true;
    if (NotFound) {
      if (Item.DataCalled)
        NotifyData(Item, QString());
      return false;
    }
    if (m.ToU.isEmpty())
      return result;
    const qsizetype close = walk.Find(m.ToU);
    if (close < 0)
      return result;
    QString data = walk.Text.mid(walk.Pos, close - walk.Pos);
    walk.Pos = close + m.ToU.size();
    if (Item.Options.Contains(wsiIncludeScanFrom))
      data.prepend(Item.ScanFrom.isEmpty() ? Item.ScanFirst : Item.ScanFrom);
    if (Item.Options.Contains(wsiClearResultTags))
      data = StripTags(data);
    const QString raw = CollapseBlanks(TrimBlanks(data));
    result = true;
    NotifyData(Item, TUltraXMLUtils::DecodeEntities(raw), raw);
    for (int i = 0; scanning_; ++i) {
      TUltraWebScanItem *child = Item.GetChild(i);
      if (!child)
        break;
      bool childNotFound = false;
      result = ScanRuleItem(walk, *child, childNotFound);
      if (!result && !childNotFound)
        break;
    }
    if (!Item.Options.Contains(wsiLooped))
      return result;
  }
  return result;
}

void TUltraWebScanData::NotifyData(TUltraWebScanItem &Item, const QString &Data,
                                   const QString &RawData) {
  reported_ = true;
  scanItem_ = &Item;
  scanResult_ = Data;
  scanRawResult_ = RawData;
  Item.VerifyId = verifyId_;
  if (!ReceiveWnd)
    return;
  if (!StartScanItemTitle.isEmpty() && UltraCompareTextNoCase(StartScanItemTitle, Item.Title) == 0)
    Platform::SendMessage(ReceiveWnd, NotifyStartScanItemMsgValue, scannerId_,
                          qintptr(scanNumber_));
  Platform::SendMessage(ReceiveWnd, NotifyScanDataMsgValue, scannerId_, qintptr(scanNumber_));
  if (UltraCompareTextNoCase(EndScanItemTitle, Item.Title) == 0)
    Platform::SendMessage(ReceiveWnd, NotifyEndScanItemMsgValue, scannerId_, qintptr(scanNumber_));
}

// ---- page bytes ----------------------------------------------------------------------------

QString TUltraWebScanData::DecodePage(const QByteArray &Bytes, const QString &HttpCharset) {
  const QString declared =
      HttpCharset.isEmpty() ? QString::fromLatin1(MetaCharset(Bytes)) : HttpCharset;
  if (!declared.isEmpty())
    if (auto text = DecodeAs(Bytes, declared))
      return *text;
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(Bytes);
  if (!utf8.hasError())
    return text;
  return UltraFromCharset(Bytes, QStringLiteral("GB18030")).value_or(QString());
}
