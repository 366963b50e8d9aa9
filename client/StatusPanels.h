#pragma once
// The main window's status bar: four sunken panels side by side, each known by a key.
#include <QString>
#include <QStringList>
#include <array>

class QLabel;
class QStatusBar;

class StatusPanels {
 public:
  // Left to right. A panel's key is its name here: "Mode", "Lip", "Rip" or "Status".
  enum Panel { Mode, Lip, Rip, Status };

  // Lays the panels out in `bar`, each with its first text and its tooltip.
  explicit StatusPanels(QStatusBar& bar);

  void Set(Panel panel, const QString& text);
  // The panel with this key, or nullptr.
  QLabel* Find(const QString& key) const;
  QStringList Keys() const;

 private:
  std::array<QLabel*, Status + 1> labels_{};
};
