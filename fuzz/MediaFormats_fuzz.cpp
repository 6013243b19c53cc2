// Feeds one input to every reader of the media-formats module that takes outside bytes:
// the content sniffer, the text decoder, each playlist parser with entry resolution, and
// the CUE sheet parser.
#include "Modules/MediaFormats/VynContentSniffer.h"
#include "Modules/MediaFormats/VynCueParser.h"
#include "Modules/MediaFormats/VynPlaylistParser.h"
#include "Modules/MediaFormats/VynTextDecode.h"

#include <cstddef>
#include <cstdint>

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
  return 0;
}
