#pragma once

// A read-only TagLib stream over a file that keeps the blocks it has read, so that the
// content sniffer's look at the head and TagLib's reads near it cost one read of the file.
// Reads go through pread at the stream's own position; the size is taken once at open,
// since a tag read assumes the file does not change under it anyway.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <taglib/tiostream.h>

class TVynReadStream : public TagLib::IOStream {
public:
  // Opens the file; isOpen() tells whether it could be.
  explicit TVynReadStream(const QString &fileName);
  ~TVynReadStream() override;
  TVynReadStream(const TVynReadStream &) = delete;
  TVynReadStream &operator=(const TVynReadStream &) = delete;

  // Up to Length bytes at Offset (fewer at the end of the file), valid until the next read.
  QByteArrayView Peek(qint64 offset, qsizetype length);

  TagLib::FileName name() const override { return name_.constData(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector &) override {}
  void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return fd_ >= 0; }
  void seek(long offset, Position p = Beginning) override;
  long tell() const override { return static_cast<long>(pos_); }
  long length() override { return static_cast<long>(size_); }
  void truncate(long) override {}

private:
  struct Block {
    qint64 Offset = 0;
    QByteArray Bytes;
    bool Holds(qint64 at) const { return at >= Offset && at < Offset + Bytes.size(); }
  };
  const Block *Find(qint64 at) const;
  // Reads Length bytes at Offset into the oldest block; none when nothing could be read.
  const Block *Load(qint64 offset, qint64 length);
  qint64 ReadAt(char *into, qint64 offset, qint64 length) const;

  QByteArray name_;
  int fd_ = -1;
  qint64 size_ = 0;
  qint64 pos_ = 0;
  Block blocks_[4];
  int nextBlock_ = 0; // the block Load replaces next
};
