// The program's dialog windows. Each is one window for the whole run.
#pragma once
#include <QDialog>

class TSaveForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSaveForm(QWidget* parent = nullptr);
};

class TLoadForm : public QDialog {
  Q_OBJECT
 public:
  explicit TLoadForm(QWidget* parent = nullptr);
};

class TTrMemoForm : public QDialog {
  Q_OBJECT
 public:
  explicit TTrMemoForm(QWidget* parent = nullptr);
};

class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* parent = nullptr);
};

class TCardForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCardForm(QWidget* parent = nullptr);
};

class TInfoForm : public QDialog {
  Q_OBJECT
 public:
  explicit TInfoForm(QWidget* parent = nullptr);
};

extern TSaveForm* SaveForm;
extern TLoadForm* LoadForm;
extern TTrMemoForm* TrMemoForm;
extern TAboutForm* AboutForm;
extern TCardForm* CardForm;
extern TInfoForm* InfoForm;
