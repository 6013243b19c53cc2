/*
 * Writes and reads the "@@@@"-joined parameter text and runs the size test on it. The chain is
 * built holding that single size filter.
 */
#include "online/search/VynSongSearchFilters.h"

namespace {

const QString FieldSeparator = QStringLiteral("@@@@");

} // namespace

// ---- TVynSongSearchFilterParamData ----

void TVynSongSearchFilterParamData::Clear() {
  SongTitle.clear();
  ArtistTitle.clear();
  AlbumTitle.clear();
  ConnectSpeed = 0;
  FileSize = 0;
}

QString TVynSongSearchFilterParamData::GetText() const {
  return QStringList{SongTitle, ArtistTitle, AlbumTitle, QString::number(ConnectSpeed),
                     QString::number(FileSize)}
      .join(FieldSeparator);
}

bool TVynSongSearchFilterParamData::SetText(const QString &Text) {
  if (Text.isEmpty())
    return false;
  QString fields[5];
  qsizetype from = 0;
  for (QString &field : fields) {
    // Example: "a@@@@b" fills fields 0 and 1. The offset then passes the text's end, so the other
    // three fields stay empty and the numbers read as 0.
    if (from > Text.size())
      break;
    qsizetype end = Text.indexOf(FieldSeparator, from);
    if (end < 0)
      end = Text.size();
    field = Text.mid(from, end - from);
    from = end + FieldSeparator.size();
  }
  SongTitle = fields[0];
  ArtistTitle = fields[1];
  AlbumTitle = fields[2];
  ConnectSpeed = fields[3].toInt(); // 0 when empty or not a number
  FileSize = fields[4].toLongLong();
  return true;
}

// ---- TVynSongSearchFilterLimiFileSize ----

TVynSongSearchFilterLimiFileSize::TVynSongSearchFilterLimiFileSize(TUltraLinkObject *owner)
    : TUltraFilterItemObject(owner), paramData_(std::make_unique<TVynSongSearchFilterParamData>()) {
}

TVynSongSearchFilterLimiFileSize::~TVynSongSearchFilterLimiFileSize() = default;

bool TVynSongSearchFilterLimiFileSize::Test() {
  if (Text.isEmpty() || !paramData_->SetText(Text))
    return false;
  Matched = true;
  // Example: a FileSize of 800000 against the default limit of 1048576 stops the chain.
  Stop = paramData_->FileSize < LimitSize;
  if (Stop)
    ResultText.clear();
  return true;
}

std::unique_ptr<TUltraFilterItemObject> TVynSongSearchFilterLimiFileSize::Clone() const {
  // The clone is a fresh filter with the default LimitSize; this filter's limit is not carried
  // over.
  return std::make_unique<TVynSongSearchFilterLimiFileSize>();
}

// ---- TVynSongSearchFilters ----

TVynSongSearchFilters::TVynSongSearchFilters(TUltraLinkObject *owner) : TUltraFiltersObject(owner) {
  InitFilters();
}

void TVynSongSearchFilters::InitFilters() {
  // The base chain is set up first, then the size filter is appended to it.
  TUltraFiltersObject::InitFilters();
  Items()->AddItem(std::make_unique<TVynSongSearchFilterLimiFileSize>());
}
