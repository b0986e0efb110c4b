/*
 * Builds the six dialogs as children of the main window and deletes them in reverse order. Each
 * pointer is nulled after its delete, so later code can test it and a repeated FreeForms does
 * nothing.
 */
#include "player/qt/forms.h"

#include "player/main.h"
#include "player/qt/info_form.h"

TSaveForm* SaveForm = nullptr;
TLoadForm* LoadForm = nullptr;
TAboutForm* AboutForm = nullptr;
TCardForm* CardForm = nullptr;

void CreateForms(QWidget* main) {
  SaveForm = new TSaveForm(main);
  LoadForm = new TLoadForm(main);
  TrMemoForm = new TTrMemoForm(main);
  AboutForm = new TAboutForm(main);
  CardForm = new TCardForm(main);
  InfoForm = new TInfoForm(main);
}

void FreeForms() {
  delete InfoForm;
  InfoForm = nullptr;
  delete CardForm;
  CardForm = nullptr;
  delete AboutForm;
  AboutForm = nullptr;
  delete TrMemoForm;
  TrMemoForm = nullptr;
  delete LoadForm;
  LoadForm = nullptr;
  delete SaveForm;
  SaveForm = nullptr;
}
