#include "TerminalView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "CellSurface.h"
#include "Cp1252.h"

namespace {
QColor ToQColor(Color c) { return QColor(c.Red, c.Green, c.Blue); }
// A display frame at 60 Hz.
constexpr qint64 kFrameMs = 16;
}  // namespace

TerminalView::TerminalView(CellSurface& surface, const QFont& font, QWidget* parent)
    : QWidget(parent), surface_(surface), glyphs_(font, surface.CellWidth()) {
  for (int style = 0; style < CellGlyphs::Styles; ++style) {
    QFont f = font;
    f.setBold(style & FontBold);
    f.setItalic(style & FontItalic);
    const QFontMetricsF metrics(f);
    // Where Qt's own text drawing puts a font's underline: a line of the font's
    // thickness centred half a pixel below its underline position rounded up.
    const qreal thickness = metrics.lineWidth();
    underlines_[static_cast<std::size_t>(style)] = {
        std::ceil(metrics.underlinePos()) + 0.5 - thickness / 2, thickness};
  }
  ascent_ = QFontMetrics(font).ascent();
  setAttribute(Qt::WA_OpaquePaintEvent);
  flushTimer_ = new QTimer(this);
  flushTimer_->setSingleShot(true);
  connect(flushTimer_, &QTimer::timeout, this, &TerminalView::Flush);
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
  // The first change after a quiet spell shows at once; later ones wait for the
  // rest of the frame, so their rows are painted together.
  const qint64 since = sinceFlush_.isValid() ? sinceFlush_.elapsed() : kFrameMs;
  flushTimer_->start(static_cast<int>(since >= kFrameMs ? 0 : kFrameMs - since));
}

