#pragma once

// The download job's finish, once every byte of the file is written. The resume record that
// tells the file complete is saved on the .down file's writer, behind every block the
// writer holds and after their sync (the writer reports it under RecordTag). Then the
// partial file closes and takes the final name, never over an existing file: the next free
// name when the final one is taken, also when a file appeared there just before the rename.
// The next free name is no other job's final name either. The record is deleted only
// after the rename. A failed sync, record save or rename fails
// the finish and keeps the .down file and its record (saved as complete), so a later
// Start can still finish it. UI thread.

#include <QString>
#include <functional>

class TUltraDownloadPartialFile;

class TUltraDownloadFinish {
public:
  static constexpr int RecordTag = 1; // the writer's tag of the finish's record

  // What the finish asks of its job.
  struct TJob {
    // Saves the resume record under Tag: true when it was saved, or handed to the open
    // partial file's writer (which reports it).
    std::function<bool(int Tag)> SaveRecord;
    // Closes the .down file (its writer finishes on its own thread).
    std::function<void()> ClosePartial;
    // The name the finished file takes.
    std::function<QString()> FinalName;
    // The finish ended: Done when the file has its final name and the record is gone.
    std::function<void(bool Done)> Ended;
    // Another job's final name: a free name the file takes is none of these.
    std::function<bool(const QString &Name)> NameTaken;
  };

  TUltraDownloadFinish(TUltraDownloadPartialFile &File, TJob Job);

  // The record was handed to the writer and waits for its flush.
  bool Waiting() const { return waiting_; }
  // Saves the record. Without an open partial file, or when the save failed, the finish
  // ends at once; else it waits for Flushed.
  void Start();
  // The writer reported the finish's record (Ok: it and every block before it are on disk).
  void Flushed(bool Ok);

private:
  bool MoveToFinalName(QString Final);

  TUltraDownloadPartialFile &file_;
  TJob job_;
  bool waiting_ = false;
};
