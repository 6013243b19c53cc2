#pragma once

// The manifest of the program's pictures ("images.ini" beside the SVG drawings), and the
// check that a folder holds every picture it names as it names it.
//
// One section per output file, named by the file's path inside the images folder:
//
//   [FormatIcons/fmt16_mp3.bmp]
//   Source=formats/mp3.svg     the drawing, relative to the manifest's folder
//   Size=16x16                 the whole file's width and height
//   Kind=keyedbmp              see below
//   Key=#FF00FF                the key colour of a keyed bitmap
//   Frames=3                   the frame count of stripN and list
//   Label=MP3                  text drawn centred on each frame (labels of several frames
//                              are separated by "|"); LabelColor (#RRGGBB, white) and
//                              LabelBox (x,y,w,h inside a frame, the whole frame) place it
//
// Kinds: "png" with alpha; "bmp32", a 32-bit BMP with alpha; "keyedbmp", a 24-bit BMP with
// hard edges whose bottom-left pixel is the key; "strip5", the normal, over, press, focus
// and disable frames side by side from one drawing of one frame; "stripN", a vertical
// strip of Frames frames; "list", Frames images side by side for an image list. The
// drawing of stripN and list covers the whole file. Their encoding and that of strip5
// follow the file's suffix: ".png" with alpha, ".bmp" keyed when a Key is given, else
// 32-bit with alpha.

#include <QColor>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

enum class TArtKind { akPng, akBmp32, akKeyedBmp, akStrip5, akStripN, akList };
// How a picture file is stored.
enum class TArtEncoding { aePng, aeBmp32, aeKeyedBmp };

struct TArtEntry {
  QString Output; // the path inside the images folder, as the section names it
  QString Source; // the drawing, relative to the manifest's folder
  QSize Size;
  TArtKind Kind = TArtKind::akPng;
  bool HasKey = false;
  QRgb Key = 0;
  int Frames = 1;
  QStringList Labels;
  QColor LabelColor = Qt::white;
  QRect LabelBox; // inside a frame; empty for the whole frame

  TArtEncoding Encoding() const;
  // The frames in the order they are laid out, each in file coordinates.
  QList<QRect> FrameRects() const;
};

struct TArtManifest {
  QString Folder; // the manifest's folder, "/"-terminated
  QList<TArtEntry> Entries;
  QStringList Errors; // sections that could not be read, with the reason
};

// Reads the manifest; a missing file or a section that makes no sense is an error.
TArtManifest ReadArtManifest(const QString &FileName);

// The problems of one picture in OutputFolder: missing, another size, another format,
// or a key corner that is not the key. Empty when the picture is as the entry says.
QStringList CheckArtFile(const TArtEntry &Entry, const QString &OutputFolder);
// The manifest's errors and those of every picture it names.
QStringList CheckArtOutput(const TArtManifest &Manifest, const QString &OutputFolder);

// The path of a manifest path below Folder; empty when it would leave Folder.
QString ArtPath(const QString &Folder, const QString &RelativePath);
