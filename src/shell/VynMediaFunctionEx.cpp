/*
 * Builds web search and home-page addresses from a song's title and artist and opens them.
 * Addresses start from ProductHomePage, which falls back to a built-in site when the language text
 * is not an http or https address. The lyric search template can be overridden in the settings
 * file, read when the object is constructed. Each search fills a "%s" template with the
 * percent-encoded text, then OpenUrl hands the address to OnOpenUrl if set, or to the system.
 */
#include "shell/VynMediaFunctionEx.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "shell/GlobalResource.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// The addresses. The makers' site is ProductHomePage; the outside services' partner
// parameters keep their keys with empty values.
const char kFallbackSite[] = "https://zydplayer.org/";
const char kLyricPath[] = "musics/lyric_search.html?keyword=%s";
const char kMusicHomePath[] = "musics/";
const char kRingTemplate[] =
    "https://ring.lingsheng.net/zt/6/singlist.html?keywords=%s&a=&b=&d=&e=";
const char kSongSearchTemplate[] = "https://music.gequsou.net/search?p=%s&mimetype=all";
const char kKeywordSearchTemplate[] = "https://www.wangsou.net/s?tn=&word=%s";

} // namespace

TVynMediaFunctionEx::TVynMediaFunctionEx() {
  ReadLyricUrlSetting();
}

QString TVynMediaFunctionEx::ProductHomePage() {
  QString site;
  if (fmGlobalResource)
    site = fmGlobalResource->slMain->GetText(QStringLiteral("ProductHomePage"));
  // A missing text or one without an http or https scheme uses the fallback site.
  if (!site.startsWith(QLatin1String("http://")) && !site.startsWith(QLatin1String("https://")))
    site = QString::fromLatin1(kFallbackSite);
  if (!site.endsWith(QLatin1Char('/')))
    site += QLatin1Char('/');
  return site;
}

QString TVynMediaFunctionEx::MusicHomePage() {
  return ProductHomePage() + QLatin1String(kMusicHomePath);
}

QString TVynMediaFunctionEx::DefaultLyricSearchUrl() {
  return ProductHomePage() + QLatin1String(kLyricPath);
}

// Without a settings file, LyricSearchUrl stays as it was; otherwise a missing key yields the
// default lyric address.
void TVynMediaFunctionEx::ReadLyricUrlSetting() {
  const QString name = fmUltraGlobalRes ? fmUltraGlobalRes->GetSettingsIniFileName()
                                        : QStringLiteral("Settings.ini");
  const QString file = ProgramPath + name;
  if (!QFileInfo(file).isFile())
    return;
  LyricSearchUrl = TUltraIniFile(file).ReadString(
      QStringLiteral("Lyrics"), QStringLiteral("SearchUrl"), DefaultLyricSearchUrl());
}

QString TVynMediaFunctionEx::SearchText() const {
  // Title alone, or title, a space and the artist, such as "Song Name Artist".
  return Artist.isEmpty() ? Title : Title + QLatin1Char(' ') + Artist;
}

QString TVynMediaFunctionEx::FormatSearchUrl(const QString &templateUrl, const QString &text) {
  // Exactly one "%", and it is "%s": no other directive a printf-like routine would read.
  const qsizetype at = templateUrl.indexOf(QLatin1Char('%'));
  if (at < 0 || templateUrl.count(QLatin1Char('%')) != 1 ||
      templateUrl.mid(at, 2) != QLatin1String("%s"))
    return {};
  // The text is percent-encoded before insertion, so template "s?k=%s&x" with "a b" gives
  // "s?k=a%20b&x". A rejected template returns empty, which OpenUrl turns into the music home
  // page.
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text));
  return templateUrl.left(at) + encoded + templateUrl.mid(at + 2);
}

void TVynMediaFunctionEx::SearchLyric() {
  const QString text = SearchText();
  // Observers hear the search text before the address is opened.
  if (OnLyricSearch)
    OnLyricSearch(this, text);
  // An empty configured template falls back to the default lyric address.
  const QString templateUrl = LyricSearchUrl.isEmpty() ? DefaultLyricSearchUrl() : LyricSearchUrl;
  OpenUrl(FormatSearchUrl(templateUrl, text), true, QLatin1String(CategoryLyric));
}

void TVynMediaFunctionEx::SearchRing() {
  const QString text = SearchText();
  if (OnRingSearch)
    OnRingSearch(this, text);
  OpenUrl(FormatSearchUrl(QLatin1String(kRingTemplate), text), true, QLatin1String(CategoryRing));
}

void TVynMediaFunctionEx::SearchSongWeb() {
  OpenUrl(FormatSearchUrl(QLatin1String(kSongSearchTemplate), SearchText()), true,
          QLatin1String(CategorySongSearch));
}

void TVynMediaFunctionEx::SearchKeywordWeb(const QString &keyword) {
  // Keyword and song searches share one category.
  OpenUrl(FormatSearchUrl(QLatin1String(kKeywordSearchTemplate), keyword), true,
          QLatin1String(CategorySongSearch));
}

void TVynMediaFunctionEx::OpenUrl(const QString &url, bool useHandler, const QString &category) {
  // An empty address, such as from a rejected template, opens the music home page instead.
  const QString address = url.isEmpty() ? MusicHomePage() : url;
  // A set handler takes over the opening entirely; the system opener runs only without one or when
  // useHandler is false.
  if (useHandler && OnOpenUrl) {
    OnOpenUrl(this, address, category);
    return;
  }
  TUltraSysUtils::OpenUrl(address);
}
