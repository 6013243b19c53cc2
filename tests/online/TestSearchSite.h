#pragma once

// The local search site the engine tests search: a loopback HTTP server with
//   /search?q=<keyword>&page=<n>  result pages: two rows each, a page-link block with "Next"
//                                 on every page but the last. A keyword starting with a digit
//                                 d has d pages, any other one page; "noblock" gives a page
//                                 without its page block, "emptyblock" an empty block,
//                                 "emptynext" a "Next" link without a target, "cycle" a
//                                 "Next" link back to the first page on every page;
//                                 "many<n>" one page of n rows (at most 5,000), each
//                                 linking to its own song page song/many<i>.html.
//   /stall?q=...                  a result page that never comes
//   /song/<n>.html (n = 1 .. 9)    song pages: .mp3 and .wma links, a ".dl" ending, a
//                                 duplicate, image and frame noise, a link to 127.0.0.2;
//                                 each sets the cookie "sid=<n>"; other numbers are 404
//   /script-song.html             a song page whose links and cookie a script makes
//   /song/many<i>.html            a song page linking the song file /f/many<i>.mp3
//   /song/endless.html            a song page that never ends (text/html without a length)
//   /song/drip.html               a song page that never ends, one byte a second
//   /nolen/<n>/listen             a sound stream that never ends (audio/mpeg without a
//                                 length) at an address without a media extension
//   /f/<id>.<ext>?size=&latency=&rate=&audio=
//                                 song files: HEAD and byte ranges; "size" bytes (default
//                                 102,400; many<i>: 102,400 + i) of a pattern (byte i is
//                                 i % 251), the header
//                                 "latency" ms late, the body at "rate" bytes per second;
//                                 "audio=<s>" gives a real file of s seconds instead (ffmpeg;
//                                 mp3, wma, ogg, flac, m4a, wav)
//   /gbk?q=                       one result page in GBK (declared by its <meta>), its
//                                 titles holding the keyword's bytes
//   /script-search?q=             the result page of /search, its rows and page block
//                                 written by a script
//   /slow?q=&ms=                  the result page of /search, its header "ms" ms late
//   /empty                        200 with an empty body
//   /mixed?q=                     one result page with a hint column ("h"): an absolute link
//                                 whose title is "Artist - Song - Album" (its artist and
//                                 album empty), an https file link without an album, and a
//                                 hint row "play('[[U]]<root>f/7.mp3?x=1[[/U]]')"
// The shipped example engine (data/Languages/*/Engines/Example.ini) is written for it;
// "zyd_http_server --search-site" serves it for people.

#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QHash>
#include <QUrlQuery>
#include <mutex>

