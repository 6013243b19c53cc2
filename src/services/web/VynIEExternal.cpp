/*
 * Decodes address text and runs two filters over each address of the built-in browser. An
 * own-scheme link becomes a list of titles with one artist. An address that matches an upper-cased
 * rule from the ini section has its keyword cut out. TVynIEExtFilterObject::Test copies the
 * chain's text into a filter's Url and runs Execute; each override resets the flags, raises its
 * event, then marks the address handled and stops the chain. TVynIEExtFilters puts the play filter
 * first, and Takes repeats both matches without events. Until LoadRules has read a file, no search
 * address is taken over.
 */
#include "services/web/VynIEExternal.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/EasySystem/Core/Text/UltraGBK.h"
#include "Components/EasySystem/Core/Text/UltraXMLUtils.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"

#include <QStringDecoder>
#include <cctype>

const char *const VynOwnLinkScheme = "trundal";
const char *const VynOwnLinkPrefix = "Trundal://songsdown/";

namespace {

const QString kRuleSection = QStringLiteral("SearchSongUrlTags");

// Rules compare with ASCII letters folded only, so no locale changes a match.
QString AsciiUpper(QString Text) {
  // Only a-z change and the length stays the same, which MatchUrl relies on to cut the upper-case
  // copy and the original at the same indexes.
  for (QChar &c : Text)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
      c = QChar(c.unicode() - 'a' + 'A');
  return Text;
}

// A "%XX" pair at At.
bool PercentPairAt(const QString &Text, qsizetype At) {
  const auto hex = [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); };
  // The test At + 2 < size keeps both digits inside the text: in "a%4" with At 1 the pair is
  // refused and the '%' stays plain text.
  return At + 2 < Text.size() && Text[At] == QLatin1Char('%') && hex(Text[At + 1]) &&
         hex(Text[At + 2]);
}

QString DecodeByteRun(const QByteArray &Bytes) {
  // Stateless keeps no state between calls, so each run is judged alone; on an error the whole run
  // is read as GB18030, or as GBK when UltraFromCharset gives no result.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(Bytes);
  if (!utf8.hasError())
    return text;
  return UltraFromCharset(Bytes, QStringLiteral("GB18030")).value_or(UltraFromGBK(Bytes));
}

} // namespace

QString VynDecodeAddressText(const QString &Text) {
  QString out;
  QString plain;
  const qsizetype n = Text.size();
  qsizetype i = 0;
  // Consecutive %XX pairs gather into one byte run, so a character spread over several pairs is
  // decoded whole; plain text before the run is entity-decoded first to keep the order. Bytes from
  // %XX never go through DecodeEntities, and an entity cut by a run is decoded as two separate
  // pieces.
  while (i < n) {
    QByteArray run;
    while (PercentPairAt(Text, i)) {
      run += QByteArray::fromHex(Text.mid(i + 1, 2).toLatin1());
      i += 3;
    }
    if (!run.isEmpty()) {
      out += TUltraXMLUtils::DecodeEntities(plain, false);
      plain.clear();
      out += DecodeByteRun(run);
      continue;
    }
    plain += Text[i++];
  }
  out += TUltraXMLUtils::DecodeEntities(plain, false);
  return out;
}

bool VynNamesOwnLink(const QString &Url) {
  // Decoding first lets a percent-encoded prefix count too, and the prefix may stand anywhere in
  // the address, not only at its start.
  return VynDecodeAddressText(Url).contains(QLatin1String(VynOwnLinkPrefix), Qt::CaseInsensitive);
}

// --- filter base ---

void TVynIEExtFilterObject::LoadFromIni(TUltraRegIniFile &) {}

void TVynIEExtFilterObject::Execute() {
  Handled = false;
  ContinueChain = true;
}

bool TVynIEExtFilterObject::Test() {
  // Only TVynIEExtNewLinkFilterObject has a Url to set, so any other filter, or one whose
  // AcceptsUrl is false, answers false without running Execute and leaves Stop as it was.
  auto *link = dynamic_cast<TVynIEExtNewLinkFilterObject *>(this);
  if (!AcceptsUrl() || !link)
    return false;
  link->SetUrl(Text);
  Execute();
  Stop = !ContinueChain;
  return Handled;
}

// --- rules ---

void TVynIEExtSearchUrlTag::Assign(const TVynIEExtSearchUrlTag &Source) {
  UrlItem = Source.UrlItem;
  KeyItem = Source.KeyItem;
  CheckItem = Source.CheckItem;
  UncheckItem = Source.UncheckItem;
}

TVynIEExtSearchUrlTag *TVynIEExtSearchUrlTag::Rule(int Index) const {
  // Gives nullptr for an item that is not a rule; MatchUrl skips those.
  return dynamic_cast<TVynIEExtSearchUrlTag *>(Items(Index));
}

