#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "frmTelnet.h"

namespace {
// Without a display Qt aborts with a message about platform plugins; say plainly
// what is missing instead.
bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}
}  // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "brindle: no graphical display. Brindle is a desktop program: start it in an X11 "
                 "or Wayland session, or under Xvfb (xvfb-run ./brindle).\n");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brindle"));
  frmTelnet window;
  window.show();
  return app.exec();
}
