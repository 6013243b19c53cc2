/*
 * Gives the song's inner records their stream and copy code. Each record's fields are listed once,
 * as a tuple of member pointers that the shared record routines walk in order for saving, loading
 * and copying. The frame and extended-info blocks carry version 1; the online block has none and
 * is followed by its TUltraItemObject part. The holder makes the online record only when first
 * reached, and saves a blank record's block when it holds none, so local songs cost no allocation.
 */
#include "library/model/VynSongRecords.h"

#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"
#include "Components/EasySystem/Core/Text/UltraDate.h"

namespace {

constexpr auto FrameFields() {
  using R = TVynSongFrameData;
  // The tuple order is the order of the stream block; reordering or inserting fields changes the
  // format of every saved library.
  return std::tuple{TUltraField{&R::BitRate}, TUltraField{&R::SampleRate}, TUltraField{&R::Flag}};
}

// The online record has no version word of its own.
constexpr auto OnlineFields() {
  using R = TVynSongOnlineData;
  return std::tuple{TUltraField{&R::Downloaded}, TUltraField{&R::TryPlayUrl},
                    TUltraField{&R::DownloadUrl}, TUltraField{&R::DownloadTime},
                    TUltraField{&R::DownloadMode}};
}

constexpr auto ExtendedFields() {
  using R = TVynSongExtendedInfo;
  return std::tuple{TUltraField{&R::Flags0},        TUltraField{&R::TaskKey},
                    TUltraField{&R::Text7},         TUltraField{&R::Value11},
                    TUltraField{&R::Text13},        TUltraField{&R::Time17},
                    TUltraField{&R::SongTitle},     TUltraField{&R::AlbumTitle},
                    TUltraField{&R::ArtistTitle},   TUltraField{&R::Texts37},
                    TUltraField{&R::LocalFileName}, TUltraField{&R::Texts61},
                    TUltraField{&R::Values73},      TUltraField{&R::Value85},
                    TUltraField{&R::Value87},       TUltraField{&R::Value95},
                    TUltraField{&R::Value99},       TUltraField{&R::Flags100},
                    TUltraField{&R::Value104}};
}

} // namespace

QDateTime VynNoDateTime() {
  return UltraNoDateTime();
}

// ---- TVynSongFrameData ----

void TVynSongFrameData::SaveToStream(TUltraStream &stream) const {
  SaveRecordFields(stream, 1, *this, FrameFields());
}

void TVynSongFrameData::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, 1, *this, FrameFields());
}

// ---- TVynSongOnlineData ----

void TVynSongOnlineData::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  // Any component gets the item part; only another online record also gets the fields.
  if (auto *to = dynamic_cast<TVynSongOnlineData *>(&dest))
    CopyRecordFields(*this, *to, OnlineFields());
}

void TVynSongOnlineData::SaveToStream(TUltraStream &stream) {
  // Fields before the item block, the same order LoadFromStream reads them in.
  SaveRecordFields(stream, *this, OnlineFields());
  TUltraItemObject::SaveToStream(stream);
}

void TVynSongOnlineData::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, *this, OnlineFields());
  DownloadMode = TVynOnlineDownloadSongMode(DownloadMode & 0xFF); // only the low byte is kept
  TUltraItemObject::LoadFromStream(stream);
}

bool TVynSongOnlineData::HasOnlyDefaults() const {
  // The timeSpec is tested apart because QDateTime equality compares instants, so an equal time in
  // another spec would count as a default and be dropped.
  return !Downloaded && TryPlayUrl.isEmpty() && DownloadUrl.isEmpty() &&
         DownloadTime.timeSpec() == Qt::LocalTime && DownloadTime == VynNoDateTime() &&
         DownloadMode == odsmSearch && ItemId == 0 && LastId() == 0 && Count() == 0 &&
         IndexDisabled();
}

// ---- TVynSongOnlineDataHolder ----

TVynSongOnlineData &TVynSongOnlineDataHolder::Made() {
  // Reading through -> also lands here, so even a read makes the record.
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
  // Without a source record ours is let go, so the destination reads the defaults again.
  if (source.data_)
    Made().Assign(*source.data_);
  else
    data_.reset();
}

void TVynSongOnlineDataHolder::LoadFromStream(TUltraStream &stream) {
  auto data = std::make_unique<TVynSongOnlineData>();
  data->LoadFromStream(stream);
  // The block is always present, so it is always read; e.g. a local song's block equals the
  // defaults and leaves data_ null.
  data_ = data->HasOnlyDefaults() ? nullptr : std::move(data);
}

void TVynSongOnlineDataHolder::SaveToStream(TUltraStream &stream) const {
  if (data_) {
    data_->SaveToStream(stream);
    return;
  }
  // The block of a new record, whose item part is that of an object never changed.
  static thread_local TVynSongOnlineData blank;
  blank.SaveToStream(stream);
}

// ---- TVynSongExtendedInfo ----

void TVynSongExtendedInfo::SaveToStream(TUltraStream &stream) const {
  SaveRecordFields(stream, 1, *this, ExtendedFields());
}

void TVynSongExtendedInfo::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, 1, *this, ExtendedFields());
}
