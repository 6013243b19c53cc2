#pragma once

// One download job as the program runs it, for the reliability suites: a download manager
// whose job list ("jobs.dat") and the job's resume record live in one folder. Starting
// again on the same folder loads the job list, so the job resumes where the last run left
// it (also after the process was killed). The soak runs many drivers side by side in one
// process; the crash and disk-full suites run the zyd_download_driver program.
//
//   ZydTest::DownloadDriver driver({.Folder = dir, .Name = "song.mp3", .Urls = urls});
//   driver.Start();
//   SpinUntil([&] { return driver.Ended(); });

#include "online/download/UltraMultiDownloadMan.h"

#include <QString>
#include <QStringList>

namespace ZydTest {

class DownloadDriver {
public:
  struct Options {
    QString Folder; // the job list and the job's files
    QString Name;   // the final file's name
    QStringList Urls;
  };
  enum class End { Running, Complete, Failed };

  // The engine's waits made short enough for thousands of runs: a retry 100 ms after a
  // failure, a stalled request given up after 1 s, the speed checks every 200 ms.
  static void ShortenEngineDelays();

  explicit DownloadDriver(const Options &options);

  // Loads the job list when the folder has one, else makes the job; saves the list and
  // starts the job. False (nothing started) when the list or the job's resume record
  // cannot be read: Problem() says what.
  bool Start();
  End Result() const { return end_; }
  bool Ended() const { return end_ != End::Running; }
  // The completion and the failure notices seen so far.
  int Completions() const { return completions_; }
  int Failures() const { return failures_; }
  QString Problem() const { return problem_; }
  // Saves the job list and with it the running job's resume record, as the program does
  // when it saves its state.
  bool SaveJobList();
  QString FinalFile() const;
  QString JobListFile() const;
  TUltraMultiDownloadItem *Job() const;

private:
  void Finished(End end);

  Options options_;
  TUltraMultiDownloadMan man_;
  End end_ = End::Running;
  int completions_ = 0, failures_ = 0;
  QString problem_;
};

} // namespace ZydTest
