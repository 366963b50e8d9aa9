/*
 * Shows the sessions its SessionOwner keeps and passes each action on to it; the dialog stores no
 * session itself. A change of row or of the typed name leads to UpdateButtons, which works out
 * what is possible from the selection, the name and the current session. Saving, renaming and
 * deleting end in Reload, which reads the names afresh, so the list shows the owner's state even
 * after a failure. The owner is held by reference and must outlive the dialog.
 */
#include "frmSessions.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

frmSessions::frmSessions(SessionOwner& owner, QWidget* parent) : QDialog(parent), owner_(owner) {
  setWindowTitle(tr("Sessions"));
  lstSessions = new QListWidget(this);
  lstSessions->setMinimumSize(260, 160);
  lblSummary = new QLabel(this);
  lblSummary->setWordWrap(true);
  cmdOpen = new QPushButton(tr("&Open"), this);
  cmdDelete = new QPushButton(tr("&Delete"), this);
  auto* side = new QVBoxLayout;
  side->addWidget(cmdOpen);
  side->addWidget(cmdDelete);
  side->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(lstSessions, 1);
  top->addLayout(side);

  txtName = new QLineEdit(this);
  txtName->setMaxLength(100);
  auto* nameLabel = new QLabel(tr("&Name:"), this);
  nameLabel->setBuddy(txtName);
  cmdSave = new QPushButton(tr("&Save the current session"), this);
  cmdRename = new QPushButton(tr("&Rename the selected one"), this);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(txtName, 1);
  auto* nameButtons = new QHBoxLayout;
  nameButtons->addWidget(cmdSave);
  nameButtons->addWidget(cmdRename);
  lblCurrent = new QLabel(this);
  lblCurrent->setWordWrap(true);

  auto* buttons = new QDialogButtonBox(this);
  cmdClose = buttons->addButton(QDialogButtonBox::Close);
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(lblSummary);
  layout->addSpacing(8);
  layout->addLayout(nameRow);
  layout->addWidget(lblCurrent);
  layout->addLayout(nameButtons);
  layout->addWidget(buttons);

  // A focused button with autoDefault would take Enter for itself. With it off, Enter goes to
  // Open, even from the name field or with the focus on Delete.
  for (QPushButton* b : {cmdOpen, cmdDelete, cmdSave, cmdRename, cmdClose})
    b->setAutoDefault(false);
  cmdOpen->setDefault(true);
  connect(cmdOpen, &QPushButton::clicked, this, &frmSessions::cmdOpen_Click);
  connect(cmdSave, &QPushButton::clicked, this, &frmSessions::cmdSave_Click);
  connect(cmdRename, &QPushButton::clicked, this, &frmSessions::cmdRename_Click);
  connect(cmdDelete, &QPushButton::clicked, this, &frmSessions::cmdDelete_Click);
  connect(lstSessions, &QListWidget::itemDoubleClicked, this, &frmSessions::cmdOpen_Click);
  // Choosing a row copies its name into the field, ready to save over or to edit for a rename.
  // When no row is left the summary is cleared, but the typed name stays.
  connect(lstSessions, &QListWidget::currentRowChanged, this, [this] {
    const QString name = Selected();
    lblSummary->setText(name.isEmpty() ? QString() : owner_.SessionSummary(name));
    if (!name.isEmpty()) txtName->setText(name);
    // Needed although textChanged calls it too: that signal is not sent when the field already
    // holds this name.
    UpdateButtons();
  });
  connect(txtName, &QLineEdit::textChanged, this, &frmSessions::UpdateButtons);

  const QString current = owner_.CurrentSummary();
  lblCurrent->setText(current.isEmpty()
                          ? tr("There is no session to save: connect to a host first.")
                          : tr("Now: %1").arg(current));
  // Comes after the connections, so that selecting the first row also fills in its summary and
  // name.
  Reload();
  txtName->setFocus();
}

// Falls back to the first row when the name is empty or not found: with "a" and "b" listed, "b"
// selects the second row and "c" the first. The row's name then replaces what was typed.
void frmSessions::Reload(const QString& select) {
  lstSessions->clear();
  lstSessions->addItems(owner_.SessionNames());
  const QList<QListWidgetItem*> found = lstSessions->findItems(select, Qt::MatchExactly);
  if (!select.isEmpty() && !found.isEmpty()) {
    lstSessions->setCurrentItem(found.front());
  } else if (lstSessions->count() > 0) {
    lstSessions->setCurrentRow(0);
  }
  // An empty list may signal no change of row, so the buttons are set here as well.
  UpdateButtons();
}

QString frmSessions::Selected() const {
  const QListWidgetItem* item = lstSessions->currentItem();
  return item ? item->text() : QString();
}

// With "lab" selected and "lab" in the field, Rename is off and Save, given a current session, is
// on. Typing "lab2" turns Rename on, provided the owner allows that name.
void frmSessions::UpdateButtons() {
  const bool selected = !Selected().isEmpty();
  const bool named = owner_.SessionNameAllowed(txtName->text());
  cmdOpen->setEnabled(selected);
  cmdDelete->setEnabled(selected);
  cmdRename->setEnabled(selected && named && txtName->text() != Selected());
  cmdSave->setEnabled(named && !owner_.CurrentSummary().isEmpty());
}

void frmSessions::cmdOpen_Click() {
  const QString name = Selected();
  // A double click comes here without passing the button's enabled state, so the selection is
  // checked again.
  if (name.isEmpty()) return;
  // Hides the dialog before the owner starts on the session, so it is not in the way of what
  // follows.
  accept();
  owner_.OpenSession(name);
}

void frmSessions::cmdSave_Click() {
  const QString name = txtName->text();
  if (!owner_.SessionNameAllowed(name) || owner_.CurrentSummary().isEmpty()) return;
  // Saving may replace a session of the same name, but only after a Yes; any other answer leaves
  // the list and the typed name as they were.
  if (owner_.SessionNames().contains(name) &&
      !Ask(tr("A session named \"%1\" is saved already. Replace it?").arg(name))) {
    return;
  }
  if (!owner_.SaveCurrentSession(name))
    Warn(tr("The session could not be saved in the settings file."));
  Reload(name);
}

void frmSessions::cmdRename_Click() {
  const QString from = Selected();
  const QString to = txtName->text();
  if (from.isEmpty() || !owner_.SessionNameAllowed(to) || from == to) return;
  // Unlike saving, renaming never replaces another session. The comparison heeds case, so "lab" to
  // "Lab" is not stopped here unless "Lab" is listed too.
  if (owner_.SessionNames().contains(to)) {
    Warn(tr("A session named \"%1\" is saved already.").arg(to));
    return;
  }
  if (!owner_.RenameSession(from, to))
    Warn(tr("The session could not be renamed in the settings file."));
  Reload(to);
}

void frmSessions::cmdDelete_Click() {
  const QString name = Selected();
  if (name.isEmpty() || !Ask(tr("Delete the session \"%1\"?").arg(name))) return;
  if (!owner_.DeleteSession(name))
    Warn(tr("The session could not be deleted from the settings file."));
  // The deleted name is gone, so the selection goes to the first row, if there is one.
  Reload();
}

void frmSessions::Warn(const QString& text) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Brindle"), text, QMessageBox::Ok, this);
  box.exec();
}

bool frmSessions::Ask(const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Brindle"), text,
                  QMessageBox::Yes | QMessageBox::No, this);
  // Enter and Escape both mean No, so replacing or deleting takes a deliberate Yes.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}
