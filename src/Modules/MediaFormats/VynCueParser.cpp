/*
 * Parses cue-sheet text into a sheet title, performer, audio file name and tracks with start and
 * end times in milliseconds. Each line's first blank-separated word is a case-insensitive command,
 * and its rest goes to the value helpers. Tracks collect as PendingTrack entries whose start is
 * chosen only after all lines are read.
 */
#include "Modules/MediaFormats/VynCueParser.h"

#include "Components/EasySystem/Core/Text/UltraText.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Fields are separated by blanks or tabs.
bool IsBlank(QChar c) {
  return c == u' ' || c == u'\t';
}
qsizetype IndexOfBlank(QStringView text) {
  const auto it = std::find_if(text.begin(), text.end(), IsBlank);
  return it == text.end() ? -1 : it - text.begin();
}
qsizetype LastIndexOfBlank(QStringView text) {
  for (qsizetype i = text.size() - 1; i >= 0; --i)
    if (IsBlank(text[i]))
      return i;
  return -1;
}

// The first value of a command's arguments: a quoted text (to the closing quote, or the
// end of the line), else the first blank-separated word.
QString FirstValue(QStringView rest) {
  rest = rest.trimmed();
  if (rest.startsWith('"')) {
    const qsizetype close = rest.indexOf('"', 1);
    // An unclosed quote takes everything after it.
    return (close < 0 ? rest.sliced(1) : rest.sliced(1, close - 1)).toString();
  }
  const qsizetype blank = IndexOfBlank(rest);
  return (blank < 0 ? rest : rest.first(blank)).toString();
}

// TITLE and PERFORMER: a quoted text, else the whole rest of the line.
// A title or a performer is outside text: no direction override reaches a window.
QString TextValue(QStringView rest) {
  rest = rest.trimmed();
  return TUltraText::PlainLine(rest.startsWith('"') ? FirstValue(rest) : rest.toString());
}

// FILE "name" TYPE, or FILE name with blanks TYPE.
QString FileValue(QStringView rest) {
  rest = rest.trimmed();
  if (rest.startsWith('"'))
    return FirstValue(rest);
  // The last blank-separated word is the file type and is dropped: my song.wav WAVE gives my
  // song.wav; a single word is kept whole.
  const qsizetype blank = LastIndexOfBlank(rest);
  return (blank < 0 ? rest : rest.first(blank).trimmed()).toString();
}

std::optional<qint64> Number(QStringView digits) {
  // Nine digits at most keep the value far from overflow; any non-digit rejects the whole field.
  if (digits.isEmpty() || digits.size() > 9)
    return std::nullopt;
  qint64 value = 0;
  for (QChar c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
  }
  return value;
}

// "mm:ss:ff" as milliseconds.
std::optional<int> Position(QStringView text) {
  const QList<QStringView> parts = text.split(':');
  if (parts.size() != 3)
    return std::nullopt;
  const auto minutes = Number(parts[0]), seconds = Number(parts[1]), frames = Number(parts[2]);
  if (!minutes || !seconds || !frames || *seconds >= 60 || *frames >= 75)
    return std::nullopt;
  // Frames are 1/75 s: 03:20:37 gives (3 * 60 + 20) * 1000 + 37 * 1000 / 75 = 200493. Minutes have
  // no upper bound, hence the int check below.
  const qint64 ms = (*minutes * 60 + *seconds) * 1000 + *frames * 1000 / 75;
  if (ms > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(ms);
}

// One TRACK's texts and its INDEX 00 and 01 positions, held until the start can be chosen.
struct PendingTrack {
  TVynCueTrackData Data;
  std::optional<int> Index0, Index1;
};

} // namespace

TVynCueSheetData VynParseCueSheet(const QString &text) {
  static const QRegularExpression kBreak(QStringLiteral("\r\n|\r|\n"));
  TVynCueSheetData sheet;
  QList<PendingTrack> tracks;
  int files = 0;
  for (const QString &raw : text.split(kBreak)) {
    const QStringView line = QStringView(raw).trimmed();
    const qsizetype blank = IndexOfBlank(line);
    const QStringView command = blank < 0 ? line : line.first(blank);
    const QStringView rest = blank < 0 ? QStringView() : line.sliced(blank + 1);
    // TITLE and PERFORMER before the first kept TRACK set the sheet's own fields; later ones set
    // the latest track's.
    const bool inTrack = !tracks.isEmpty();
    if (command.compare(QLatin1String("FILE"), Qt::CaseInsensitive) == 0) {
      // Only the first FILE is read; a second one ends parsing, so its tracks are never added.
      if (++files > 1)
        break;
      sheet.FileName = FileValue(rest);
    } else if (command.compare(QLatin1String("TRACK"), Qt::CaseInsensitive) == 0) {
      // A TRACK before any FILE is ignored.
      if (files == 1)
        tracks.append(PendingTrack{});
    } else if (command.compare(QLatin1String("TITLE"), Qt::CaseInsensitive) == 0) {
      (inTrack ? tracks.last().Data.Title : sheet.Title) = TextValue(rest);
    } else if (command.compare(QLatin1String("PERFORMER"), Qt::CaseInsensitive) == 0) {
      (inTrack ? tracks.last().Data.Performer : sheet.Performer) = TextValue(rest);
    } else if (command.compare(QLatin1String("INDEX"), Qt::CaseInsensitive) == 0 && inTrack) {
      const QStringView args = rest.trimmed();
      const qsizetype gap = IndexOfBlank(args);
      if (gap < 0)
        continue;
      const auto number = Number(args.first(gap));
      const auto position = Position(args.sliced(gap + 1).trimmed());
      if (!number || !position)
        continue;
      // Index numbers other than 0 and 1 are ignored.
      if (*number == 1)
        tracks.last().Index1 = position;
      else if (*number == 0)
        tracks.last().Index0 = position;
    }
  }
  for (const PendingTrack &track : tracks) {
    // INDEX 01 is the start; INDEX 00 is used only when 01 is missing, and a track with neither is
    // dropped.
    const std::optional<int> start = track.Index1 ? track.Index1 : track.Index0;
    if (!start)
      continue;
    TVynCueTrackData data = track.Data;
    data.Start = *start;
    sheet.Tracks.append(data);
  }
  // Each track ends where the next kept track starts; the last track's End is not set here.
  for (qsizetype i = 0; i + 1 < sheet.Tracks.size(); ++i)
    sheet.Tracks[i].End = sheet.Tracks[i + 1].Start;
  return sheet;
}
