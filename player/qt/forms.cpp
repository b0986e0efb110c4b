#include "player/qt/forms.h"

#include "player/main.h"

TSaveForm* SaveForm = nullptr;
TLoadForm* LoadForm = nullptr;
TAboutForm* AboutForm = nullptr;
TCardForm* CardForm = nullptr;

