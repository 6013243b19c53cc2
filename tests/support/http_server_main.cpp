// The loopback HTTP test server as a program, for scripts and peer comparisons:
//   zyd_http_server --root DIR [--address 127.0.0.1] [--port 0] [--rate BYTES_PER_S]
//   zyd_http_server --search-site [--port 8765]   the test search site of the example engine
// prints its URL and serves until it is terminated; with --log also a line for each request
// (its method and target), a tenth of a second after it came at the most.
#include "online/TestSearchSite.h"
#include "support/HttpTestServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <optional>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOptions({{"root", "Folder served.", "dir"},
                     {"address", "Loopback address.", "address", "127.0.0.1"},
                     {"port", "Port, 0 for a free one.", "port", "0"},
                     {"rate", "Body bytes per second per connection.", "bytes", "0"},
                     {"search-site", "Serve the test search site instead of a folder."},
                     {"log", "Print each request's method and target."}});
  parser.process(app);
  ZydTest::HttpTestServer::Options options;
  options.Root = parser.value("root");
  options.Address = parser.value("address");
  options.Port = parser.value("port").toUShort();
  options.RateLimit = parser.value("rate").toLongLong();
  std::optional<ZydTest::TestSearchSite> site;
  std::optional<ZydTest::HttpTestServer> files;
  if (parser.isSet("search-site"))
    site.emplace(options);
  else
    files.emplace(options);
  ZydTest::HttpTestServer &server = site ? site->Server() : *files;
  if (!server.Listening()) {
    std::fprintf(stderr, "zyd_http_server: cannot listen on %s\n", qPrintable(options.Address));
    return 1;
  }
  std::printf("%s\n", qPrintable(server.Url("/")));
  std::fflush(stdout);
  QTimer log;
  qsizetype printed = 0;
  QObject::connect(&log, &QTimer::timeout, &app, [&] {
    const QList<ZydTest::HttpLogEntry> requests = server.Log();
    for (; printed < requests.size(); ++printed)
      std::printf("%s %s\n", requests[printed].Method.constData(),
                  requests[printed].Target.constData());
    std::fflush(stdout);
  });
  if (parser.isSet("log"))
    log.start(100);
  return app.exec();
}
