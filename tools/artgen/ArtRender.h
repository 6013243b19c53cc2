#pragma once

// Draws the pictures of a manifest (ArtManifest.h) from their SVG drawings with QtSvg and
// QPainter. Labels are drawn with DejaVu Sans Bold read from its file (QRawFont), so the
// pictures never depend on the fonts configured on the machine. Needs a QGuiApplication;
// the build runs it on the offscreen platform.

#include "artgen/ArtManifest.h"

#include <QImage>

// The label face, read by path.
QString ArtLabelFontFile();

// The picture of an entry before it is encoded: Format_ARGB32 for PNG and 32-bit BMP
// files, Format_RGB32 with the key in every pixel the drawing leaves (mostly) transparent
// for keyed bitmaps. A null image, with Error set, when the drawing does not read.
QImage RenderArtPicture(const TArtEntry &Entry, const QString &SourceFolder, QString &Error);

// Renders and writes every picture of the manifest below OutputFolder (made, also for a
// manifest without pictures; each file replaced whole). The problems met, empty when all were
// written. An output folder inside the manifest's folder is refused, so the drawings are never
// written over.
QStringList RenderArtManifest(const TArtManifest &Manifest, const QString &OutputFolder);
