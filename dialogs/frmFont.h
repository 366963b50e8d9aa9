#pragma once
// View > Font...: the system's fixed-pitch fonts, with a preview of the one selected at
// the size the screen is shown at. Modal; the window takes the font once accepted.
#include <QDialog>
#include <QFont>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

class frmFont final : public QDialog {
  Q_OBJECT

 public:
  // `fontOf` makes the screen font of a family; `current` is selected to begin with.
  frmFont(const QStringList& families, const QString& current,
          std::function<QFont(const QString&)> fontOf, QWidget* parent);

  QListWidget* lstFonts = nullptr;
  QLabel* lblPreview = nullptr;
  QLabel* lblCell = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;

  // The family selected; empty when none is.
  QString Family() const;

 private:
  void ShowPreview();

  std::function<QFont(const QString&)> fontOf_;
};
