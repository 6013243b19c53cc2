#pragma once

// The web-search component: turns a song or a keyword into the address of a page that
// searches it and hands the address on. It fetches nothing itself.
//
// The addresses (one table in the source): the lyric search and the music home page lie
// on the makers' site, the global resource form's "ProductHomePage"; the ring-tone, song
// and keyword searches on outside services. The search text enters an address
// percent-encoded as UTF-8 (every byte outside the unreserved characters of RFC 3986), so
// a title holding "&", "#", "?" or "%" cannot change the request.
//
// The lyric template comes from the active language's settings file
// (ProgramPath + TfmUltraGlobalRes::GetSettingsIniFileName(), [Lyrics] "SearchUrl"). It is
// used only when it holds exactly one "%s" and no other "%"; the text replaces the "%s" as
// it stands. Any other template opens the music home page.
//
// OpenUrl: an empty address becomes the music home page; with a handler (OnOpenUrl) the
// handler gets it once, else the desktop opens it (http, https and mailto only).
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

  // The lyric template in use (empty: the built-in one).
  QString LyricSearchUrl;

  // Reads the lyric template again (the language changed); a missing settings file keeps
  // the one read before.
  void ReadLyricUrlSetting();

  void SearchLyric() override;
  void SearchRing() override;
  void SearchSongWeb();
  void SearchKeywordWeb(const QString &keyword) override;
  void OpenUrl(const QString &url, bool useHandler, const QString &category);

  // Title, then a blank and the artist when there is one.
  QString SearchText() const;
  // The makers' site (ProductHomePage, with a trailing "/").
  static QString ProductHomePage();
  // The makers' music home page.
  static QString MusicHomePage();
  // The built-in lyric template.
  static QString DefaultLyricSearchUrl();
  // Template with its one "%s" replaced by the encoded Text; empty for a template that
  // does not hold exactly one "%s" and no other "%".
  static QString FormatSearchUrl(const QString &templateUrl, const QString &text);
};

// The web links the program knows; the web browser's home page is the music home page.
class TVynWebLinksManager {
public:
  QString HomePage() const { return TVynMediaFunctionEx::MusicHomePage(); }
};
