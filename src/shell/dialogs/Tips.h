#pragma once

// The tips of the day: a header, one tip at a time (title, text, picture) drawn by the
// tips view on its paint box, a next-tip button, a close button and the box that says
// whether the tips show at start-up. The tips come from the tips file of the active
// language ("Languages/<language>/Tips/Tips.ini" in the program folder, the text
// "TipsIniFile"), else from "Tips/Tips.ini". The main window makes the dialog once and
// shows it on its tips command only.
//
// UI thread only.

#include <QDialog>
#include <QString>
#include <memory>

class QCheckBox;
class QPushButton;
class TImage32;
class TUltraTextStore;
class TUltraTipsData;
class TUltraTipsShow;
class TUltraWizardHeader;

class TfmTips : public QDialog {
public:
  static constexpr int kClientWidth = 615;
  static constexpr int kClientHeight = 361;

  // Loads the tips of the active language (TipsFile, when given, in its place) and lays the
  // view out.
  explicit TfmTips(QWidget *parent = nullptr, const QString &tipsFile = QString());
  ~TfmTips() override;

  // The box takes ShowAtStartup; the next tip shows; the dialog runs modally; ShowAtStartup
  // takes the box's state however the dialog was closed.
  void ShowTips(bool &showAtStartup);
  // Another tip than the current one.
  void btnNextClick();

  TUltraTipsData &TipsData() const { return *tipsData_; }
  TUltraTipsShow *TipsView() const { return tipsView_; }
  TUltraTextStore *Lang() const { return lang_; }

  TUltraWizardHeader *wizHeader;
  TImage32 *imgTips;
  QCheckBox *cbShowWhenStartup;
  QPushButton *btnNext, *sButton1;

private:
  void LoadTips();
  void ApplyTexts();

  TUltraTextStore *lang_;
  QString tipsFile_;
  std::unique_ptr<TUltraTipsData> tipsData_;
  TUltraTipsShow *tipsView_ = nullptr;
};
