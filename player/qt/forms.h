// The program's dialog windows. Each is one window for the whole run.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/qt/card_form.h"
#include "player/qt/about_form.h"
#include "player/qt/load_form.h"
#include "player/qt/save_form.h"

class TTrMemoForm : public QDialog {
  Q_OBJECT
 public:
  explicit TTrMemoForm(QWidget* parent = nullptr);
  // Appends text after the last line of the notes; CR LF, CR or LF start a
  // new line.
  void AppendText(const std::string& text);
  // The log pane's lines (Shift-JIS).
  std::vector<std::string> MemoLines;
  // The notes, one entry per line (Shift-JIS).
  std::vector<std::string> EditorLines;
  // Scroll to the caret and take the focus at the next activation.
  uint8_t QuoteOnOpen = 0;
};

extern TSaveForm* SaveForm;
extern TLoadForm* LoadForm;
extern TTrMemoForm* TrMemoForm;
extern TAboutForm* AboutForm;
extern TCardForm* CardForm;
