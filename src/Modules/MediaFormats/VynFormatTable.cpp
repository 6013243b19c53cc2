/*
 * Holds one constant entry per format ordinal, checked at compile time for count and order, and
 * answers lookups by index, by extension and by file name. Extension lookups go through a hash
 * from each dotted lower-case extension to its entry's ordinal, built from the table's
 * ';'-separated extension strings on first use. Callers get pointers into the constant table,
 * which stay valid for the whole run.
 */
#include "Modules/MediaFormats/VynFormatTable.h"

#include <QFileInfo>
#include <QHash>

namespace {

// Indexed by ordinal; checked against the enumeration below.
constexpr TVynFormatInfo kFormats[] = {
    {mafMP3, ".mp3", "MPEG Layer-3 Audio", true, false, false},
    {mafWMA, ".wma", "Windows Media Audio", true, false, false},
    {mafRA, ".ra", "RealAudio", true, false, false},
    {mafRM, ".rm", "RealMedia", true, false, true},
    {mafRAM, ".ram", "RealAudio Metafile", true, true, false},
    {mafMNS, ".mns", "Mjuice Secure Audio", false, false, false},
    {mafSWF, ".swf", "Shockwave Flash", false, false, true},
    {mafM3U, ".m3u;.m3u8", "M3U Playlist", true, true, false},
    {mafPLS, ".pls", "PLS Playlist", true, true, false},
    {mafWPL, ".wpl;.asx;.wax;.wvx", "Windows Media Playlist", true, true, false},
    {mafRMP, ".rmp", "RealJukebox Package", false, false, false},
    {mafOgg, ".ogg;.oga", "Ogg Vorbis Audio", true, false, false},
    {mafWAV, ".wav", "Wave Audio", true, false, false},
    {mafSND, ".snd", "Sound Audio", true, false, false},
    {mafAU, ".au", "Sun Audio", true, false, false},
    {mafAIF, ".aif", "AIFF Audio", true, false, false},
    {mafAIFC, ".aifc", "Compressed AIFF Audio", true, false, false},
    {mafAIFF, ".aiff", "AIFF Audio", true, false, false},
    {mafDAT, ".dat", "Video CD Movie", true, false, true},
    {mafMPG, ".mpg", "MPEG Movie", true, false, true},
    {mafMPEG, ".mpeg", "MPEG Movie", true, false, true},
    {mafMPGA, ".mpga", "MPEG Audio", true, false, false},
    {mafMPA, ".mpa", "MPEG Audio", true, false, false},
    {mafM1V, ".m1v", "MPEG-1 Video", true, false, true},
    {mafMP2, ".mp2", "MPEG Layer-2 Audio", true, false, false},
    {mafMPE, ".mpe", "MPEG Movie", true, false, true},
    {mafAVI, ".avi", "Video Clip", true, false, true},
    {mafWMV, ".wmv", "Windows Media Video", true, false, true},
    {mafASF, ".asf", "Windows Media", true, false, true},
    {mafWM, ".wm", "Windows Media", true, false, true},
    {mafWMD, ".wmd", "Windows Media Download Package", false, false, false},
    {mafRMJ, ".rmj", "RealJukebox Audio", true, false, false},
    {mafRMS, ".rms", "Secure RealMedia", false, false, false},
    {mafMND, ".mnd", "Mjuice Audio", false, false, false},
    {mafRMM, ".rmm", "RealMedia Metafile", true, true, false},
    {mafR1M, ".r1m", "RealOne Media", true, false, false},
    {mafROM, ".rom", "RealOne Media Package", false, false, false},
    {mafRP, ".rp", "RealPix", false, false, false},
    {mafRTX, ".rtx", "RealText", false, false, false},
    {mafRT, ".rt", "RealText", false, false, false},
    {mafRMVB, ".rmvb", "RealMedia Variable Bitrate", true, false, true},
    {mafAPE, ".ape", "Monkey's Audio", true, false, false},
    {mafCUE, ".cue", "CUE Sheet", true, false, false},
};
// Adding a TVynSongType value without a matching entry, or the reverse, stops the build here.
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == TVynSongTypeCount);

// Each entry's Type must equal its position, so the &kFormats[index] that VynFormatInfo returns is
// the entry of that very type.
constexpr bool TableInOrdinalOrder() {
  for (int i = 0; i < TVynSongTypeCount; ++i)
    if (kFormats[i].Type != i)
      return false;
  return true;
}
static_assert(TableInOrdinalOrder());

const QHash<QString, int> &ExtIndex() {
  // Built once, on the first lookup; C++ runs this initialization only once even when several
  // threads arrive together, and the hash is only read afterwards.
  static const QHash<QString, int> index = [] {
    QHash<QString, int> result;
    for (const TVynFormatInfo &info : kFormats)
      for (const QString &ext : VynFormatExtensions(info))
        result.insert(ext, info.Type);
    return result;
  }();
  return index;
}

} // namespace

const TVynFormatInfo *VynFormatInfo(int index) {
  // The -1 that lookups return for "unknown" lands here and yields nullptr, so
  // VynFormatInfo(VynFormatIndexOfExt(x)) needs no separate check.
  if (index < 0 || index >= TVynSongTypeCount)
    return nullptr;
  return &kFormats[index];
}

int VynFormatIndexOfExt(const QString &ext) {
  // Normalises the key: " MP3" becomes ".mp3" and "m3u8" becomes ".m3u8"; a blank argument returns
  // -1 before a lone "." is built.
  QString key = ext.trimmed().toLower();
  if (key.isEmpty())
    return -1;
  if (!key.startsWith('.'))
    key.prepend('.');
  return ExtIndex().value(key, -1);
}

int VynFormatIndexOfFile(const QString &fileName) {
  // QFileInfo::suffix is the text after the last dot: "live.set.MP3" gives "MP3", then ".mp3"; a
  // name without a dot gives -1.
  const QString suffix = QFileInfo(fileName).suffix();
  return suffix.isEmpty() ? -1 : VynFormatIndexOfExt(suffix);
}

QStringList VynFormatExtensions(const TVynFormatInfo &info) {
  // SkipEmptyParts means a stray or trailing ';' adds no empty extension: ".ogg;.oga" gives
  // [".ogg", ".oga"].
  return QString::fromLatin1(info.Extensions).split(';', Qt::SkipEmptyParts);
}
