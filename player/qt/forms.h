// The program's dialog windows. Each is one window for the whole run.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/qt/card_form.h"
#include "authoring/qt/tree_memo.h"
#include "player/qt/about_form.h"
#include "player/qt/load_form.h"
#include "player/qt/save_form.h"

extern TSaveForm* SaveForm;
extern TLoadForm* LoadForm;
extern TAboutForm* AboutForm;
extern TCardForm* CardForm;

// Makes the six dialogs after the main window `main` (their owner), in the
// program's order: save, load, memo editor, About, card composer, info.
void CreateForms(QWidget* main);
// Frees them in the reverse order, the info dialog first.
void FreeForms();
