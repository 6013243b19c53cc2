#pragma once

// The about box: the program's name (the application title), the version of the running
// executable's version block and the maker's home page, whose label opens it in the
// user's browser. The main window makes it for one showing and frees it.
//
// UI thread only.

#include <QDialog>

class QLabel;
class QPushButton;
class TUltraTextStore;

class TfmAbout : public QDialog {
public:
  static constexpr int kClientWidth = 388;
  static constexpr int kClientHeight = 201;

  explicit TfmAbout(QWidget *parent = nullptr);

  // Fills the labels, then shows the box modally.
  void ShowAbout();
  // The labels: title, version of ProgramFile, home page.
  void FillLabels();
  // The running program's own file.
  QString ProgramFile;
  // The home page's label was clicked: its text goes to the desktop launcher.
  void lbUrlClick();

  TUltraTextStore *Lang() const { return lang_; }

  QLabel *lbProgramName, *lbVersion, *lbUrl;
  QPushButton *btnOk;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  TUltraTextStore *lang_;
};