namespace ZydTest {

// The rows of one result page as the site writes them: link, title, artist, album. The
// second row's artist cell is missing (its artist carries over from the first row).
inline QStringList SiteRow(int page, int row) {
  const QString id = QString::number((page - 1) * 2 + row);
  if (row == 1)
    return {QStringLiteral("song/%1.html").arg(id), QStringLiteral("Tom &amp; Jerry %1").arg(id),
            QStringLiteral("Artist %1").arg(id), QStringLiteral("Album %1").arg(id)};
  return {QStringLiteral("/song/%1.html?from=list").arg(id), QStringLiteral("Song%20") + id,
          QString(), QString()};
}

class TestSearchSite {
public:
  explicit TestSearchSite(const HttpTestServer::Options &options = {}) : server_(options) {
    server_.Handle("/search", [this](const HttpLogEntry &request) { return ResultPage(request); });
    server_.Handle("/stall", [](const HttpLogEntry &) { return HttpReply{200, {}, "x"}; });
    server_.SetFault("/stall", HttpFault::StallAfterHeader);
    for (int n = 1; n <= 9; ++n)
      server_.Handle(QByteArray("/song/") + QByteArray::number(n) + ".html",
                     [this, n](const HttpLogEntry &) { return SongPage(n); });
    // The pages above are named whole; of the rest of the folder only the many-row pages.
    server_.Handle("/song/", [](const HttpLogEntry &request) {
      const QByteArray name = request.Target.mid(6).split('.').front();
      if (!name.startsWith("many"))
        return HttpReply{404, {}, {}};
      return HttpReply{200,
                       {{"Content-Type", "text/html"}},
                       "<html><body><a href=\"/f/" + name + ".mp3\">mp3</a></body></html>"};
    });
    server_.Handle("/script-song.html", [](const HttpLogEntry &) {
      return HttpReply{200,
                       {{"Content-Type", "text/html"}},
                       "<html><body><div id=l></div><script>"
                       "document.cookie='sid=script';"
                       "document.getElementById('l').innerHTML="
                       "'<a href=\"/f/s.mp3\">mp3</a><a href=\"/f/s.wma\">wma</a>';"
                       "</script></body></html>"};
    });
    server_.Handle("/song/endless.html", [](const HttpLogEntry &) {
      return Endless("text/html",
                     QByteArray("<p><a href=\"/f/e.mp3\">more</a></p>\n").repeated(2048));
    });
    server_.Handle("/song/drip.html", [](const HttpLogEntry &) {
      HttpReply reply = Endless("text/html", "<p><a href=\"/f/d.mp3\">drip</a></p>\n");
      reply.RateLimit = 1;
      return reply;
    });
    server_.Handle("/nolen/", [](const HttpLogEntry &) {
      return Endless("audio/mpeg", SongFileBytes(64 * 1024));
    });
    server_.Handle("/f/", [this](const HttpLogEntry &request) { return SongFile(request); });
    server_.Handle("/gbk", [](const HttpLogEntry &request) { return GbkPage(request); });
    server_.Handle("/script-search",
                   [this](const HttpLogEntry &request) { return ScriptResultPage(request); });
    server_.Handle("/slow", [this](const HttpLogEntry &request) {
      HttpReply reply = ResultPage(request);
      reply.LatencyMs = QueryOf(request).queryItemValue(QStringLiteral("ms")).toInt();
      return reply;
    });
    server_.Handle("/empty", [](const HttpLogEntry &) {
      return HttpReply{200, {{"Content-Type", "text/html"}}, {}};
    });
    server_.Handle("/mixed", [this](const HttpLogEntry &) { return MixedPage(); });
  }

  // The bytes of a song file of the given size: byte i is i % 251.
  static QByteArray SongFileBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
      bytes[i] = char(i % 251);
    return bytes;
  }

  HttpTestServer &Server() { return server_; }
  QString Root() const { return server_.Url(QStringLiteral("/")); }

  // The shipped example engine, whose site this is, with this server's address put in.
  QByteArray Engine() const {
    QFile file(QStringLiteral(ZYD_SOURCE_DIR "/data/Languages/English/Engines/Example.ini"));
    if (!file.open(QIODevice::ReadOnly))
      return {};
    return file.readAll().replace(kExampleRoot, Root().toUtf8());
  }
  QString EngineFile(const QString &folder) const {
    const QString file = folder + QStringLiteral("/site.ini");
    WriteAll(file, Engine());
    return file;
  }
  static constexpr char kExampleRoot[] = "http://127.0.0.1:8765/";

private:
  // Block sent again and again, for ever, as an answer of the type.
  static HttpReply Endless(const QByteArray &type, const QByteArray &block) {
    HttpReply reply{200, {{"Content-Type", type}}, block};
    reply.Endless = true;
    return reply;
  }

  static QUrlQuery QueryOf(const HttpLogEntry &request) {
    const QString target = QString::fromUtf8(request.Target);
    return QUrlQuery(target.contains(u'?') ? target.mid(target.indexOf(u'?') + 1) : QString());
  }

