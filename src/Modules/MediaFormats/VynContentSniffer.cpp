/*
 * Identifies a media file's format from its leading bytes. VynSniffContent first steps over
 * stacked ID3v2 tags sized by VynId3v2TagSize, then SniffAt tries fixed signatures in a set order.
 * Containers with sub-formats hand off to SniffAsf, SniffOgg or the RIFF and FORM branches, which
 * look further into the same bytes. If nothing matches, a scan for consistent MPEG audio frames
 * follows, and text playlist headers are tried last. Reads go through At and Has, so bytes past
 * the end count as absent and short input ends as Unknown.
 */
#include "Modules/MediaFormats/VynContentSniffer.h"

#include "Components/EasySystem/Core/Media/VynSongType.h"

#include <cstring>

namespace {

using K = TVynContentKind;

// Answers 0 past the end, so callers can probe fixed offsets without checking the size first.
unsigned char At(QByteArrayView d, qsizetype i) {
  return i < d.size() ? static_cast<unsigned char>(d[i]) : 0;
}

// Matches only when all len bytes lie inside d at offset; a negative offset or a short buffer
// never matches.
bool Has(QByteArrayView d, qsizetype offset, const char *sig, qsizetype len) {
  return offset >= 0 && d.size() >= offset + len && std::memcmp(d.data() + offset, sig, len) == 0;
}
bool Has(QByteArrayView d, qsizetype offset, const char *sig) {
  return Has(d, offset, sig, static_cast<qsizetype>(std::strlen(sig)));
}

} // namespace

// The body size is four synch-safe bytes of seven bits each: bytes 00 00 02 01 give (2 << 7) | 1 =
// 257, so the tag spans 267 bytes, or 277 when bit 0x10 of byte 5 announces a footer.
qint64 VynId3v2TagSize(QByteArrayView d) {
  if (!Has(d, 0, "ID3") || d.size() < 10)
    return 0;
  if (At(d, 3) == 0xFF || At(d, 4) == 0xFF)
    return 0;
  qint64 size = 0;
  for (int i = 6; i < 10; ++i) {
    if (At(d, i) & 0x80)
      return 0; // not synch-safe: not a tag
    size = (size << 7) | At(d, i);
  }
  const bool footer = (At(d, 5) & 0x10) != 0;
  return 10 + size + (footer ? 10 : 0);
}

namespace {

struct MpegFrame {
  int Version; // 0 = 2.5, 2 = 2, 3 = 1
  int Layer;   // 1, 2 or 3
  int SampleRate;
  int Length;
};

bool ParseMpegFrame(QByteArrayView d, qsizetype pos, MpegFrame &frame) {
  if (pos < 0 || pos + 4 > d.size())
    return false;
  const unsigned b1 = At(d, pos + 1), b2 = At(d, pos + 2), b3 = At(d, pos + 3);
  if (At(d, pos) != 0xFF || (b1 & 0xE0) != 0xE0)
    return false;
  const int version = (b1 >> 3) & 3;
  const int layerBits = (b1 >> 1) & 3;
  const int bitrateIndex = b2 >> 4;
  const int rateIndex = (b2 >> 2) & 3;
  // Rejects the reserved version, layer, sample-rate and emphasis codes and bitrate indexes 0 and
  // 15, none of which give a fixed frame length.
  if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 ||
      (b3 & 3) == 2)
    return false;
  const int layer = 4 - layerBits;
  static const int kBitrates[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // V1 L1
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // V1 L2
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // V1 L3
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // V2 L1
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // V2 L2, L3
  };
  static const int kRates[3] = {44100, 48000, 32000};
  // MPEG-1 has one row per layer; MPEG-2 and 2.5 share row 3 for layer 1 and row 4 for layers 2
  // and 3.
  const int row = version == 3 ? layer - 1 : (layer == 1 ? 3 : 4);
  const int bitrate = kBitrates[row][bitrateIndex] * 1000;
  // The base rate is halved for MPEG-2 and quartered for MPEG-2.5, so index 0 gives 44100, 22050
  // or 11025.
  const int rate = kRates[rateIndex] >> (version == 3 ? 0 : (version == 2 ? 1 : 2));
  const int padding = (b2 >> 1) & 1;
  int length;
  // Example: MPEG-1 layer 3 at 128 kbps and 44100 Hz without padding is 144 * 128000 / 44100 = 417
  // bytes; layer 1 counts four-byte slots.
  if (layer == 1)
    length = (12 * bitrate / rate + padding) * 4;
  else if (layer == 3 && version != 3)
    length = 72 * bitrate / rate + padding;
  else
    length = 144 * bitrate / rate + padding;
  if (length < 4)
    return false;
  frame = {version, layer, rate, length};
  return true;
}

