// A dialog that makes its controls when it is first shown, so that the
// program's start does not pay for windows the player may never open.
#pragma once

#include <QDialog>

namespace plat {

class LazyDialog : public QDialog {
 public:
  using QDialog::QDialog;

  void setVisible(bool visible) override {
    if (visible) EnsureBuilt();
    QDialog::setVisible(visible);
  }

  // Whether the controls exist; until then the view's updates change nothing.
  bool Built() const { return built_; }
  // Makes the controls now, without showing the window.
  void EnsureBuilt() {
    if (built_) return;
    built_ = true;
    Build();
  }

 protected:
  virtual void Build() = 0;

 private:
  bool built_ = false;
};

}  // namespace plat
