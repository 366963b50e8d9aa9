#pragma once
// The About box: name, version, credit, links, the computer's memory figures and a
// way to start a system-information program.
#include <QDialog>
#include <QString>

// The version as the box shows it: the major number, a dot and the minor in two
// digits at least, so that 1.0.0 shows "1.00" and 2.3.1 "2.03".
QString FormatVersion(int major, int minor);

class AboutBox final : public QDialog {
  Q_OBJECT

 public:
  // `mainWindow` owns the box; Close enables it again and resets its pointer. The
  // memory figures are taken from `meminfoPath` now, once.
  explicit AboutBox(QWidget* mainWindow,
                    const QString& meminfoPath = QStringLiteral("/proc/meminfo"));

  // Starts the first system-information program found on PATH, or says there is none.
  void StartSysInfo();
  // Close (the button, Enter or Esc): main window enabled, pointer reset, box destroyed.
  void OK_Click();

 protected:
  void reject() override;

 private:
  void ShowMemoryStatus();

  QWidget* mainWindow_;
  QString meminfoPath_;
  bool closed_ = false;
};

// The main window's About command: the box opens without being modal, and the main
// window stays disabled until it is closed. Received data is still drawn meanwhile.
AboutBox* ShowAboutBox(QWidget* mainWindow);
