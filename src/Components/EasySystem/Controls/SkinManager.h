#pragma once

// The program's skins: the look of every window over Qt's Fusion style.
//
// A skin is a folder of two files:
// - "Skin.ini", read by the INI engine: [Skin] Title; [Palette] one colour per
//   QPalette role name ("Window", "Base", "Highlight", ...), given to the active and
//   inactive groups (disabled colours stay Fusion's); then one section per skin section
//   the windows name (FORM, PANEL, PANEL_LOW, TOOLBAR, TOOLBUTTON, BUTTON, STATUSBAR,
//   DRAGBAR, SCROLLBAR, TRACKBAR, TABS, HINT, DIALOG) with Color, HotColor, DownColor and
//   BorderColor, plus whatever font or margin key a self-painted widget reads. Colours
//   are 32-bit patterns "0xAARRGGBB" (0xFF alpha is opaque).
// - "Skin.qss", a style-sheet template. "%SKIN%" followed by a relative file name
//   ("%SKIN%/arrow.png") becomes that file's absolute path in double quotes, so the sheet
//   finds its pictures whatever the working folder; "@SECTION.Key@" becomes the colour of
//   that key of Skin.ini. Widgets select their skin section with
//   *[skinSection="PANEL"] (see SetSkinSection). A sheet never sets fonts (the windows
//   fix them) and never styles "::item" of item views (large trees would crawl).
//
// One manager lives on the global resources. At start the internal skin is active: the
// program's Default skin compiled into the executable, with an empty SkinDirectory().
// UI thread only.

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPalette>
#include <QString>

class QWidget;

// The colours and values of one section of Skin.ini.
struct TSkinSection {
  QColor Color, HotColor, DownColor, BorderColor; // invalid when the skin leaves them out
  QHash<QString, QString> Values;                 // every key as written, by lower-case key

  QString Value(const QString &key, const QString &defaultValue = {}) const;
  // A decimal or "0x" hexadecimal value; defaultValue when missing or not a number.
  int Integer(const QString &key, int defaultValue) const;
};

class TSkinManager : public QObject {
public:
  // The folder of the internal skin, inside the executable's resources.
  static const QString kInternalFolder;

  // Activates the internal skin.
  explicit TSkinManager(QObject *parent = nullptr);
  // Leaves the application without a style sheet and with Fusion's palette.
  ~TSkinManager() override;

  // Reads the skin folder (empty: the internal skin), builds the palette, expands the
  // template, clears the pixmap cache and sets the application's palette and style
  // sheet. A folder without a readable Skin.ini or Skin.qss changes nothing and answers
  // false.
  bool Activate(const QString &folder);

  // The folder of the active skin exactly as it was given; empty for the internal skin.
  QString SkinDirectory() const { return folder_; }
  QString Title() const { return title_; }
  // The section of the active skin (names compare without regard to case); all colours
  // invalid when the skin has no such section.
  TSkinSection Section(const QString &name) const;
  // The style sheet in force, expanded.
  QString StyleSheet() const { return styleSheet_; }

  // Puts a widget in a skin section: sets its "skinSection" property and polishes it
  // again, so the sheet's rules for that section apply at once.
  static void SetSkinSection(QWidget *widget, const QString &name);

private:
  struct TSkin;
  static bool Read(const QString &folder, TSkin &skin);
  void Apply(const TSkin &skin);

  QString folder_;
  QString title_;
  QString styleSheet_;
  QHash<QString, TSkinSection> sections_; // by lower-case name
};
