// The installer's window around TFormSetup.
#pragma once
#include <QDialog>

#include <string>
#include <vector>

#include "tools/setup/browse_dialog.h"
#include "tools/setup/setup.h"

class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tools {

// A dialog, so that Return presses the focused or the default button
// (Install) and Escape the Cancel button while the copy runs.
class SetupWindow : public QDialog, public ISetupView {
 public:
  // `sourceDir`: the running program's folder; `exeName`: its file name.
  SetupWindow(const std::string& sourceDir, const std::string& exeName);

  // The creation handler with the program's arguments: true when the
  // window is to be shown.
  bool Create(const std::vector<std::string>& args);
  TFormSetup& Form() { return form_; }
  // A termination signal: a running copy stops before its next file and the
  // window closes, without a question.
  void Terminate();

  // ISetupView.
  void Warn(const std::string& t) override;
  bool AskWarning(const std::string& t) override;
  bool Ask(const std::string& t) override;
  void ErrorBox(const std::string& t, const std::string& caption) override;
  bool AskOkCancel(const std::string& t, const std::string& caption) override;
  void InfoBox(const std::string& t) override;
  void ProcessMessages() override;
  void SetCaptions(const std::string& window, const std::string& check) override;
  void SetSetupDir(const std::string& t) override;
  void SetRequired(const std::string& t) override;
  void SetFree(const std::string& t) override;
  void SetFreeAfter(const std::string& t) override;
  void SetCopied(const std::string& t) override;
  void SetRemaining(const std::string& t) override;
  void SetCurrentFile(const std::string& t) override;
  void SetGaugeMax(int max) override;
  void SetGauge(int pos) override;
  void SetInputsEnabled(bool on) override;
  void SetCancelEnabled(bool on) override;
  void CloseWindow() override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  // Boxes stand in the middle of the screen; before the window is shown they
  // have no owner.
  QWidget* Owner();

  TFormSetup form_;
  TBrowseDialog browse_;
  QLineEdit *dir_, *name_, *current_;
  QCheckBox* plus_;
  QLabel *required_, *free_, *after_, *copied_, *remaining_;
  QPushButton *ok_, *cancel_, *end_;
  QProgressBar* gauge_;
  std::vector<QGroupBox*> groups_;
  bool closing_ = false;
};

}  // namespace tools
