#pragma once

// The one way a window asks the user something: a message box, an input box, an
// open-files dialog and a folder dialog. One service answers for the whole program; by
// default the Qt forms below. Tests install their own (tests/support/FakeDialogService.h).
//
// The Qt forms: QMessageBox, QInputDialog and the non-native QFileDialog, modal to the
// active window, in the skin's DIALOG section. Their caption is the one given, else the
// application title (ApplicationTitle); a message box always shows the application title.
// Their buttons and labels are Qt's, in the language Qt's translation installed
// (TfmUltraGlobalRes) speaks. A file or folder dialog opens at the folder given or, when
// that is not made yet, at its nearest existing parent; given none, where the last one was
// left, and the first time in the user's music folder.
//
// A message box answers the modal result of the button pressed: mrOk 1, mrCancel 2,
// mrYes 6, mrNo 7. Esc (or closing the box) answers Cancel when the box has it, else No
// when it has it, else OK. A box without buttons shows OK.
//
// File filters are Qt's ("Media files (*.MP3 *.WMA);;All files (*)") and match names in
// any letter case.
//
// UI thread only.

#include <QFlags>
#include <QString>
#include <QStringList>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned { mbYes = 0x1, mbNo = 0x2, mbOK = 0x4, mbCancel = 0x8 };
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

struct TOpenFilesOptions {
  QString Title;      // empty: the application title
  QString Filter;     // empty: every file
  QString InitialDir; // empty: the dialog's own choice
  bool MultiSelect = false;
  // The chosen files, and so the folders they are in, must exist (else a single new name
  // may be typed).
  bool MustExist = true;
};

class TDialogService {
public:
  virtual ~TDialogService() = default;

  // The service in force.
  static TDialogService &Instance();
  // Installs a service (not owned) and answers the previous one; nullptr restores the Qt
  // forms.
  static TDialogService *SetInstance(TDialogService *service);

  // The answer of Esc for a button set.
  static int EscapeResult(TMsgDlgButtons buttons);
  // The caption a dialog shows: Caption, else the application title.
  static QString CaptionOr(const QString &caption);
  // The width a window needs for the window manager to show Caption whole in its title bar;
  // the input box is at least this wide.
  static int CaptionWidth(const QString &caption);

  virtual int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons);
  // True when the user confirmed; Value then holds the text.
  virtual bool InputQuery(const QString &caption, const QString &prompt, QString &value);
  // The chosen files with their folders; empty when cancelled.
  virtual QStringList OpenFiles(const TOpenFilesOptions &options);
  // The chosen folder; empty when cancelled.
  virtual QString SelectFolder(const QString &title, const QString &startFolder);
};
