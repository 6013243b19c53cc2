#pragma once

// The program's main window until the real one is built: a plain frame with the main
// window's caption in the active language, which is also the application title. It comes
// to the front when a later copy of the program asks ("ProgramReShowWindow"), and closing
// it ends the program (the message loop returns).

#include <QWidget>
#include <memory>

class TUltraTextStore;
namespace Platform {
class MessageTarget;
}

class TfmZydPlayerFrame : public QWidget {
public:
  explicit TfmZydPlayerFrame(QWidget *parent = nullptr);
  ~TfmZydPlayerFrame() override;

  // Brings the window back to the front, restored.
  void ReShowWindow();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void UpdateTitle();

  TUltraTextStore *lang_;
  std::unique_ptr<Platform::MessageTarget> target_;
};
