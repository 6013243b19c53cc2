#pragma once

// The small pictures of the song lists: every list's images start with the format icons, so
// one format image index means the same picture in every window.
//
// UI thread only.

#include <QList>
#include <QPixmap>
#include <initializer_list>
#include <iterator>

// The format icons below ImagesPath, in the order of the format image indexes (mp3, wma, rm,
// ogg, swf).
inline constexpr const char *kVynFormatIconFiles[] = {
    "FormatIcons/fmt16_mp3.bmp", "FormatIcons/fmt16_wma.bmp", "FormatIcons/fmt16_rm.bmp",
    "FormatIcons/fmt16_ogg.bmp", "FormatIcons/fmt16_swf.bmp"};
inline constexpr int kVynFormatIconCount = int(std::size(kVynFormatIconFiles));

// A list's pictures: the format icons, then `more` (files below ImagesPath), each as a 16x16
// picture whose bottom-left pixel's colour is transparent. A picture that cannot be read
// stands as a null pixmap in its place.
QList<QPixmap> VynListPictures(std::initializer_list<const char *> more);
