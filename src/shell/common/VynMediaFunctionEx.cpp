/*
 * Turns the current song or a keyword into a search address and hands it to a handler or to the
 * desktop. The templates are read from the language's settings file at construction, and the
 * makers' site comes from ProductHomePage. Each search goes SearchText, then FormatSearchUrl, then
 * OpenUrl, and OpenUrl replaces an empty address with the music home page. The ring-tone search
 * skips that fallback by not calling OpenUrl without an address. The Has and Check methods test a
 * template by formatting a dummy text.
 */
#include "shell/common/VynMediaFunctionEx.h"

#include "Components/EasySystem/Controls/UltraFileManager.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "shell/common/GlobalResource.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// The paths on the makers' site (ProductHomePage). No address ships: the site and the
// outside services' templates come from the language's data when a user sets them.
const char kLyricPath[] = "musics/lyric_search.html?keyword=%s";
const char kMusicHomePath[] = "musics/";

} // namespace

TVynMediaFunctionEx::TVynMediaFunctionEx() {
  ReadLyricUrlSetting();
}

QString TVynMediaFunctionEx::ProductHomePage() {
  QString site;
  if (fmGlobalResource)
    site = fmGlobalResource->slMain->GetText(QStringLiteral("ProductHomePage"));
  // Anything that is not an http or https address counts as no site, and every page built on the
  // site is then empty too.
  if (!site.startsWith(QLatin1String("http://")) && !site.startsWith(QLatin1String("https://")))
    return {};
  // The site gains a trailing slash when it lacks one, so the relative paths can be appended
  // directly.
  if (!site.endsWith(QLatin1Char('/')))
    site += QLatin1Char('/');
  return site;
}

QString TVynMediaFunctionEx::MusicHomePage() {
  const QString site = ProductHomePage();
  return site.isEmpty() ? site : site + QLatin1String(kMusicHomePath);
}

QString TVynMediaFunctionEx::DefaultLyricSearchUrl() {
  const QString site = ProductHomePage();
  return site.isEmpty() ? site : site + QLatin1String(kLyricPath);
}

void TVynMediaFunctionEx::ReadLyricUrlSetting() {
  // Without the global resource the file name falls back to Settings.ini. A missing file returns
  // early, so templates read earlier stay.
  const QString name = fmUltraGlobalRes ? fmUltraGlobalRes->GetSettingsIniFileName()
                                        : QStringLiteral("Settings.ini");
  const QString file = ProgramPath + name;
  if (!QFileInfo(file).isFile())
    return;
  const TUltraIniFile ini(file);
  LyricSearchUrl =
      ini.ReadString(QStringLiteral("Lyrics"), QStringLiteral("SearchUrl"), DefaultLyricSearchUrl());
  const QString services = QStringLiteral("WebSearch");
  RingSearchUrl = ini.ReadString(services, QStringLiteral("RingSearchUrl"), QString());
  SongSearchUrl = ini.ReadString(services, QStringLiteral("SongSearchUrl"), QString());
  KeywordSearchUrl = ini.ReadString(services, QStringLiteral("KeywordSearchUrl"), QString());
}

QString TVynMediaFunctionEx::SearchText() const {
  return Artist.isEmpty() ? Title : Title + QLatin1Char(' ') + Artist;
}

QString TVynMediaFunctionEx::FormatSearchUrl(const QString &templateUrl, const QString &text) {
  // Exactly one "%", and it is "%s": no other directive a printf-like routine would read.
  const qsizetype at = templateUrl.indexOf(QLatin1Char('%'));
  if (at < 0 || templateUrl.count(QLatin1Char('%')) != 1 ||
      templateUrl.mid(at, 2) != QLatin1String("%s"))
    return {};
  // The text is percent-encoded as UTF-8 before it is spliced in, e.g. template "find?q=%s&n=1"
  // with text "a&b" gives "find?q=a%26b&n=1". "q=%d" or "%s%s" gives empty instead.
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text));
  return templateUrl.left(at) + encoded + templateUrl.mid(at + 2);
}

QString TVynMediaFunctionEx::LyricTemplate() const {
  return LyricSearchUrl.isEmpty() ? DefaultLyricSearchUrl() : LyricSearchUrl;
}

void TVynMediaFunctionEx::SearchLyric() {
  const QString text = SearchText();
  // The handler hears the search text before any page opens. An unusable template yields an empty
  // address, which OpenUrl turns into the music home page.
  if (OnLyricSearch)
    OnLyricSearch(this, text);
  OpenUrl(FormatSearchUrl(LyricTemplate(), text), true, QLatin1String(CategoryLyric));
}

bool TVynMediaFunctionEx::HasSite(const QString &templateUrl) {
  // Any text stands for the search text: a template either takes it or is not usable.
  return !FormatSearchUrl(templateUrl, QStringLiteral("x")).isEmpty() ||
         !MusicHomePage().isEmpty();
}

bool TVynMediaFunctionEx::HasLyricSite() const {
  return HasSite(LyricTemplate());
}

bool TVynMediaFunctionEx::HasRingSite() const {
  // The makers' site has no ring-tone search: without a template of its own the music home
  // page would open with no ring tone and no word searched.
  return !FormatSearchUrl(RingSearchUrl, QStringLiteral("x")).isEmpty();
}

bool TVynMediaFunctionEx::CheckSite(bool set, const char *noticeKey) {
  if (set)
    return true;
  // Without the global resource the check still answers false, only silently.
  if (fmGlobalResource)
    fmGlobalResource->ShowMessageDlg(fmGlobalResource->slMain->GetText(QLatin1String(noticeKey)),
                                     TMsgDlgType::mtInformation, mbOK);
  return false;
}

bool TVynMediaFunctionEx::CheckLyricSite() {
  return CheckSite(HasLyricSite(), "Prompt_NoLyricSite");
}

bool TVynMediaFunctionEx::CheckRingSite() {
  return CheckSite(HasRingSite(), "Prompt_NoRingSite");
}

void TVynMediaFunctionEx::SearchRing() {
  const QString text = SearchText();
  if (OnRingSearch)
    OnRingSearch(this, text);
  // Unlike the other searches, an empty address opens nothing here rather than falling back to the
  // home page.
  const QString url = FormatSearchUrl(RingSearchUrl, text);
  if (!url.isEmpty())
    OpenUrl(url, true, QLatin1String(CategoryRing));
}

void TVynMediaFunctionEx::SearchSongWeb() {
  // An unusable song template opens the music home page through OpenUrl.
  OpenUrl(FormatSearchUrl(SongSearchUrl, SearchText()), true,
          QLatin1String(CategorySongSearch));
}

bool TVynMediaFunctionEx::SearchKeywordWeb(const QString &keyword) {
  return OpenUrl(FormatSearchUrl(KeywordSearchUrl, keyword), true,
                 QLatin1String(CategorySongSearch));
}

bool TVynMediaFunctionEx::OpenUrl(const QString &url, bool useHandler, const QString &category) {
  const QString address = url.isEmpty() ? MusicHomePage() : url;
  // Nothing set: no page, and no host is asked.
  if (address.isEmpty())
    return false;
  // With a handler the answer is true however the handler fares; otherwise it is the desktop
  // launcher's own answer.
  if (useHandler && OnOpenUrl) {
    OnOpenUrl(this, address, category);
    return true;
  }
  return UltraOpenUrlOrSay(address);
}