  HttpReply SongFile(const HttpLogEntry &request) {
    const QUrlQuery query = QueryOf(request);
    const QString path = QString::fromUtf8(request.Target.split('?').front());
    const QString ext = path.mid(path.lastIndexOf(u'.') + 1).toLower();
    const auto value = [&](const char *key) {
      return query.queryItemValue(QLatin1String(key)).toLongLong();
    };
    HttpReply reply{200, {}, {}, int(value("latency")), value("rate"), true};
    if (query.hasQueryItem(QStringLiteral("audio"))) {
      reply.Body = AudioFile(ext, int(value("audio")));
      if (reply.Body.isEmpty())
        return HttpReply{404, {}, {}};
    } else {
      // A many-row file is as long as its number says: the search takes files of one size and
      // type for one song.
      const QString name = path.mid(3, path.lastIndexOf(u'.') - 3);
      const qint64 size = name.startsWith(u"many") ? 102400 + name.mid(4).toLongLong() : 102400;
      reply.Body = SongFileBytes(query.hasQueryItem(QStringLiteral("size")) ? value("size") : size);
    }
    reply.Headers = {{"Content-Type", ext == u"mp3"   ? "audio/mpeg"
                                      : ext == u"wma" ? "audio/x-ms-wma"
                                                      : "application/octet-stream"}};
    return reply;
  }

  // A real file of the kind, made once per kind and length.
  QByteArray AudioFile(const QString &ext, int seconds) {
    static const QHash<QString, MediaKind> kinds = {
        {"mp3", MediaKind::Mp3},   {"wma", MediaKind::Wma}, {"ogg", MediaKind::Ogg},
        {"flac", MediaKind::Flac}, {"m4a", MediaKind::M4a}, {"wav", MediaKind::Wav}};
    if (!kinds.contains(ext) || seconds <= 0)
      return {};
    std::lock_guard lock(audioMutex_);
    const QString key = QStringLiteral("%1.%2").arg(seconds).arg(ext);
    if (!audio_.contains(key)) {
      const QString file = audioDir_.File(key);
      audio_[key] = MakeMediaFile(file, kinds.value(ext), seconds) ? ReadAll(file) : QByteArray();
    }
    return audio_.value(key);
  }

  HttpReply MixedPage() const {
    const QByteArray root = Root().toUtf8();
    const QByteArray https = "https://127.0.0.1:" + QByteArray::number(server_.Port()) + "/";
    const auto row = [](const QByteArray &link, const QByteArray &title, const QByteArray &artist,
                        const QByteArray &hint, const QByteArray &album) {
      return "<tr class=row><td class=l>" + link + "</td><td class=t>" + title +
             "</td><td class=a>" + artist + "</td><td class=h>" + hint + "</td><td class=b>" +
             album + "</td></tr>";
    };
    return HttpReply{200,
                     {{"Content-Type", "text/html; charset=utf-8"}},
                     "<html><body><table>" +
                         row(root + "song/5.html", "Artist 5 - Song 5 - Album 5", "", "", "") +
                         row(https + "f/6.mp3", "Song 6", "Artist 6", "", "") +
                         row("song/7.html", "Song 7", "Artist 7",
                             "play('[[U]]" + root + "f/7.mp3?x=1[[/U]]')", "Album 7") +
                         "</table></body></html>"};
  }

  static HttpReply GbkPage(const HttpLogEntry &request) {
    const QByteArray target = request.Target;
    const QByteArray keyword = QByteArray::fromPercentEncoding(
        target.mid(target.indexOf("q=") + 2).split('&').front().replace('+', ' '));
    QByteArray html = "<html><head><meta charset=\"gbk\"></head><body><table>";
    for (int row = 1; row <= 2; ++row)
      html += "<tr class=row><td class=l>song/" + QByteArray::number(row) +
              ".html</td><td class=t>" + keyword + ToGbk(QStringLiteral(" 的歌 %1").arg(row)) +
              "</td><td class=a>" + ToGbk(QStringLiteral("歌手")) + "</td><td class=b>" +
              ToGbk(QStringLiteral("专辑")) + "</td></tr>";
    return HttpReply{200, {{"Content-Type", "text/html"}}, html + "</table></body></html>"};
  }

  HttpReply ScriptResultPage(const HttpLogEntry &request) const {
    HttpReply page = ResultPage(request);
    const QByteArray body = page.Body;
    const qsizetype from = body.indexOf("<table>");
    const qsizetype to = body.lastIndexOf("</body>");
    QByteArray script = body.mid(from, to - from).toBase64();
    page.Body = "<html><body><div id=rows></div><script>document.getElementById('rows')"
                ".innerHTML=decodeURIComponent(escape(atob('" +
                script + "')));</script></body></html>";
    return page;
  }

