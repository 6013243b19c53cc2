/*
 * Write puts the header fields on the stream, then the mirror block and then the slice block. Read
 * takes them back in the same order.
 */
#include "online/download/UltraDownloadResumeRecord.h"

#include "Components/EasySystem/Core/Storage/UltraStream.h"
#include "online/download/UltraDownloadSlicePlan.h"
#include "online/download/UltraMultiDownloadParts.h"

void TUltraDownloadResumeRecord::Write(TUltraStream &stream, TUltraMultiDownloadUrlItem &mirrors,
                                       TUltraDownSliceItem &slices) const {
  stream.WriteInteger(Version);
  stream.WriteString(TargetPath);
  stream.WriteInt64(TargetFileSize);
  stream.WriteString(Title);
  stream.WriteDateTime(DownloadedTime);
  mirrors.SaveToStream(stream);
  // Setting the slice list's Size before saving it makes its block match the header's
  // TargetFileSize.
  slices.Size = TargetFileSize;
  slices.SaveToStream(stream);
}

bool TUltraDownloadResumeRecord::Read(TUltraStream &stream, TUltraMultiDownloadUrlItem &mirrors,
                                      TUltraDownSliceItem &slices) {
  const qint32 version = stream.ReadInteger();
  if (version != 1 && version != 2)
    return false;
  TargetPath = stream.ReadString();
  // A version 1 record holds the size as an Integer, so it is read with ReadInteger. A version 2
  // record holds it as an Int64.
  TargetFileSize = version == 1 ? stream.ReadInteger() : stream.ReadInt64();
  Title = stream.ReadString();
  DownloadedTime = stream.ReadDateTime();
  // The mirrors are cleared first, so loading replaces the job's mirrors instead of adding to
  // them.
  mirrors.Clear();
  mirrors.LoadFromStream(stream);
  slices.LoadFromStream(stream);
  // A slice list that does not fit the size is marked as damage on the stream, and Read still
  // returns true.
  if (!UltraSlicePlan::Fit(slices, TargetFileSize))
    stream.MarkDamaged();
  return true;
}
