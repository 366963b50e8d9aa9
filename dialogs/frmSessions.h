#pragma once
// Connect > Sessions...: named sessions, each a host and port with the emulation,
// character set and log choice to connect with. Saves the session as it stands under
// the name typed, opens, renames and deletes saved ones. Modal.
#include <QDialog>

#include "SessionOwner.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class frmSessions final : public QDialog {
  Q_OBJECT

 public:
  frmSessions(SessionOwner& owner, QWidget* parent);

  QListWidget* lstSessions = nullptr;
  QLabel* lblSummary = nullptr;
  QLineEdit* txtName = nullptr;
  QLabel* lblCurrent = nullptr;
  QPushButton* cmdOpen = nullptr;
  QPushButton* cmdSave = nullptr;
  QPushButton* cmdRename = nullptr;
  QPushButton* cmdDelete = nullptr;
  QPushButton* cmdClose = nullptr;

  // The buttons: each acts on the selected session, the name typed, or both.
  void cmdOpen_Click();
  void cmdSave_Click();
  void cmdRename_Click();
  void cmdDelete_Click();

 private:
  // The list from the owner, `select` selected when it is there.
  void Reload(const QString& select = {});
  QString Selected() const;
  void UpdateButtons();
  void Warn(const QString& text);
  bool Ask(const QString& text);

  SessionOwner& owner_;
};
