#pragma once

// The filters every address of the built-in browser passes before a page may show it. Two
// kinds of address are taken over:
// - a search address of an outside site, described by the rules of "IEExternal.ini": its
//   keyword is cut out and handed to OnSearchKeyword (the program's own search);
// - a link of the program's own scheme, "Trundal://songsdown/singer<artist> song<t1> <t2>":
//   its titles, each with the artist, are handed to OnPlaylist.
// A filter that takes an address over ends the chain, so one address never reaches both;
// the own-scheme filter looks first. The chain is a TUltraFiltersObject: a filter's Test
// is its Execute, and AnyHandled is the chain's Matched.
//
// Which navigations may reach the own-scheme filter at all is the page's business (only
// the user's own; see shell/web/HtmlViewWnd.h): the filter itself cannot tell a click from a
// script. UI thread only; the events are raised while Check runs.

#include "Components/EasySystem/Core/Storage/UltraFilter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TUltraRegIniFile;

// "trundal", the scheme of the program's own song links (the web engine lowercases it).
extern const char *const VynOwnLinkScheme;
// "Trundal://songsdown/", what the own-scheme filter looks for in an address.
extern const char *const VynOwnLinkPrefix;
// The longest address the own-scheme filter takes over (a few hundred songs); a longer one
// is refused whole.
inline constexpr qsizetype VynMostOwnLinkLength = 8192;

// Entities, numeric references and "%XX" runs of an address part decoded; a run of bytes
// is read as UTF-8 when it is valid UTF-8, else as GB18030 (the code page of the Chinese
// sites such addresses come from).
QString VynDecodeAddressText(const QString &Text);
// True when the decoded address mentions the own scheme anywhere (where the own-scheme
// filter would look).
bool VynNamesOwnLink(const QString &Url);

class TVynIEExtFilterObject : public TUltraFilterItemObject {
  ULTRA_CLASS(TVynIEExtFilterObject)
  using TUltraFilterItemObject::TUltraFilterItemObject;

  bool Handled = false;
  bool ContinueChain = true;

  // Only filters that accept addresses take part in a check.
  virtual bool AcceptsUrl() const { return false; }
  virtual void MarkHandled() { Handled = true; }
  virtual void StopChain() { ContinueChain = false; }
  virtual void LoadFromIni(TUltraRegIniFile &Ini);
  // Resets Handled and ContinueChain; every override calls it first.
  virtual void Execute();

  // The chain's test: a filter that accepts addresses gets the chain's text and runs.
  bool Test() override;
  std::unique_ptr<TUltraFilterItemObject> Clone() const override { return nullptr; }
};

class TVynIEExtNewLinkFilterObject : public TVynIEExtFilterObject {
  ULTRA_CLASS(TVynIEExtNewLinkFilterObject)
  using TVynIEExtFilterObject::TVynIEExtFilterObject;

  QString Url;
  bool AcceptsUrl() const override { return true; }
  virtual void SetUrl(const QString &Value) { Url = Value; }
};

// One rule of the rule file; its four texts are kept in upper case.
class TVynIEExtSearchUrlTag : public TUltraItemObject {
  ULTRA_CLASS(TVynIEExtSearchUrlTag)
  using TUltraItemObject::TUltraItemObject;

  QString UrlItem;     // the address prefix that selects the rule
  QString KeyItem;     // what stands right before the keyword ("WORD=")
  QString CheckItem;   // when set, the rest of the address must contain it
  QString UncheckItem; // when set, the rest of the address must not contain it

  void Assign(const TVynIEExtSearchUrlTag &Source);
  TVynIEExtSearchUrlTag *Rule(int Index) const;
};

class TVynIEExtSearchSongUrlFilter : public TVynIEExtNewLinkFilterObject {
  ULTRA_CLASS(TVynIEExtSearchSongUrlFilter)
  explicit TVynIEExtSearchSongUrlFilter(TUltraLinkObject *owner = nullptr);

  TVynIEExtSearchUrlTag Rules; // the rules in file order
  std::function<void(TVynIEExtSearchSongUrlFilter *Sender, const QString &Keyword)> OnSearchKeyword;

  // Section "SearchSongUrlTags": Count, then UrlItem<i>, KeyItem<i>, CheckItem<i> and
  // UncheckItem<i> for each rule; the list is emptied first.
  void LoadFromIni(TUltraRegIniFile &Ini) override;
  void Execute() override;
  // The index of the first rule that matches, -1 for none; Keyword is the address text
  // after the rule's KeyItem up to the next "&", in the case it was written, not decoded.
  int MatchUrl(const QString &Url, QString &Keyword) const;
};

class TVynIEExtMusicCenterPlayFilter : public TVynIEExtNewLinkFilterObject {
  ULTRA_CLASS(TVynIEExtMusicCenterPlayFilter)
  using TVynIEExtNewLinkFilterObject::TVynIEExtNewLinkFilterObject;

  // The last own-scheme link's songs: entry i of Artists is the artist of title i. They
  // stay until the next such link, so OnPlaylist's receiver may read them later. A link
  // longer than VynMostOwnLinkLength is not taken over.
  QStringList Titles;
  QStringList Artists;
  std::function<void(TVynIEExtMusicCenterPlayFilter *Sender, const QStringList &Titles,
                     const QStringList &Artists)>
      OnPlaylist;

  void Execute() override;
  // The songs of an own-scheme link (Titles empty when it names none) and false for any
  // other address; a link longer than VynMostOwnLinkLength is none.
  static bool ParseLink(const QString &Url, QStringList &Titles, QString &Artist);
};

class TVynIEExtFilters : public TUltraFiltersObject {
  ULTRA_CLASS(TVynIEExtFilters)
  explicit TVynIEExtFilters(TUltraLinkObject *owner = nullptr);

  TVynIEExtMusicCenterPlayFilter *MusicCenterPlayFilter() const { return FPlayFilter; }
  TVynIEExtSearchSongUrlFilter *SearchSongUrlFilter() const { return FSearchFilter; }

  const QString &Url() const { return Text(); }
  // True when a filter took the last checked address over: it is not to be shown.
  bool AnyHandled() const { return Matched; }

  // Runs the chain over Url and answers AnyHandled.
  bool Check(const QString &Url);
  // What Check would answer, with no event raised and nothing changed.
  bool Takes(const QString &Url) const;
  // Every filter's LoadFromIni, in list order, when the file can be read.
  bool LoadFromFile(const QString &Path) override;
  // The own-scheme filter, then the search filter.
  void InitFilters() override;

private:
  TVynIEExtMusicCenterPlayFilter *FPlayFilter = nullptr;
  TVynIEExtSearchSongUrlFilter *FSearchFilter = nullptr;
};

class TVynIEExternal : public TUltraComponent {
  ULTRA_CLASS(TVynIEExternal)
  TVynIEExternal();
  ~TVynIEExternal() override;

  TVynIEExtFilters *Filters() const { return FFilters.get(); }
  // Empty: the active language's "Engines/IEExternal.ini".
  QString RuleFilePath;
  QString RulePath() const;
  // Loads the rule file when it exists; otherwise the rules stay empty.
  void LoadRules();

private:
  std::unique_ptr<TVynIEExtFilters> FFilters;
};