// --- search addresses ---

TVynIEExtSearchSongUrlFilter::TVynIEExtSearchSongUrlFilter(TUltraLinkObject *owner)
    : TVynIEExtNewLinkFilterObject(owner) {}

void TVynIEExtSearchSongUrlFilter::LoadFromIni(TUltraRegIniFile &Ini) {
  Rules.Clear();
  const qint32 count = StoredListCount(Ini.ReadInteger(kRuleSection, QStringLiteral("Count"), 0),
                                       Ini.ReadSection(kRuleSection).size());
  for (qint32 i = 0; i < count; ++i) {
    auto rule = std::make_unique<TVynIEExtSearchUrlTag>(&Rules);
    const auto read = [&](const char *key) {
      // Each key carries the rule index as a suffix, KeyItem0 for the first rule, and every text
      // is upper-cased so it compares against AsciiUpper of the address.
      return AsciiUpper(Ini.ReadString(kRuleSection, QLatin1String(key) + QString::number(i), {}));
    };
    rule->UrlItem = read("UrlItem");
    rule->KeyItem = read("KeyItem");
    rule->CheckItem = read("CheckItem");
    rule->UncheckItem = read("UncheckItem");
    // An index the file holds nothing for is no rule (it could never match).
    if (!rule->UrlItem.isEmpty() || !rule->KeyItem.isEmpty() || !rule->CheckItem.isEmpty() ||
        !rule->UncheckItem.isEmpty())
      Rules.Add(rule);
  }
}

int TVynIEExtSearchSongUrlFilter::MatchUrl(const QString &Url, QString &Keyword) const {
  Keyword.clear();
  for (int i = 0; i < Rules.Count(); ++i) {
    const TVynIEExtSearchUrlTag *rule = Rules.Rule(i);
    if (!rule)
      continue;
    // Both copies restart from the full address for each rule, since a rule that failed has
    // already cut them.
    QString upper = AsciiUpper(Url);
    QString original = Url;
    if (!upper.startsWith(rule->UrlItem))
      continue;
    upper.remove(0, rule->UrlItem.size());
    original.remove(0, rule->UrlItem.size());
    bool pass = rule->CheckItem.isEmpty() || upper.contains(rule->CheckItem);
    if (pass && !rule->UncheckItem.isEmpty() && upper.contains(rule->UncheckItem))
      pass = false;
    // An empty KeyItem is never found.
    const qsizetype at = rule->KeyItem.isEmpty() ? -1 : upper.indexOf(rule->KeyItem);
    if (!pass || at < 0)
      continue;
    // Example: with UrlItem "ABC/" and KeyItem "W=", the address "abc/q?w=Hi%20x&p=2" leaves
    // "q?w=Hi%20x&p=2" after the prefix. The key is found at 2, so 4 characters go, leaving
    // "Hi%20x&p=2". The '&' stands at 6, so the keyword is "Hi%20x".
    upper.remove(0, at + rule->KeyItem.size());
    original.remove(0, at + rule->KeyItem.size());
    if (const qsizetype amp = upper.indexOf(QLatin1Char('&')); amp >= 0)
      original.truncate(amp);
    Keyword = original;
    return i;
  }
  return -1;
}

void TVynIEExtSearchSongUrlFilter::Execute() {
  TVynIEExtNewLinkFilterObject::Execute();
  QString keyword;
  if (MatchUrl(Url, keyword) < 0)
    return;
  // Rules are compared against the raw address and only the keyword is decoded, "Hi%20x" becoming
  // "Hi x"; an empty keyword, as after "w=&", is still handed on and the address is taken over.
  keyword = VynDecodeAddressText(keyword);
  if (OnSearchKeyword)
    OnSearchKeyword(this, keyword);
  MarkHandled();
  StopChain();
}

// --- own-scheme links ---

