/*
 * Shows one reusable message window, either as a question with Yes and No or as a message with OK
 * alone. Prepare stores the kind and the texts; ShowPrepared copies them into the controls, at
 * once if these exist and otherwise at the end of Build. ShowOver then places and shows the
 * window. An answer reaches the main window before the dialog closes, and the finished signal then
 * starts the follow-up.
 */
#include "player/qt/info_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/qt/message_box.h"
#include "platform/sjis.h"

TInfoForm* InfoForm = nullptr;

namespace {

QString Q(const std::string& sjis) { return QString::fromStdString(plat::SjisToUtf8(sjis)); }

// A round sign of `colour` with a white letter.
QPixmap Sign(const QColor& colour, const QString& letter) {
  QPixmap pm(32, 32);
  // A new pixmap holds undefined pixels, so the corners outside the disc must be cleared first.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour.darker(130), 1));
  p.setBrush(colour);
  // The one-pixel outline is centred on the edge: 1.5 to 30.5 with half a pixel on each side
  // covers 1 to 31, inside the 32-pixel image.
  p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
  QFont f(QStringLiteral("Sans"));
  f.setBold(true);
  f.setPixelSize(22);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, letter);
  return pm;
}

// Each arg() fills the lowest marker left, so the order counts: "QLineEdit", 255, 250, 226 gives
// "QLineEdit { border: none; background: rgb(255, 250, 226); }".
QString Style(const char* widget, int r, int g, int b) {
  return QStringLiteral("%1 { border: none; background: rgb(%2, %3, %4); }")
      .arg(QLatin1String(widget))
      .arg(r)
      .arg(g)
      .arg(b);
}

}  // namespace

TInfoForm::TInfoForm(QWidget* parent) : plat::LazyDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setFixedSize(280, 168);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  // Every way of closing (buttons, close box, Escape) hides the dialog and
  // then runs its follow-up.
  connect(this, &QDialog::finished, this, [](int) {
    if (MainForm) PlayerForm()->InfoFormClose();
  });
}

void TInfoForm::Build() {
  // Through its installed stand-in, whose letters are as wide as the texts
  // were written for: the longest of them fill the text box.
  QFont formFont(QString::fromUtf8("ＭＳ Ｐゴシック"));
  formFont.setPixelSize(12);
  setFont(formFont);

  IconImageList[0] = Sign(QColor(40, 90, 200), QStringLiteral("i"));
  IconImageList[1] = Sign(QColor(40, 140, 60), QStringLiteral("?"));

  IconImage = new QLabel(this);
  IconImage->setGeometry(8, 8, 32, 32);

  InfoEdit = new QLineEdit(this);
  InfoEdit->setGeometry(48, 16, 225, 25);
  InfoEdit->setReadOnly(true);
  InfoEdit->setFrame(false);
  InfoEdit->setStyleSheet(Style("QLineEdit", 255, 250, 226));
  QFont headingFont = formFont;
  headingFont.setPixelSize(21);
  InfoEdit->setFont(headingFont);

  InfoMemo = new QPlainTextEdit(this);
  InfoMemo->setGeometry(8, 48, 265, 81);
  InfoMemo->setReadOnly(true);
  InfoMemo->setFrameShape(QFrame::NoFrame);
  InfoMemo->setStyleSheet(Style("QPlainTextEdit", 255, 253, 248));
  QFont memoFont = formFont;
  memoFont.setPixelSize(13);
  InfoMemo->setFont(memoFont);

  YesBitBtn = new QPushButton(QString::fromUtf8("はい(&Y)"), this);
  YesBitBtn->setGeometry(50, 136, 75, 25);
  NoBitBtn = new QPushButton(QString::fromUtf8("いいえ(&N)"), this);
  NoBitBtn->setGeometry(154, 136, 75, 25);
  OkBtn = new QPushButton(QStringLiteral("OK"), this);
  OkBtn->setGeometry(103, 136, 75, 25);

  connect(OkBtn, &QPushButton::clicked, this, &QWidget::close);
  connect(YesBitBtn, &QPushButton::clicked, this, [this]() {
    // The answer must be passed on before close(), because closing emits finished, which runs
    // InfoFormClose before close() returns.
    if (MainForm) PlayerForm()->InfoYesClick();
    close();
  });
  connect(NoBitBtn, &QPushButton::clicked, this, [this]() {
    if (MainForm) PlayerForm()->InfoNoClick();
    close();
  });
  // Texts prepared before the first showing were only stored, so they are put into the new
  // controls here.
  if (prepared_) ShowPrepared();
}

void TInfoForm::Prepare(InfoKind kind, const std::string& caption, const std::string& heading,
                        const std::string& text) {
  setWindowTitle(Q(caption));
  prepared_ = true;
  kind_ = kind;
  heading_ = heading;
  text_ = text;
  if (Built()) ShowPrepared();
}

void TInfoForm::ShowPrepared() {
  const bool question = kind_ == InfoKind::Question;
  // A kind that is neither Information nor Question gets the "?" sign but the OK button alone.
  IconImage->setPixmap(IconImageList[kind_ == InfoKind::Information ? 0 : 1]);
  InfoEdit->setText(Q(heading_));
  InfoMemo->clear();
  InfoMemo->setPlainText(QString::fromStdString(plat::MessageTextToUtf8(text_)));
  YesBitBtn->setVisible(question);
  NoBitBtn->setVisible(question);
  OkBtn->setVisible(!question);
  defaultButton_ = question ? YesBitBtn : OkBtn;
  YesBitBtn->setDefault(question);
  OkBtn->setDefault(!question);
}

void TInfoForm::ShowOver(QWidget* over) {
  if (over) {
    // Centred as it will stand framed, the first showing too.
    QRect r = geometry().marginsAdded(plat::FrameMargins(this));
    r.moveCenter(over->frameGeometry().center());
    plat::MoveFrameTo(this, r.topLeft());
  }
  show();
  raise();
  activateWindow();
  // The controls exist only after the first show(), so focus is set last. defaultButton_ is still
  // null if nothing was ever prepared.
  InfoMemo->setFocus();
  if (defaultButton_) defaultButton_->setFocus();
}
