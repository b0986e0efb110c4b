#include "player/qt/about_form.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/sjis.h"
#include "player/main.h"

namespace {

// Thanks to the authors of the libraries the program is built on.
const char* const kCredits =
    "■ PNG\n"
    "libpng  Copyright (c) 1995-2024 The PNG Reference Library Authors.\n"
    "zlib  Copyright (C) 1995-2024 Jean-loup Gailly and Mark Adler.\n"
    "\n"
    "■ 画面と入力 / Display and input\n"
    "Qt  Copyright (C) The Qt Company Ltd. (LGPL v3)\n"
    "\n"
    "■ サウンド / Sound\n"
    "SDL  Copyright (C) 1997-2024 Sam Lantinga.\n"
    "\n"
    "■ Ogg Vorbis\n"
    "libogg, libvorbis, libvorbisfile  Copyright (c) 2002-2020 Xiph.org Foundation.\n"
    "\n"
    "■ 文字 / Text\n"
    "FreeType  Copyright (C) 1996-2024 The FreeType Project.\n"
    "Fontconfig  Copyright (C) 2000-2007 Keith Packard and others.\n"
    "GNU libiconv / glibc iconv  Free Software Foundation, Inc.\n"
    "\n"
    "それぞれの作者の方々に深く感謝いたします。\n";

// The logo: the program's name on a soft band.
QPixmap Logo() {
  QPixmap pm(180, 80);
  pm.fill(QColor(0xFF, 0xFC, 0xFB));
  QPainter p(&pm);
  p.setPen(QColor(0xC0, 0xC0, 0xC0));
  p.drawRect(0, 0, 179, 79);
  QFont f = p.font();
  f.setPixelSize(20);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x60, 0x40, 0x70));
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("free Korvane"));
  return pm;
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent) : plat::LazyDialog(parent) {
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setFixedSize(438, 321);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
}

void TAboutForm::Build() {
  Image1 = new QLabel(this);
  Image1->setGeometry(10, 8, 180, 80);
  Image1->setPixmap(Logo());

  AboutMemo = new QPlainTextEdit(this);
  AboutMemo->setGeometry(200, 8, 217, 81);
  AboutMemo->setReadOnly(true);
  // Each box that Tab stops at shows its caret; the keys move it, read a long
  // line on and select text to copy.
  AboutMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  AboutMemo->setFrameShape(QFrame::NoFrame);
  AboutMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(10, 96, 417, 185);
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette cream = Memo1->palette();
  cream.setColor(QPalette::Base, QColor(0xFF, 0xFB, 0xF0));
  Memo1->setPalette(cream);
  Memo1->setPlainText(QString::fromUtf8(kCredits));

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setGeometry(352, 288, 75, 25);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  ShowLines();
}

void TAboutForm::SetLines(const std::vector<std::string>& lines) {
  lines_ = lines;
  if (Built()) ShowLines();
}

// The box opens on the title; a credit line longer than the box holds is
// read on with the wheel.
void TAboutForm::ShowLines() {
  QStringList lines;
  for (const auto& line : lines_) lines << QString::fromStdString(plat::SjisToUtf8(line));
  AboutMemo->setPlainText(lines.join(QLatin1Char('\n')));
}

void TAboutForm::FormClose() {
  if (MainForm && MainForm->AboutOpen) PlayerForm()->AboutFormClose();
}

void TAboutForm::done(int result) {
  FormClose();
  QDialog::done(result);
}
