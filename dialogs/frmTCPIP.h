#pragma once
// The "Remote host" dialog: the user names host and port, switches tracing, and
// starts a connection. Not modal; created when shown, destroyed when closed.
#include <QDialog>
#include <array>

#include "ConnectionOwner.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmTCPIP final : public QDialog {
  Q_OBJECT

 public:
  // `owner` is the main window; it outlives the dialog, which is its child.
  frmTCPIP(ConnectionOwner& owner, QWidget* parent);

  std::array<QLabel*, 2> Label1{};
  // The host field: the line of a combo box that offers the hosts connected to before.
  QComboBox* cboRemoteAddress = nullptr;
  QLineEdit* txtRemoteAddress = nullptr;
  QLineEdit* txtPort = nullptr;
  QCheckBox* Check1 = nullptr;
  QPushButton* cmdConnect = nullptr;
  QPushButton* cmdCancel = nullptr;
  // Never shown and without a part in the dialog's behaviour.
  std::array<QPushButton*, 2> cmdOKCancel{};
  // Below the rest: the connection's type, Telnet or Raw, stored by Connect.
  QLabel* lblConnection = nullptr;
  QRadioButton* optTelnet = nullptr;
  QRadioButton* optRaw = nullptr;

  void cmdConnect_Click();
  void cmdCancel_Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Form_Load();
  void Check1_Click(bool ticked);
  void Warn(const QString& text);

  ConnectionOwner& owner_;
  bool centred_ = false;
  // The field whose focus came with a mouse press that has not been released yet.
  QLineEdit* focusingClick_ = nullptr;
};
