/*
 * Shows a CellSurface in a Qt widget. A change in the surface queues one Flush on the event loop,
 * which takes the dirty rows and asks Qt to update their areas; paintEvent later draws those rows
 * from the cells as they are by then. Changes made before the queued Flush runs are therefore
 * shown together.
 */
#include "TerminalView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include "CellSurface.h"
#include "Cp1252.h"

namespace {
QColor ToQColor(Color c) { return QColor(c.Red, c.Green, c.Blue); }
}  // namespace

TerminalView::TerminalView(CellSurface& surface, const QFont& font, QWidget* parent)
    : QWidget(parent), surface_(surface) {
  // One font for each combination of the three flag bits, so painting only has to index.
  for (int flags = 0; flags < 8; ++flags) {
    QFont f = font;
    f.setBold(flags & FontBold);
    f.setItalic(flags & FontItalic);
    f.setUnderline(flags & FontUnderline);
    fonts_[flags] = f;
  }
  ascent_ = QFontMetrics(font).ascent();
  // Qt then erases nothing before a paint, so PaintRow has to fill the background of every cell.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(sizeHint());
  surface_.SetChangeHandler([this] { ScheduleFlush(); });
  surface_.SetBeepHandler([] { QApplication::beep(); });
}

QSize TerminalView::sizeHint() const {
  return {CellSurface::Columns * surface_.CellWidth(), CellSurface::Rows * surface_.CellHeight()};
}

void TerminalView::ScheduleFlush() {
  if (flushPending_) return;
  flushPending_ = true;
  QMetaObject::invokeMethod(this, &TerminalView::Flush, Qt::QueuedConnection);
}

void TerminalView::Flush() {
  // Reset before the rows are taken, so a change after this point queues a new Flush.
  flushPending_ = false;
  const CellSurface::RowSet dirty = surface_.TakeDirtyRows();
  const int h = surface_.CellHeight();
  for (int r = 0; r < CellSurface::Rows;) {
    if (!dirty.test(static_cast<std::size_t>(r))) {
      ++r;
      continue;
    }
    // Adjacent dirty rows share one update: rows 3, 4, 5 and 9 make two calls.
    int end = r;
    while (end < CellSurface::Rows && dirty.test(static_cast<std::size_t>(end))) ++end;
    update(0, r * h, width(), (end - r) * h);
    r = end;
  }
}

void TerminalView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const int h = surface_.CellHeight();
  const QRect area = event->rect();
  const int first = std::max(0, area.top() / h);
  // QRect's bottom is the last pixel inside: with height 16, an area from 32 to 47 is row 2 alone.
  const int last = std::min(CellSurface::Rows - 1, area.bottom() / h);
  for (int r = first; r <= last; ++r) PaintRow(painter, r);
}

void TerminalView::PaintRow(QPainter& painter, int row) {
  const int w = surface_.CellWidth();
  const int h = surface_.CellHeight();
  const CellSurface::RowCells& cells = surface_.Row(row);
  QString text;
  text.reserve(CellSurface::Columns);
  // One fill and one text draw per run of cells that look alike.
  for (int start = 0; start < CellSurface::Columns;) {
    const Cell& first = cells[start];
    const Color fg = first.ShownText();
    const Color bg = first.ShownBack();
    int end = start + 1;
    // Shown colours are compared, so an inverted cell joins a plain one that looks the same.
    while (end < CellSurface::Columns && cells[end].Flags == first.Flags &&
           cells[end].ShownText() == fg && cells[end].ShownBack() == bg) {
      ++end;
    }
    text.clear();
    for (int c = start; c < end; ++c) text.append(QChar(cp1252::ToUnicode(cells[c].Glyph)));
    const QRect rect(start * w, row * h, (end - start) * w, h);
    painter.fillRect(rect, ToQColor(bg));
    painter.setFont(fonts_[first.Flags & 7]);
    painter.setPen(ToQColor(fg));
    // drawText takes the baseline at this point, hence the ascent below the row's top.
    painter.drawText(QPoint(rect.left(), rect.top() + ascent_), text);
    start = end;
  }
}
