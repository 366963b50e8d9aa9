// The program's window, connected at start to HOST PORT for the end-to-end benchmark,
// through the same connect request the Remote host dialog raises.
#include <QApplication>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>

#include "frmTelnet.h"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_window HOST PORT\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brindle"));
  frmTelnet window;
  window.show();
  window.RemoteIPAd = argv[1];
  window.RemotePort = std::atoi(argv[2]);
  window.statTCP->setText(QStringLiteral("0"));
  window.statTCP->setText(QStringLiteral("1"));
  return app.exec();
}
