// One download job run to its end, for the crash and disk-full suites:
//   zyd_download_driver --folder DIR --name NAME --url URL [--url URL ...]
//                       [--file-size-limit BYTES] [--deadline-ms MS] [--save-every-ms MS]
//                       [--manual-clock]
// Starting again on the same folder resumes the job from its job list and resume record.
// Prints "started N", "progress N" whenever the job's count changed, then "complete",
// "failed" or "hang" (and "unreadable: ..." when a file of the folder cannot be read) and
// exits 0, 1, 2 or 3. With a file size limit, writes past it fail (RLIMIT_FSIZE with
// SIGXFSZ ignored), as on a full disk. With a save interval the job list (and the job's
// resume record) is saved that often while the job runs. With a manual clock the
// program's tick count stands still until a line "advance MS" on the standard input moves
// it on.
#include "support/DownloadDriver.h"

#include "Components/EasySystem/Core/Base/UltraClock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions({{"folder", "The job's folder.", "dir"},
                     {"name", "The final file's name.", "name"},
                     {"url", "A mirror (repeat).", "url"},
                     {"file-size-limit", "Largest file the process may write.", "bytes", "0"},
                     {"deadline-ms", "A run still going then is a hang.", "ms", "120000"},
                     {"save-every-ms", "Save the job list this often.", "ms", "0"},
                     {"manual-clock", "Move the tick count only on \"advance MS\" lines."}});
  parser.process(app);
  // Read by the job's threads too: an atomic behind the clock's tick source.
  static std::atomic<qint64> ticks{1000};
  std::unique_ptr<QSocketNotifier> input;
  if (parser.isSet("manual-clock")) {
    SetUltraTickSourceForTesting([] { return ticks.load(); });
    input = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
    QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&] {
      char line[64] = {};
      const ssize_t n = ::read(0, line, sizeof line - 1);
      if (n <= 0) {
        input->setEnabled(false);
        return;
      }
      for (const QByteArray &command : QByteArray(line, n).split('\n'))
        if (command.startsWith("advance "))
          ticks += command.mid(8).toLongLong();
    });
  }
  if (const rlim_t limit = parser.value("file-size-limit").toULongLong(); limit > 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit value{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &value) != 0) {
      std::perror("setrlimit");
      return 4;
    }
  }
  ZydTest::DownloadDriver::ShortenEngineDelays();
  ZydTest::DownloadDriver driver(
      {parser.value("folder"), parser.value("name"), parser.values("url")});
  if (!driver.Start()) {
    std::printf("unreadable: %s\n", qPrintable(driver.Problem()));
    return 3;
  }
  std::printf("started %lld\n", static_cast<long long>(driver.Job()->DownloadedSize));
  std::fflush(stdout);
  QTimer poll;
  qint64 announced = driver.Job()->DownloadedSize;
  QObject::connect(&poll, &QTimer::timeout, &app, [&] {
    if (driver.Job() && driver.Job()->DownloadedSize != announced) {
      announced = driver.Job()->DownloadedSize;
      std::printf("progress %lld\n", static_cast<long long>(announced));
      std::fflush(stdout);
    }
    if (driver.Ended())
      app.quit();
  });
  poll.start(5);
  QTimer save;
  QObject::connect(&save, &QTimer::timeout, &app, [&] {
    if (!driver.Ended())
      driver.SaveJobList();
  });
  if (const int every = parser.value("save-every-ms").toInt(); every > 0)
    save.start(every);
  QTimer::singleShot(parser.value("deadline-ms").toInt(), &app, &QCoreApplication::quit);
  app.exec();
  switch (driver.Result()) {
  case ZydTest::DownloadDriver::End::Complete:
    std::printf("complete\n");
    return 0;
  case ZydTest::DownloadDriver::End::Failed:
    std::printf("failed %lld\n", static_cast<long long>(driver.Job()->DownloadedSize));
    return 1;
  case ZydTest::DownloadDriver::End::Running:
    break;
  }
  std::printf("hang\n");
  return 2;
}
