#pragma once
#include <QElapsedTimer>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <array>

#include "CellGlyphs.h"

class QTimer;

class CellSurface;

// Presents the cells of a CellSurface. Drawing into the surface only marks rows; the
// view asks Qt to repaint those rows at most once a frame, however many changes a
// flood of host output makes in between.
//
// Dragging with the left button selects cells, in reading order from the cell where
// the drag began to the cell under the pointer. The view only paints the selection
// over the cells; the surface and the terminal never hold it. The next click clears it,
// and so does the host changing the selected text, as a scroll does: the highlight
// would otherwise claim text that is no longer there.
class TerminalView final : public QWidget {
  Q_OBJECT

 public:
  TerminalView(CellSurface& surface, const QFont& font, QWidget* parent = nullptr);
  QSize sizeHint() const override;

  bool HasSelection() const { return selected_; }
  // The selected cells as the user sees them: one line per row, trailing blanks
  // trimmed, lines joined by newlines. Empty without a selection.
  QString SelectedText() const;
  void ClearSelection();

 signals:
  // A drag ended with cells selected.
  void SelectionFinished();
  // The middle button was pressed: paste.
  void PasteRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ScheduleFlush();
  void Flush();
  void PaintRow(class QPainter& painter, int row);
  void PaintSelection(QPainter& painter, int firstRow, int lastRow);
  // The cell under a point, clamped onto the screen: a drag may leave the view.
  QPoint CellAt(QPointF position) const;
  // The selection as first and last cell index (row * columns + column), in order.
  std::pair<int, int> SelectionSpan() const;
  // Clears the selection when the host changed its text.
  void DropSelectionIfChanged();

  CellSurface& surface_;
  CellGlyphs glyphs_;
  int ascent_ = 0;
  // The underline of each font style (CellGlyphs::Styles): its top below the baseline
  // and its thickness.
  std::array<std::pair<qreal, qreal>, CellGlyphs::Styles> underlines_{};
  bool flushPending_ = false;

  bool dragging_ = false;  // the left button went down here and is still held
  bool selected_ = false;
  QPointF pressPosition_;
  QPoint anchor_;  // cells, column in x and row in y
  QPoint extent_;
  QString selectedText_;  // as it was when selected
  QTimer* flushTimer_ = nullptr;
  QElapsedTimer sinceFlush_;
};
