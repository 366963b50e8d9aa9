#pragma once
// Runs code that may show a modal message box, notes what the box showed and
// dismisses it with its OK button, so the test does not block.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

struct CaughtMessageBox {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

inline CaughtMessageBox CatchMessageBox(const std::function<void()>& action) {
  CaughtMessageBox caught;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || caught.shown) return;
    caught = {true, box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
  });
  poll.start();
  action();
  return caught;
}
