/*
 * Writes and reads the song records' side blocks: frame data and extended info behind a leading 1,
 * online data as its own fields followed by its item part. The holder keeps online data only when
 * it differs from the defaults, yet always writes a full block, so every record has the same
 * layout.
 */
#include "library/VynSongRecords.h"

#include "Components/EasySystem/Core/Text/UltraDate.h"

QDateTime VynNoDateTime() {
  return UltraNoDateTime();
}

// ---- TVynSongFrameData ----

void TVynSongFrameData::SaveToStream(TUltraStream &stream) const {
  // LoadFromStream expects this leading 1; any other value leaves the fields as they were and
  // reads nothing after it.
  stream.WriteInteger(1);
  stream.WriteInteger(BitRate);
  stream.WriteInteger(SampleRate);
  stream.WriteBoolean(Flag);
}

void TVynSongFrameData::LoadFromStream(TUltraStream &stream) {
  if (stream.ReadInteger() == 1) {
    BitRate = stream.ReadInteger();
    SampleRate = stream.ReadInteger();
    Flag = stream.ReadBoolean();
  }
}

// ---- TVynSongOnlineData ----

void TVynSongOnlineData::AssignTo(TUltraComponent &dest) const {
  // The base copy runs for any target; the online fields only when the target is online data too.
  TUltraItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynSongOnlineData *>(&dest)) {
    to->Downloaded = Downloaded;
    to->TryPlayUrl = TryPlayUrl;
    to->DownloadUrl = DownloadUrl;
    to->DownloadTime = DownloadTime;
    to->DownloadMode = DownloadMode;
  }
}

void TVynSongOnlineData::SaveToStream(TUltraStream &stream) {
  stream.WriteBoolean(Downloaded);
  stream.WriteString(TryPlayUrl);
  stream.WriteString(DownloadUrl);
  stream.WriteDateTime(DownloadTime);
  stream.WriteInteger(DownloadMode);
  // Own fields first, then the item part; LoadFromStream reads in the same order.
  TUltraItemObject::SaveToStream(stream);
}

void TVynSongOnlineData::LoadFromStream(TUltraStream &stream) {
  Downloaded = stream.ReadBoolean();
  TryPlayUrl = stream.ReadString();
  DownloadUrl = stream.ReadString();
  DownloadTime = stream.ReadDateTime();
  // Only the low byte of the stored mode is kept.
  DownloadMode = TVynOnlineDownloadSongMode(stream.ReadInteger() & 0xFF);
  TUltraItemObject::LoadFromStream(stream);
}

bool TVynSongOnlineData::HasOnlyDefaults() const {
  // QDateTime equality compares instants, so the time spec is checked too: an equal instant in
  // another spec is not the default.
  return !Downloaded && TryPlayUrl.isEmpty() && DownloadUrl.isEmpty() &&
         DownloadTime.timeSpec() == Qt::LocalTime && DownloadTime == VynNoDateTime() &&
         DownloadMode == odsmSearch && ItemId == 0 && LastId == 0 && Count() == 0 &&
         IndexDisabled();
}

// ---- TVynSongOnlineDataHolder ----

TVynSongOnlineData &TVynSongOnlineDataHolder::Made() {
  if (!data_)
    data_ = std::make_unique<TVynSongOnlineData>();
  return *data_;
}

TVynSongOnlineDataHolder &
TVynSongOnlineDataHolder::operator=(std::unique_ptr<TVynSongOnlineData> data) {
  data_ = std::move(data);
  return *this;
}

void TVynSongOnlineDataHolder::Assign(const TVynSongOnlineDataHolder &source) {
  // A source without data drops this holder's; otherwise one is made when needed and the source
  // copied into it.
  if (source.data_)
    Made().Assign(*source.data_);
  else
    data_.reset();
}

void TVynSongOnlineDataHolder::LoadFromStream(TUltraStream &stream) {
  // The whole block is read before deciding, so the stream stays aligned even when the result is
  // dropped.
  auto data = std::make_unique<TVynSongOnlineData>();
  data->LoadFromStream(stream);
  data_ = data->HasOnlyDefaults() ? nullptr : std::move(data);
}

void TVynSongOnlineDataHolder::SaveToStream(TUltraStream &stream) {
  if (data_) {
    data_->SaveToStream(stream);
    return;
  }
  // The block of a new record; its item part is that of an object never changed.
  static thread_local TVynSongOnlineData blank;
  // Same fields and order as TVynSongOnlineData::SaveToStream, filled with the values
  // HasOnlyDefaults checks.
  stream.WriteBoolean(false);
  stream.WriteString(QString());
  stream.WriteString(QString());
  stream.WriteDateTime(VynNoDateTime());
  stream.WriteInteger(odsmSearch);
  // The blank is per thread, so saves on different threads share no object.
  blank.TUltraItemObject::SaveToStream(stream);
}

// ---- TVynSongExtendedInfo ----

void TVynSongExtendedInfo::SaveToStream(TUltraStream &stream) const {
  stream.WriteInteger(1);
  // Arrays are written element by element with no count, so LoadFromStream must loop over arrays
  // of the same sizes in the same order.
  for (bool flag : Flags0)
    stream.WriteBoolean(flag);
  stream.WriteString(TaskKey);
  stream.WriteString(Text7);
  stream.WriteInteger(Value11);
  stream.WriteString(Text13);
  stream.WriteDateTime(Time17);
  for (const QString *text : {&SongTitle, &AlbumTitle, &ArtistTitle})
    stream.WriteString(*text);
  for (const QString &text : Texts37)
    stream.WriteString(text);
  stream.WriteString(LocalFileName);
  for (const QString &text : Texts61)
    stream.WriteString(text);
  for (qint32 value : Values73)
    stream.WriteInteger(value);
  stream.WriteInteger(Value85);
  stream.WriteInt64(Value87);
  stream.WriteInteger(Value95);
  stream.WriteInteger(Value99);
  for (bool flag : Flags100)
    stream.WriteBoolean(flag);
  stream.WriteInteger(Value104);
}

void TVynSongExtendedInfo::LoadFromStream(TUltraStream &stream) {
  if (stream.ReadInteger() != 1)
    return;
  for (bool &flag : Flags0)
    flag = stream.ReadBoolean();
  TaskKey = stream.ReadString();
  Text7 = stream.ReadString();
  // Stored as full integers; loading narrows each value to its field's width.
  Value11 = qint16(stream.ReadInteger());
  Text13 = stream.ReadString();
  Time17 = stream.ReadDateTime();
  for (QString *text : {&SongTitle, &AlbumTitle, &ArtistTitle})
    *text = stream.ReadString();
  for (QString &text : Texts37)
    text = stream.ReadString();
  LocalFileName = stream.ReadString();
  for (QString &text : Texts61)
    text = stream.ReadString();
  for (qint32 &value : Values73)
    value = stream.ReadInteger();
  Value85 = qint16(stream.ReadInteger());
  Value87 = stream.ReadInt64();
  Value95 = stream.ReadInteger();
  Value99 = quint8(stream.ReadInteger());
  for (bool &flag : Flags100)
    flag = stream.ReadBoolean();
  Value104 = stream.ReadInteger();
}
