// main() for test binaries that need a QApplication. ctest lists the tests by running
// the binary at build time, possibly on a machine without a display, so the
// platform falls back to offscreen unless one is chosen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <sys/stat.h>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    const QByteArray dir = QDir::tempPath().toLocal8Bit() + "/brindle-test-runtime-" +
                           QByteArray::number(static_cast<qulonglong>(getuid()));
    mkdir(dir.constData(), 0700);
    chmod(dir.constData(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.constData(), 1);
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