void TerminalView::Flush() {
  flushPending_ = false;
  sinceFlush_.start();
  DropSelectionIfChanged();
  const CellSurface::RowSet dirty = surface_.TakeDirtyRows();
  const int h = surface_.CellHeight();
  for (int r = 0; r < CellSurface::Rows;) {
    if (!dirty.test(static_cast<std::size_t>(r))) {
      ++r;
      continue;
    }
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
  const int last = std::min(CellSurface::Rows - 1, area.bottom() / h);
  for (int r = first; r <= last; ++r) PaintRow(painter, r);
  if (selected_) PaintSelection(painter, first, last);
}

void TerminalView::PaintRow(QPainter& painter, int row) {
  const int w = surface_.CellWidth();
  const int h = surface_.CellHeight();
  const CellSurface::RowCells& cells = surface_.Row(row);
  const CellSurface::RowClusters* clusters = surface_.Clusters(row);
  // Runs of cells that look alike: one fill each, then one glyph draw per font in it.
  // Every fill comes first, so a wide character's glyph is not covered by the fill of
  // a run that starts at its right half (the cursor block there, say).
  std::array<int, CellSurface::Columns + 1> runStarts{};
  int runs = 0;
  for (int start = 0; start < CellSurface::Columns; ++runs) {
    const Cell& first = cells[start];
    const Color fg = first.ShownText();
    const Color bg = first.ShownBack();
    int end = start + 1;
    while (end < CellSurface::Columns && (cells[end].Flags & FontFlags) == (first.Flags & FontFlags) &&
           cells[end].ShownText() == fg && cells[end].ShownBack() == bg) {
      ++end;
    }
    runStarts[static_cast<std::size_t>(runs)] = start;
    painter.fillRect(QRect(start * w, row * h, (end - start) * w, h), ToQColor(bg));
    start = end;
  }
  runStarts[static_cast<std::size_t>(runs)] = CellSurface::Columns;
  // No glyph reaches into the rows above or below, whatever font it comes from.
  painter.save();
  painter.setClipRect(QRect(0, row * h, CellSurface::Columns * w, h));
  for (int run = 0; run < runs; ++run) {
    const int start = runStarts[static_cast<std::size_t>(run)];
    const int end = runStarts[static_cast<std::size_t>(run) + 1];
    const Cell& first = cells[start];
    const QColor fg = ToQColor(first.ShownText());
    const int style = first.Flags & (FontBold | FontItalic);
    const int baseline = row * h + ascent_;
    painter.setPen(fg);
    glyphs_.Draw(painter, style, &cells[start], clusters ? clusters->data() + start : nullptr,
                 end - start, QPointF(start * w, baseline));
    if (first.Flags & FontUnderline) {
      const auto [top, thickness] = underlines_[static_cast<std::size_t>(style)];
      painter.fillRect(QRectF(start * w, baseline + top, (end - start) * w, thickness), fg);
    }
  }
  painter.restore();
}

std::pair<int, int> TerminalView::SelectionSpan() const {
  const int a = anchor_.y() * CellSurface::Columns + anchor_.x();
  const int b = extent_.y() * CellSurface::Columns + extent_.x();
  return {std::min(a, b), std::max(a, b)};
}

void TerminalView::PaintSelection(QPainter& painter, int firstRow, int lastRow) {
  // Translucent, so that text, colours and the cursor block still show through.
  QColor highlight = palette().color(QPalette::Highlight);
  highlight.setAlpha(110);
  const int w = surface_.CellWidth();
  const int h = surface_.CellHeight();
  const auto [first, last] = SelectionSpan();
  for (int r = std::max(firstRow, first / CellSurface::Columns);
       r <= std::min(lastRow, last / CellSurface::Columns); ++r) {
    const int from = std::max(first - r * CellSurface::Columns, 0);
    const int to = std::min(last - r * CellSurface::Columns, CellSurface::Columns - 1);
    painter.fillRect(from * w, r * h, (to - from + 1) * w, h, highlight);
  }
}

QString TerminalView::SelectedText() const {
  if (!selected_) return {};
  const auto [first, last] = SelectionSpan();
  QString text;
  for (int r = first / CellSurface::Columns; r <= last / CellSurface::Columns; ++r) {
    const int from = std::max(first - r * CellSurface::Columns, 0);
    const int to = std::min(last - r * CellSurface::Columns, CellSurface::Columns - 1);
    QString line;
    for (int c = from; c <= to; ++c) {
      const std::u32string chars = surface_.CellCharacters(c, r);
      line.append(QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size())));
    }
    while (line.endsWith(u' ')) line.chop(1);
    if (r > first / CellSurface::Columns) text.append(u'\n');
    text.append(line);
  }
  return text;
}

void TerminalView::ClearSelection() {
  if (!selected_) return;
  selected_ = false;
  update();
}

void TerminalView::DropSelectionIfChanged() {
  // The cursor blinking over the selection changes no text and keeps it.
  if (selected_ && SelectedText() != selectedText_) ClearSelection();
}

QPoint TerminalView::CellAt(QPointF position) const {
  const int w = surface_.CellWidth();
  const int h = surface_.CellHeight();
  // Clamped as pixels, before the conversion: a drag may end far outside the window.
  const double x = std::clamp(position.x(), 0.0, CellSurface::Columns * w - 1.0);
  const double y = std::clamp(position.y(), 0.0, CellSurface::Rows * h - 1.0);
  return {static_cast<int>(x) / w, static_cast<int>(y) / h};
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    emit PasteRequested();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  ClearSelection();
  dragging_ = true;
  pressPosition_ = event->position();
  anchor_ = CellAt(pressPosition_);
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  // A click that trembles is still a click.
  if (!selected_ && (event->position() - pressPosition_).manhattanLength() <
                        QApplication::startDragDistance()) {
    return;
  }
  const QPoint cell = CellAt(event->position());
  if (selected_ && cell == extent_) return;
  selected_ = true;
  extent_ = cell;
  selectedText_ = SelectedText();
  update();
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  if (selected_) emit SelectionFinished();
}
