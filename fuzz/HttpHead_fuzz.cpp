// Feeds the reader of an HTTP answer's head, the most exposed reader of outside bytes: the
// input is the head as a server sends it, cut into lines at LF (a CR before it goes, as
// the transfer takes the lines from curl). Every number read is a number the line held or
// -1, and no text read is longer than the head.
#include "Components/Platform/Transfer.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

namespace {

void Check(bool holds) {
  if (!holds)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
  Platform::TransferHeader head;
  qsizetype from = 0;
  while (from <= input.size()) {
    qsizetype end = input.indexOf('\n', from);
    if (end < 0)
      end = input.size();
    QByteArrayView line = input.sliced(from, end - from);
    while (!line.isEmpty() && line.back() == '\r')
      line.chop(1);
    const Platform::HttpHeadLine kind = Platform::ReadHttpHeadLine(line, head);
    Check(kind != Platform::HttpHeadLine::End || line.isEmpty());
    Check(head.ContentLength >= -1 && head.RangeFirst >= -1 && head.RangeLast >= -1 &&
          head.RangeTotal >= -1);
    Check(head.Status >= -1 && head.Status <= 999);
    Check(head.Location.size() <= input.size() && head.Charset.size() <= input.size());
    from = end + 1;
  }
  return 0;
}