// MPEG audio: a run of consistent frames near the start. Three frames in a row, or two
// that reach the end of a short file, rule out chance matches in other data.
int SniffMpegAudio(QByteArrayView d, qsizetype searchLimit) {
  // Only start positions inside the first searchLimit bytes are tried; later frames of the chain
  // may lie beyond.
  const qsizetype limit = std::min(searchLimit, d.size());
  for (qsizetype pos = 0; pos + 4 <= limit; ++pos) {
    if (At(d, pos) != 0xFF)
      continue;
    MpegFrame first;
    if (!ParseMpegFrame(d, pos, first))
      continue;
    int run = 1;
    qsizetype next = pos + first.Length;
    bool endReached = false;
    // Follows frame lengths until three frames agree in version, layer and rate, the data ends
    // exactly on a frame boundary, or a header breaks the chain.
    while (run < 3) {
      if (next == d.size()) {
        endReached = true;
        break;
      }
      MpegFrame frame;
      if (!ParseMpegFrame(d, next, frame) || frame.Version != first.Version ||
          frame.Layer != first.Layer || frame.SampleRate != first.SampleRate)
        break;
      ++run;
      next += frame.Length;
    }
    if (run >= 3 || (run == 2 && endReached)) {
      if (first.Layer == 3)
        return mafMP3;
      return first.Layer == 2 ? mafMP2 : mafMPA;
    }
  }
  return -1;
}

bool Contains(QByteArrayView d, const char *sig, qsizetype len) {
  return QByteArrayView(d).indexOf(QByteArrayView(sig, len)) >= 0;
}

TVynSniffResult SniffAsf(QByteArrayView d) {
  // The video stream type of a stream-properties object makes the file a video.
  static const char kVideoStream[] =
      "\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B";
  return {K::Asf, Contains(d, kVideoStream, 16) ? mafWMV : mafWMA};
}

TVynSniffResult SniffOgg(QByteArrayView d) {
  // Byte 26 of an Ogg page header counts the segment-table entries, so the first packet starts
  // right after that table: with one segment, at offset 28.
  const qsizetype packet = 27 + At(d, 26);
  if (Has(d, packet, "\x01vorbis", 7))
    return {K::OggVorbis, mafOgg};
  if (Has(d, packet, "OpusHead"))
    return {K::OggOpus, mafOgg};
  if (Has(d, packet,
          "\x7f"
          "FLAC",
          5))
    return {K::OggFlac, mafOgg};
  if (Has(d, packet, "Speex   "))
    return {K::OggSpeex, mafOgg};
  return {K::OggOther, mafOgg};
}

TVynSniffResult SniffPlaylistText(QByteArrayView d) {
  // Skips a UTF-8 byte-order mark and leading whitespace, then lower-cases at most 16 bytes so
  // header words match in any case.
  qsizetype start = Has(d, 0, "\xEF\xBB\xBF") ? 3 : 0;
  while (start < d.size() && (At(d, start) == ' ' || At(d, start) == '\t' || At(d, start) == '\r' ||
                              At(d, start) == '\n'))
    ++start;
  const QByteArray word =
      d.sliced(start, std::min<qsizetype>(16, d.size() - start)).toByteArray().toLower();
  if (word.startsWith("#extm3u"))
    return {K::M3U, mafM3U};
  if (word.startsWith("[playlist]"))
    return {K::Pls, mafPLS};
  if (word.startsWith("<?wpl"))
    return {K::Wpl, mafWPL};
  return {};
}

