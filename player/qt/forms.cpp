#include "player/qt/forms.h"

#include "player/main.h"

TSaveForm* SaveForm = nullptr;
TLoadForm* LoadForm = nullptr;
TTrMemoForm* TrMemoForm = nullptr;
TAboutForm* AboutForm = nullptr;
TCardForm* CardForm = nullptr;

TTrMemoForm::TTrMemoForm(QWidget* parent) : QDialog(parent) {
  // Closing the window lets the game step again.
  connect(this, &QDialog::finished, this, [](int) {
    if (MainForm) MainForm->TrMemoOpen = 0;
  });
}

void TTrMemoForm::AppendText(const std::string& text) {
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      EditorLines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  EditorLines.push_back(line);
}
