// Feeds one input to every reader of the media-formats module that takes outside bytes:
// the content sniffer, the text decoder, each playlist parser with entry resolution, the
// CUE sheet parser, and the tag read of a file (sniffer and TagLib over the block-keeping
// stream), the input being the file.
#include "Modules/MediaFormats/VynContentSniffer.h"
#include "Modules/MediaFormats/VynCueParser.h"
#include "Modules/MediaFormats/VynFileTags.h"
#include "Modules/MediaFormats/VynPlaylistParser.h"
#include "Modules/MediaFormats/VynTextDecode.h"

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The input as a file: one in-memory file, rewritten for each input.
QString AsFile(const uint8_t *data, size_t size) {
  static const int fd = memfd_create("input", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    __builtin_trap();
  return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  VynSniffContent(bytes);
  VynPlaylistKindOf(QStringLiteral("x.bin"), bytes);
  const QString text = VynDecodeText(bytes);
  for (TVynPlaylistKind kind :
       {TVynPlaylistKind::M3U, TVynPlaylistKind::Pls, TVynPlaylistKind::Xml, TVynPlaylistKind::Ram})
    for (const QString &entry : VynParsePlaylist(text, kind))
      VynResolvePlaylistEntry(entry, QStringLiteral("/music/list"));
  const TVynCueSheetData sheet = VynParseCueSheet(text);
  for (const TVynCueTrackData &track : sheet.Tracks)
    if (track.Start < 0)
      __builtin_trap();
  const TVynFileTags tags = VynReadFileTags(AsFile(data, size));
  if (tags.Length < 0 || (!tags.HasTags && !tags.Title.isEmpty()))
    __builtin_trap();
  return 0;
}
