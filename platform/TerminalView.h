#pragma once
#include <QFont>
#include <QWidget>
#include <array>

class CellSurface;

// Presents the cells of a CellSurface. Drawing into the surface only marks rows; the
// view asks Qt to repaint those rows once, and Qt paints at the display's pace.
class TerminalView final : public QWidget {
  Q_OBJECT

 public:
  TerminalView(CellSurface& surface, const QFont& font, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ScheduleFlush();
  void Flush();
  void PaintRow(class QPainter& painter, int row);

  CellSurface& surface_;
  std::array<QFont, 8> fonts_;  // by font flags
  int ascent_ = 0;
  bool flushPending_ = false;
};