// Order matters: exact signatures come first, the MPEG frame scan, which can match by chance, runs
// only after all of them fail, and text playlists come last.
TVynSniffResult SniffAt(QByteArrayView d) {
  if (Has(d, 0, "fLaC"))
    return {K::Flac, -1};
  if (Has(d, 0, "MAC "))
    return {K::Ape, mafAPE};
  if (Has(d, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16))
    return SniffAsf(d.first(std::min<qsizetype>(d.size(), VynSniffWindow)));
  if (Has(d, 0, ".RMF")) {
    const bool variableVideo = Contains(d, "VIDORV40", 8) || Contains(d, "VIDORV30", 8);
    return {K::RealMedia, variableVideo ? mafRMVB : mafRM};
  }
  if (Has(d, 0, ".ra\xfd", 4))
    return {K::RealAudio, mafRA};
  // 28 bytes ensure the segment count and one table entry are present before SniffOgg reads past
  // the page header.
  if (Has(d, 0, "OggS") && d.size() >= 28)
    return SniffOgg(d);
  if (Has(d, 0, "RIFF") && d.size() >= 12) {
    if (Has(d, 8, "WAVE"))
      return {K::Wav, mafWAV};
    if (Has(d, 8, "AVI "))
      return {K::Avi, mafAVI};
    if (Has(d, 8, "CDXA"))
      return {K::VideoCd, mafDAT};
    if (Has(d, 8, "RMID"))
      return {K::Midi, -1};
  }
  if (Has(d, 0, "FORM") && d.size() >= 12) {
    if (Has(d, 8, "AIFF"))
      return {K::Aiff, mafAIFF};
    if (Has(d, 8, "AIFC"))
      return {K::Aiff, mafAIFC};
  }
  if (Has(d, 0, "MThd"))
    return {K::Midi, -1};
  if (Has(d, 4, "ftyp"))
    return {K::Mp4, -1};
  if (Has(d, 0, "\x1A\x45\xDF\xA3", 4))
    return {K::Matroska, -1};
  if (Has(d, 0, "\x00\x00\x01\xBA", 4))
    return {K::MpegProgram, mafMPG};
  if (Has(d, 0, "\x00\x00\x01\xB3", 4))
    return {K::MpegVideo, mafM1V};
  if (Has(d, 0, ".snd"))
    return {K::Au, mafAU};
  // Byte 3 is taken as a version and must be 1 to 63, narrowing what three letters alone would
  // match.
  if ((Has(d, 0, "FWS") || Has(d, 0, "CWS") || Has(d, 0, "ZWS")) && d.size() >= 8 && At(d, 3) > 0 &&
      At(d, 3) < 64)
    return {K::Flash, mafSWF};
  const int mpeg = SniffMpegAudio(d, 8 * 1024);
  if (mpeg >= 0)
    return {K::MpegAudio, mpeg};
  return SniffPlaylistText(d);
}

} // namespace

TVynSniffResult VynSniffContent(QByteArrayView head) {
  // Tags may be stacked; each one must lie wholly inside the bytes given.
  qsizetype offset = 0;
  // At most four tags are stepped over; a tag whose size passes the end of head returns Unknown
  // rather than sniffing from inside the tag.
  for (int i = 0; i < 4; ++i) {
    const qint64 size = VynId3v2TagSize(head.sliced(offset));
    if (size == 0)
      break;
    if (size > head.size() - offset)
      return {};
    offset += size;
  }
  return SniffAt(head.sliced(offset));
}