bool TVynIEExtMusicCenterPlayFilter::ParseLink(const QString &Url, QStringList &Titles,
                                               QString &Artist) {
  Titles.clear();
  Artist.clear();
  // The length limit applies to the raw address, before %XX runs shrink it.
  if (Url.isEmpty() || Url.size() > VynMostOwnLinkLength)
    return false;
  QString rest = VynDecodeAddressText(Url);
  const QLatin1String prefix(VynOwnLinkPrefix);
  const qsizetype start = rest.indexOf(prefix, 0, Qt::CaseInsensitive);
  if (start < 0)
    return false;
  // Cutting through the prefix keeps its "songsdown" from being found as "song" below; any text
  // before the prefix is dropped too.
  rest.remove(0, start + prefix.size());
  // A link without "singer", without a blank after the artist or without "song" is not
  // taken over.
  const qsizetype singer = rest.indexOf(QLatin1String("singer"), 0, Qt::CaseInsensitive);
  if (singer >= 0) {
    // Here 6 is the length of "singer". Without "singer" or a blank after the artist, Artist stays
    // empty and no titles are read, yet the link still counts as own-scheme.
    rest.remove(0, singer + 6);
    if (const qsizetype blank = rest.indexOf(QLatin1Char(' ')); blank >= 0) {
      Artist = rest.left(blank);
      rest.remove(0, blank + 1);
    }
  }
  if (!Artist.isEmpty()) {
    if (const qsizetype song = rest.indexOf(QLatin1String("song"), 0, Qt::CaseInsensitive);
        song >= 0) {
      // The titles in one pass: blank-separated, two blanks in a row an empty title, a
      // blank at the very end none.
      if (const QString titles = rest.mid(song + 4); !titles.isEmpty()) {
        // Example: "singerAbc songX  Y " gives Artist "Abc" and titles "X", "", "Y" once the
        // trailing empty piece is dropped.
        Titles = titles.split(QLatin1Char(' '));
        if (Titles.constLast().isEmpty())
          Titles.removeLast();
      }
    }
  }
  return true;
}

void TVynIEExtMusicCenterPlayFilter::Execute() {
  TVynIEExtNewLinkFilterObject::Execute();
  QStringList titles;
  QString artist;
  if (!ParseLink(Url, titles, artist))
    return; // not an own-scheme link: the last song lists stay
  // Any own-scheme link replaces both lists, so one naming no songs clears them; Artists repeats
  // the single artist once per title.
  Titles = titles;
  Artists = QStringList(titles.size(), artist);
  // A link with no titles is not taken over, so the search filter still sees it.
  if (Titles.isEmpty())
    return;
  if (OnPlaylist)
    OnPlaylist(this, Titles, Artists);
  MarkHandled();
  StopChain();
}

// --- the chain ---

TVynIEExtFilters::TVynIEExtFilters(TUltraLinkObject *owner) : TUltraFiltersObject(owner) {
  InitFilters();
}

void TVynIEExtFilters::InitFilters() {
  TUltraFiltersObject::InitFilters();
  // The play filter goes in first so an own-scheme link ends the chain before the search rules see
  // it; the raw pointers are taken before ownership moves into the item list.
  auto play = std::make_unique<TVynIEExtMusicCenterPlayFilter>(Items());
  auto search = std::make_unique<TVynIEExtSearchSongUrlFilter>(Items());
  FPlayFilter = play.get();
  FSearchFilter = search.get();
  Items()->AddItem(std::move(play));
  Items()->AddItem(std::move(search));
}

bool TVynIEExtFilters::Check(const QString &Url) {
  // Setting the text runs the filters, so AnyHandled is read only after it returns.
  SetText(Url);
  return AnyHandled();
}

bool TVynIEExtFilters::Takes(const QString &Url) const {
  QStringList titles;
  QString artist, keyword;
  // ParseLink is static and MatchUrl const, so no event is raised and the play filter's lists
  // stay; the play filter counts only when it found titles, as in its Execute.
  FPlayFilter->ParseLink(Url, titles, artist);
  return !titles.isEmpty() || FSearchFilter->MatchUrl(Url, keyword) >= 0;
}

bool TVynIEExtFilters::LoadFromFile(const QString &Path) {
  if (!TUltraSysUtils::FileExists(Path))
    return false;
  TUltraRegIniFile ini;
  ini.SetPath(Path);
  // Items that are not TVynIEExtFilterObject are skipped; the play filter keeps the empty base
  // LoadFromIni, so of the two added filters only the search filter reads the file.
  for (int i = 0; i < Items()->Count(); ++i)
    if (auto *filter = dynamic_cast<TVynIEExtFilterObject *>(Items()->GetItem(i)))
      filter->LoadFromIni(ini);
  return true;
}

// --- the owner ---

TVynIEExternal::TVynIEExternal() : FFilters(std::make_unique<TVynIEExtFilters>()) {}

TVynIEExternal::~TVynIEExternal() = default;

QString TVynIEExternal::RulePath() const {
  if (!RuleFilePath.isEmpty())
    return RuleFilePath;
  // The folder is joined to the relative name with no separator added.
  const QString folder = fmUltraGlobalRes ? fmUltraGlobalRes->GetLanguagePath() : ProgramPath;
  return folder + QStringLiteral("Engines/IEExternal.ini");
}

void TVynIEExternal::LoadRules() {
  // The result of LoadFromFile is dropped: a missing file leaves the rules as they were.
  FFilters->LoadFromFile(RulePath());
}
