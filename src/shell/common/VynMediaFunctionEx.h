#pragma once

// The web-search component: turns a song or a keyword into the address of a page that
// searches it and hands the address on. It fetches nothing itself.
//
// No address ships. The makers' site is the global resource form's "ProductHomePage"
// (an http or https address; anything else is no site), which gives the music home page and
// the built-in lyric template. The active language's settings file
// (ProgramPath + TfmUltraGlobalRes::GetSettingsIniFileName()) holds the templates a user
// sets: [Lyrics] "SearchUrl", [WebSearch] "RingSearchUrl", "SongSearchUrl" and
// "KeywordSearchUrl". A template is used only when it holds exactly one "%s" and no other
// "%"; the search text enters it percent-encoded as UTF-8 (every byte outside the
// unreserved characters of RFC 3986), so a title holding "&", "#", "?" or "%" cannot change
// the request. Any other template opens the music home page, but for the ring-tone search,
// which the makers' site does not have: without its own template it opens nothing.
//
// OpenUrl: an empty address becomes the music home page; with none, nothing opens, no
// host is asked and the answer is false. With a handler (OnOpenUrl) the handler gets the
// address once, else the desktop opens it (http, https and mailto only). CheckLyricSite and
// CheckRingSite tell a command before it runs: with no page to open they show the notice
// (the global resource form's "Prompt_NoLyricSite" or "Prompt_NoRingSite", in a message
// box) and answer false.
//
// UI thread only.

#include "library/VynShellIntf.h"

#include <QString>

class TVynMediaFunctionEx : public IVynMediaFunctionEx {
public:
  static constexpr const char *CategoryLyric = "Lyric";
  static constexpr const char *CategoryRing = "Ring";
  static constexpr const char *CategorySongSearch = "SongSearch";

  // Empty song, no handlers; reads the lyric template.
  TVynMediaFunctionEx();

  // The lyric template in use (empty: the built-in one, when there is a site).
  QString LyricSearchUrl;
  // The outside services' templates (empty: none).
  QString RingSearchUrl, SongSearchUrl, KeywordSearchUrl;

  // Reads the templates again (the language changed); a missing settings file keeps the
  // ones read before.
  void ReadLyricUrlSetting();

  void SearchLyric() override;
  void SearchRing() override;
  bool CheckLyricSite() override;
  bool CheckRingSite() override;
  // Whether the lyric or the ring-tone search opens a page: its template is usable, or (the
  // lyric's) the music home page is set. No notice.
  bool HasLyricSite() const;
  bool HasRingSite() const;
  void SearchSongWeb();
  bool SearchKeywordWeb(const QString &keyword) override;
  // True when an address was handed on.
  bool OpenUrl(const QString &url, bool useHandler, const QString &category);

  // Title, then a blank and the artist when there is one.
  QString SearchText() const;
  // The makers' site (ProductHomePage, with a trailing "/"); empty when none is set.
  static QString ProductHomePage();
  // The makers' music home page; empty without a site.
  static QString MusicHomePage();
  // The built-in lyric template; empty without a site.
  static QString DefaultLyricSearchUrl();
  // Template with its one "%s" replaced by the encoded Text; empty for a template that
  // does not hold exactly one "%s" and no other "%".
  static QString FormatSearchUrl(const QString &templateUrl, const QString &text);

private:
  QString LyricTemplate() const;
  // A search by TemplateUrl opens a page.
  static bool HasSite(const QString &templateUrl);
  // Set, or else the notice of NoticeKey.
  static bool CheckSite(bool set, const char *noticeKey);
};

// The web links the program knows; the web browser's home page is the music home page
// (empty: the program opens on the library and the browser stays blank).
class TVynWebLinksManager {
public:
  QString HomePage() const { return TVynMediaFunctionEx::MusicHomePage(); }
};