  HttpReply ResultPage(const HttpLogEntry &request) const {
    const QString target = QString::fromUtf8(request.Target);
    // A "+" of the query is a blank, as a web site reads it.
    const QUrlQuery query(target.mid(target.indexOf(u'?') + 1).replace(u'+', u' '));
    const QString keyword = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    const int page = qMax(1, query.queryItemValue(QStringLiteral("page")).toInt());
    const int pages = keyword.isEmpty() || !keyword.at(0).isDigit() ? 1 : keyword.left(1).toInt();
    if (keyword.startsWith(u"many"))
      return ManyRowsPage(qBound(0, keyword.mid(4).toInt(), 5000));
    QString html = QStringLiteral("<html><body><table>");
    for (int row = 1; row <= 2; ++row) {
      const QStringList cells = SiteRow(page, row);
      html += QStringLiteral("<tr class=row><td class=l>%1</td><td class=t>%2</td>")
                  .arg(cells[0], cells[1]);
      if (!cells[2].isEmpty())
        html += QStringLiteral("<td class=a>%1</td>").arg(cells[2]);
      html += QStringLiteral("<td class=b>%1</td></tr>").arg(cells[3]);
    }
    html += QStringLiteral("</table>");
    const QString word = QString::fromUtf8(QUrl::toPercentEncoding(keyword));
    if (keyword == u"emptyblock") {
      html += QStringLiteral("<div class=pages></div>");
    } else if (keyword == u"cycle") {
      html += QStringLiteral("<div class=pages><a href=\"search?q=cycle\">Next</a></div>");
    } else if (keyword == u"emptynext") {
      html += QStringLiteral("<div class=pages><a href=\"\">Next</a></div>");
    } else if (keyword != u"noblock") {
      html += QStringLiteral("<div class=pages>");
      // Whole pieces, not chained arg(): a keyword holding "%1" stays itself.
      for (int p = 1; p <= pages; ++p)
        html += QStringLiteral("<a href=\"search?q=") + word + QStringLiteral("&page=") +
                QString::number(p) + QStringLiteral("\">") + QString::number(p) +
                QStringLiteral("</a>");
      if (page < pages)
        html += QStringLiteral("<a href=\"") + Root() + QStringLiteral("search?q=") + word +
                QStringLiteral("&page=") + QString::number(page + 1) +
                QStringLiteral("\">Next</a>");
      html += QStringLiteral("</div>");
    }
    html += QStringLiteral("</body></html>");
    return HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}}, html.toUtf8()};
  }

  // One page of Rows results, each a song page of its own, without a page block.
  static HttpReply ManyRowsPage(int rows) {
    QByteArray html = "<html><body><table>";
    for (int i = 1; i <= rows; ++i) {
      const QByteArray n = QByteArray::number(i);
      html += "<tr class=row><td class=l>song/many" + n + ".html</td><td class=t>Song " + n +
              "</td><td class=a>Artist " + QByteArray::number(i % 50) + "</td><td class=b>Album " +
              QByteArray::number(i % 20) + "</td></tr>";
    }
    html += "</table></body></html>";
    return HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}}, html};
  }

  HttpReply SongPage(int n) const {
    const QByteArray id = QByteArray::number(n);
    const QByteArray other = "http://127.0.0.2:" + QByteArray::number(server_.Port());
    return HttpReply{200,
                     {{"Content-Type", "text/html"}, {"Set-Cookie", "sid=" + id}},
                     "<html><body><img src=\"/img/" + id + ".png\"><iframe src=\"/ad.html\">" +
                         "</iframe><a href=\"get?id=" + id + "&as=.dl\">fast</a>" +
                         "<a href=\"/f/" + id + ".wma\">wma</a><a href=\"/f/" + id +
                         ".mp3\">mp3</a><a href=\"/f/" + id + ".mp3\">again</a><a href=\"" + other +
                         "/f/" + id + ".mp3\">mirror</a></body></html>"};
  }

  std::mutex audioMutex_;
  QHash<QString, QByteArray> audio_; // guarded by audioMutex_
  TempDir audioDir_;
  HttpTestServer server_; // last: its thread runs the handlers above until it is gone
};

} // namespace ZydTest
