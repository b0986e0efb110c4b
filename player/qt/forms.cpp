#include "player/qt/forms.h"

TSaveForm* SaveForm = nullptr;
TLoadForm* LoadForm = nullptr;
TTrMemoForm* TrMemoForm = nullptr;
TAboutForm* AboutForm = nullptr;
TCardForm* CardForm = nullptr;
TInfoForm* InfoForm = nullptr;

TSaveForm::TSaveForm(QWidget* parent) : QDialog(parent) {}
TLoadForm::TLoadForm(QWidget* parent) : QDialog(parent) {}
TTrMemoForm::TTrMemoForm(QWidget* parent) : QDialog(parent) {}
TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {}
TCardForm::TCardForm(QWidget* parent) : QDialog(parent) {}
TInfoForm::TInfoForm(QWidget* parent) : QDialog(parent) {}
