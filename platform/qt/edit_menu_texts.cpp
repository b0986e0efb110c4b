/*
 * Answers Qt's lookups for text box menu items from a fixed table, matched by context and source
 * text, through a translator installed on the application.
 */
#include "platform/qt/edit_menu_texts.h"

#include <QCoreApplication>
#include <QTranslator>
#include <cstring>

namespace plat {

namespace {

// The items of a one-line box (QLineEdit) and of a text area
// (QWidgetTextControl) by their toolkit texts.
struct MenuText {
  // Compared with strcmp, '&' included: "Copy" would not find "&Copy".
  const char* source;
  const char* japanese;
};

constexpr MenuText kMenuTexts[] = {
    {"&Undo", "元に戻す(&U)"},       {"&Redo", "やり直し(&R)"},
    {"Cu&t", "切り取り(&T)"},        {"&Copy", "コピー(&C)"},
    {"Copy &Link Location", "リンクのコピー(&L)"},
    {"&Paste", "貼り付け(&P)"},      {"Delete", "削除(&D)"},
    {"Select All", "すべて選択(&A)"},
};

class EditMenuTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // With no file loaded the base class reports empty, and installTranslator would then send no
  // LanguageChange event.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    (void)disambiguation;
    (void)n;
    if (!context || !sourceText) return QString();
    if (std::strcmp(context, "QLineEdit") != 0 && std::strcmp(context, "QWidgetTextControl") != 0)
      return QString();
    for (const MenuText& t : kMenuTexts)
      if (std::strcmp(sourceText, t.source) == 0) return QString::fromUtf8(t.japanese);
    // A null string means not found, so Qt asks the next translator.
    return QString();
  }
};

}  // namespace

void InstallEditMenuTexts(QCoreApplication& app) {
  // The application, as parent, deletes the translator.
  QCoreApplication::installTranslator(new EditMenuTranslator(&app));
}

}  // namespace plat
