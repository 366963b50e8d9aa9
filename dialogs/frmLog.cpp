/*
 * Collects a path and a choice of text or raw, and settles what to do with an existing file before
 * it accepts. Browse only fills in the path field; Start does the checking, and each way out of it
 * except the last line leaves the dialog open. No file is opened or changed here: the answers are
 * read through Path, Raw and Append.
 */
#include "frmLog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmLog::frmLog(const QString& defaultPath, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Log session"));
  txtFile = new QLineEdit(defaultPath, this);
  txtFile->setMinimumWidth(360);
  cmdBrowse = new QPushButton(tr("&Browse..."), this);
  // Enter pressed while Browse has the focus then goes to the default button, Start.
  cmdBrowse->setAutoDefault(false);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(txtFile, 1);
  fileRow->addWidget(cmdBrowse);

  // Both buttons have the dialog as parent, which makes them exclude each other; Raw therefore
  // needs to look at only one.
  optText = new QRadioButton(tr("&Text: what the host showed, without escape sequences"), this);
  optRaw = new QRadioButton(tr("&Raw: every data byte, as received"), this);
  optText->setChecked(true);
  auto* kinds = new QVBoxLayout;
  kinds->addWidget(optText);
  kinds->addWidget(optRaw);

  auto* form = new QFormLayout;
  // A label of its own: only a label given a field widget, not a row, takes Alt+F to it.
  auto* fileLabel = new QLabel(tr("&File:"), this);
  fileLabel->setBuddy(txtFile);
  form->addRow(fileLabel, fileRow);
  form->addRow(tr("Kind:"), kinds);

  auto* buttons = new QDialogButtonBox(this);
  cmdStart = buttons->addButton(tr("&Start logging"), QDialogButtonBox::AcceptRole);
  cmdCancel = buttons->addButton(QDialogButtonBox::Cancel);
  cmdStart->setDefault(true);
  connect(cmdStart, &QPushButton::clicked, this, &frmLog::cmdStart_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdBrowse, &QPushButton::clicked, this, &frmLog::cmdBrowse_Click);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // Holds the dialog at the size its contents ask for, so it cannot be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString frmLog::Path() const { return txtFile->text(); }

bool frmLog::Raw() const { return optRaw->isChecked(); }

void frmLog::cmdBrowse_Click() {
  QFileDialog dialog(this, tr("Log session"), Path());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Whether to append or replace is asked here, once Start is pressed.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    txtFile->setText(dialog.selectedFiles().front());
  }
}

void frmLog::cmdStart_Click() {
  if (Path().isEmpty()) {
    QMessageBox::warning(this, tr("Brindle"), tr("Name the file to log the session to."));
    txtFile->setFocus();
    return;
  }
  // Cleared on each attempt, so that an Append answered in an earlier run does not carry over to a
  // new file.
  append_ = false;
  if (QFileInfo::exists(Path())) {
    QMessageBox ask(QMessageBox::Question, tr("Brindle"),
                    tr("%1 already exists. Add the session at its end, or replace what it holds?")
                        .arg(Path()),
                    QMessageBox::NoButton, this);
    QPushButton* append = ask.addButton(tr("&Append"), QMessageBox::AcceptRole);
    QPushButton* replace = ask.addButton(tr("&Replace"), QMessageBox::DestructiveRole);
    ask.addButton(QMessageBox::Cancel);
    // Enter picks the answer that keeps what the file holds.
    ask.setDefaultButton(append);
    ask.exec();
    if (ask.clickedButton() == append) {
      // Set before accept, so the answer is in place when the dialog's result is handed back.
      append_ = true;
    } else if (ask.clickedButton() != replace) {
      return;
    }
  }
  accept();
}
