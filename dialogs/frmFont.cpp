/*
 * Builds a list of font families beside a sample text and keeps the two in step. A change of row
 * runs ShowPreview, which gets the family's font from the function passed in, draws the sample
 * with it and measures its cell. That function must stay callable for as long as the dialog can
 * change rows. Family reads the choice from the list itself, so it still answers after the dialog
 * is accepted.
 */
#include "frmFont.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Letters that tell fonts apart (0O, 1lI), the frames programs draw, accents and a
// symbol or two.
const char16_t kSample[] =
    u"The quick brown fox jumps\n"
    u"over the lazy dog. 0O 1lI\n"
    u"\u250c\u2500\u2500\u252c\u2500\u2500\u2510 \u00e4\u00e9\u00f1\u00f8 \u20ac\u00bd\n"
    u"\u2514\u2500\u2500\u2534\u2500\u2500\u2518 {}[]()<>$#@";
}  // namespace

frmFont::frmFont(const QStringList& families, const QString& current,
                 std::function<QFont(const QString&)> fontOf, QWidget* parent)
    : QDialog(parent), fontOf_(std::move(fontOf)) {
  setWindowTitle(tr("Font"));
  lstFonts = new QListWidget(this);
  lstFonts->addItems(families);
  lstFonts->setMinimumWidth(200);
  lblPreview = new QLabel(this);
  lblPreview->setText(QString::fromUtf16(kSample));
  // The sample holds "<>" and line breaks; as plain text both stay as written, without Qt guessing
  // at rich text.
  lblPreview->setTextFormat(Qt::PlainText);
  lblPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblPreview->setFrameStyle(QFrame::Box | QFrame::Plain);
  lblPreview->setMargin(6);
  // Without this the label would not paint the palette's grey. Background and text colour are set
  // together, so a dark desktop theme cannot leave light text on it.
  lblPreview->setAutoFillBackground(true);
  QPalette paper = lblPreview->palette();
  paper.setColor(QPalette::Window, QColor(224, 224, 224));
  paper.setColor(QPalette::WindowText, Qt::black);
  lblPreview->setPalette(paper);
  lblCell = new QLabel(this);

  auto* preview = new QVBoxLayout;
  preview->addWidget(lblPreview, 1);
  preview->addWidget(lblCell);
  auto* top = new QHBoxLayout;
  top->addWidget(lstFonts);
  top->addLayout(preview, 1);

  auto* buttons = new QDialogButtonBox(this);
  cmdOK = buttons->addButton(QDialogButtonBox::Ok);
  cmdCancel = buttons->addButton(QDialogButtonBox::Cancel);
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(lstFonts, &QListWidget::currentRowChanged, this, &frmFont::ShowPreview);
  connect(lstFonts, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);

  // Compares whole names without regard to case: "courier new" finds "Courier New".
  const QList<QListWidgetItem*> found = lstFonts->findItems(current, Qt::MatchFixedString);
  if (!found.isEmpty()) {
    lstFonts->setCurrentItem(found.front());
  } else if (lstFonts->count() > 0) {
    lstFonts->setCurrentRow(0);
  }
  // An empty list signals no change of row, so this call is what disables OK then.
  ShowPreview();
}

QString frmFont::Family() const {
  const QListWidgetItem* item = lstFonts->currentItem();
  return item ? item->text() : QString();
}

void frmFont::ShowPreview() {
  const QString family = Family();
  cmdOK->setEnabled(!family.isEmpty());
  if (family.isEmpty()) return;
  const QFont font = fontOf_(family);
  lblPreview->setFont(font);
  // At a fixed pitch one letter's advance is the cell's width: 8 across and 16 high reads "Cells
  // of 8 by 16 pixels".
  const QFontMetrics metrics(font);
  lblCell->setText(tr("Cells of %1 by %2 pixels")
                       .arg(metrics.horizontalAdvance(QLatin1Char('M')))
                       .arg(metrics.height()));
}
