#include "Modules/MediaFormats/VynReadStream.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// What a small read outside the kept blocks reads around it: TagLib reads frame and atom
// headers of a few bytes each, mostly near each other.
constexpr qint64 kBlockSize = 16 * 1024;

// The blocks' buffers of the last stream closed on this thread (those of up to 64 KiB, the
// content sniffer's look), taken by the next one: a scan reads thousands of files one after
// the other, and a fresh buffer of a few kilobytes for each made the allocator tidy all its
// small blocks (malloc_consolidate) each time.
constexpr qsizetype kSpareBytes = 64 * 1024;
thread_local std::array<QByteArray, 4> spareBuffers;
} // namespace

TVynReadStream::TVynReadStream(const QString &fileName) : name_(QFile::encodeName(fileName)) {
  for (size_t i = 0; i < std::size(blocks_); ++i)
    blocks_[i].Bytes.swap(spareBuffers[i]);
  fd_ = ::open(name_.constData(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    return;
  struct stat status;
  if (::fstat(fd_, &status) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  size_ = status.st_size;
}

TVynReadStream::~TVynReadStream() {
  if (fd_ >= 0)
    ::close(fd_);
  for (size_t i = 0; i < std::size(blocks_); ++i)
    if (blocks_[i].Bytes.capacity() <= kSpareBytes) {
      blocks_[i].Bytes.resize(0); // keeps its memory
      spareBuffers[i].swap(blocks_[i].Bytes);
    }
}

qint64 TVynReadStream::ReadAt(char *into, qint64 offset, qint64 length) const {
  qint64 done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd_, into + done, static_cast<size_t>(length - done), offset + done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += n;
  }
  return done;
}

const TVynReadStream::Block *TVynReadStream::Find(qint64 at) const {
  for (const Block &block : blocks_)
    if (block.Holds(at))
      return &block;
  return nullptr;
}

const TVynReadStream::Block *TVynReadStream::Load(qint64 offset, qint64 length) {
  length = std::min(length, size_ - offset);
  if (fd_ < 0 || offset < 0 || length <= 0)
    return nullptr;
  Block &block = blocks_[nextBlock_];
  nextBlock_ = (nextBlock_ + 1) % std::size(blocks_);
  block.Offset = offset;
  block.Bytes.resize(length);
  block.Bytes.truncate(ReadAt(block.Bytes.data(), offset, length));
  return block.Bytes.isEmpty() ? nullptr : &block;
}

QByteArrayView TVynReadStream::Peek(qint64 offset, qsizetype length) {
  const Block *block = Find(offset);
  if (!block || block->Offset + block->Bytes.size() < std::min(offset + length, size_))
    block = Load(offset, length);
  if (!block)
    return {};
  const qint64 from = offset - block->Offset;
  return QByteArrayView(block->Bytes).sliced(from, std::min(length, block->Bytes.size() - from));
}

TagLib::ByteVector TVynReadStream::readBlock(unsigned long length) {
  // A TagLib byte vector holds at most 4 GiB; a damaged header may ask for more.
  const qint64 wanted = std::min<qint64>(
      std::min<unsigned long>(length, std::numeric_limits<unsigned int>::max()), size_ - pos_);
  if (wanted <= 0)
    return {};
  // Mostly a header inside one kept block: one copy.
  const Block *block = Find(pos_);
  if (!block && wanted < kBlockSize)
    block = Load(pos_ - pos_ % kBlockSize, kBlockSize);
  if (block && block->Holds(pos_ + wanted - 1)) {
    TagLib::ByteVector bytes(block->Bytes.constData() + (pos_ - block->Offset),
                             static_cast<unsigned int>(wanted));
    pos_ += wanted;
    return bytes;
  }
  // A longer read: what the kept blocks hold, the rest from the file.
  TagLib::ByteVector bytes(static_cast<unsigned int>(wanted));
  qint64 done = 0;
  while (done < wanted) {
    const qint64 at = pos_ + done;
    if (const Block *kept = Find(at)) {
      const qint64 n = std::min(wanted - done, kept->Offset + kept->Bytes.size() - at);
      std::memcpy(bytes.data() + done, kept->Bytes.constData() + (at - kept->Offset), n);
      done += n;
      continue;
    }
    const qint64 n = ReadAt(bytes.data() + done, at, wanted - done);
    done += n;
    if (n == 0 || done < wanted)
      break;
  }
  bytes.resize(static_cast<unsigned int>(done));
  pos_ += done;
  return bytes;
}

void TVynReadStream::seek(long offset, Position p) {
  const qint64 base = p == Beginning ? 0 : (p == Current ? pos_ : size_);
  if (base + offset >= 0)
    pos_ = base + offset;
}
