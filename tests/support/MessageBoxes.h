#pragma once
// Answers every message box that opens while it lives and records what each showed,
// so a test can press a button whose handler runs a modal box without blocking.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <vector>

class MessageBoxes {
 public:
  struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
  };

  MessageBoxes() {
    // The box's own event loop runs this timer while the box is open.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { AnswerOpenBoxes(); });
    timer_.start();
  }

  std::vector<Seen> seen;

 private:
  void AnswerOpenBoxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
      QAbstractButton* button = box->buttons().isEmpty() ? nullptr : box->buttons().front();
      if (button) {
        button->click();
      } else {
        box->reject();
      }
    }
  }

  QTimer timer_;
};
