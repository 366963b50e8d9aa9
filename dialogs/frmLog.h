#pragma once
// Connect > Log session...: the file the session is logged to and what it holds.
// Modal; the window starts logging once it is accepted.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QRadioButton;

class frmLog final : public QDialog {
  Q_OBJECT

 public:
  frmLog(const QString& defaultPath, QWidget* parent);

  QLineEdit* txtFile = nullptr;
  QPushButton* cmdBrowse = nullptr;
  QRadioButton* optText = nullptr;
  QRadioButton* optRaw = nullptr;
  QPushButton* cmdStart = nullptr;
  QPushButton* cmdCancel = nullptr;

  // Once accepted: the file, its kind, and whether the log goes on at its end.
  QString Path() const;
  bool Raw() const;
  bool Append() const { return append_; }

  // Checks the choice and accepts it; a file that exists is appended to or replaced
  // as the person answers, or the dialog stays open.
  void cmdStart_Click();
  void cmdBrowse_Click();

 private:
  bool append_ = false;
};
