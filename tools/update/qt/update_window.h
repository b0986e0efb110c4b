// The online updater's window around TFormDownLoad.
#pragma once
#include <QDialog>

#include <string>
#include <vector>

#include "tools/update/updater.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QShowEvent;
class QPushButton;

namespace tools {

class DownloadWindow : public QDialog, public IUpdateView {
 public:
  // `appDir`: the updater's own folder.
  explicit DownloadWindow(const std::string& appDir);

  TFormDownLoad& Form() { return form_; }

  // IUpdateView.
  void SetInfoBox(const std::string& t) override;
  // The memo shows its last line after each addition.
  void MemoAdd(const std::string& line) override;
  void MemoClear() override;
  void MemoSetLines(const std::vector<std::string>& lines) override;
  void InfoMessage(const std::string& t) override;
  void ErrorMessage(const std::string& t) override;
  void SetNextEnabled(bool on) override;
  void SetStopEnabled(bool on) override;
  void SetCloseEnabled(bool on) override;
  void SetDialupEnabled(bool on) override;
  void SetProgress(int p) override;
  void SetCounts(uint64_t r, uint64_t t) override;
  void CloseWindow() override;

  // Lets stopped downloads close their transfers and remove their partial
  // files (a stop takes effect at once; the wait is bounded all the same).
  void WaitForStoppedDownloads();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  void showEvent(QShowEvent* e) override;

 private:
  void ShowMemoEnd();

  TFormDownLoad form_;
  QLineEdit* info_;
  QLabel *recvd_, *total_;
  QPushButton *next_, *stop_, *close_;
  QCheckBox* dialup_;
  QPlainTextEdit* memo_;
  QProgressBar* progress_;
};

}  // namespace tools
