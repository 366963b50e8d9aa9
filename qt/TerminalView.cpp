#include "TerminalView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <string>

#include "CellSurface.h"
#include "CellText.h"
#include "FindBar.h"

namespace {
QColor ToQColor(Color c) { return QColor(c.Red, c.Green, c.Blue); }
// A display frame at 60 Hz.
constexpr qint64 kFrameMs = 16;
}  // namespace

TerminalView::TerminalView(CellSurface& surface, const QFont& font, QWidget* parent)
    : QWidget(parent), surface_(surface), glyphs_(font, surface.CellWidth()), finder_(surface) {
  MeasureFont(font);
  setAttribute(Qt::WA_OpaquePaintEvent);
  flushTimer_ = new QTimer(this);
  flushTimer_->setSingleShot(true);
  connect(flushTimer_, &QTimer::timeout, this, &TerminalView::Flush);
  findBar_ = new FindBar(this);
  connect(findBar_, &FindBar::PatternChanged, this, &TerminalView::SearchPattern);
  connect(findBar_, &FindBar::NextRequested, this, [this] { StepMatch(true); });
  connect(findBar_, &FindBar::PreviousRequested, this, [this] { StepMatch(false); });
  connect(findBar_, &FindBar::CloseRequested, this, &TerminalView::CloseFindBar);
  setFixedSize(sizeHint());
  surface_.SetChangeHandler([this] { ScheduleFlush(); });
  surface_.SetResizeHandler([this] { GridResized(); });
  surface_.SetBeepHandler([] { QApplication::beep(); });
}

void TerminalView::MeasureFont(const QFont& font) {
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
  strikeAbove_ = QFontMetricsF(font).strikeOutPos();
}

void TerminalView::SetTerminalFont(const QFont& font, QSize cell) {
  surface_.SetCellSize(cell.width(), cell.height());
  glyphs_ = CellGlyphs(font, surface_.CellWidth());
  MeasureFont(font);
  SetResizable(resizable_);
  DropSelectionIfChanged();
  update();
}

void TerminalView::SetColourMap(ColourMap map) {
  colourMap_ = std::move(map);
  update();
}

QSize TerminalView::sizeHint() const {
  return {surface_.Columns() * surface_.CellWidth(), surface_.Rows() * surface_.CellHeight()};
}

void TerminalView::SetResizable(bool resizable) {
  resizable_ = resizable;
  if (resizable_) {
    setMinimumSize(kMinColumns * surface_.CellWidth(), kMinRows * surface_.CellHeight());
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  } else {
    setFixedSize(sizeHint());
  }
  updateGeometry();
}

QSize TerminalView::CellsFitting(QSize pixels) const {
  return {std::max(1, pixels.width() / surface_.CellWidth()),
          std::max(1, pixels.height() / surface_.CellHeight())};
}

void TerminalView::GridResized() {
  if (!resizable_) setFixedSize(sizeHint());
  updateGeometry();
  // Lines kept by number: a view scrolled back stays on its text.
  DropSelectionIfChanged();
  if (findBar_->isVisible()) RefreshMatches();
  update();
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
  if (findBar_->isVisible()) RefreshMatches();
  const CellSurface::RowSet dirty = surface_.TakeDirtyRows();
  if (!IsLive()) {
    // The screen's rows, where they are in view, have moved up under the history's
    // lines, and the indicator counts more lines below: the whole view changed.
    update();
    return;
  }
  const int h = surface_.CellHeight();
  const int rows = surface_.Rows();
  for (int r = 0; r < rows;) {
    if (!dirty.test(static_cast<std::size_t>(r))) {
      ++r;
      continue;
    }
    int end = r;
    while (end < rows && dirty.test(static_cast<std::size_t>(end))) ++end;
    update(0, r * h, width(), (end - r) * h);
    r = end;
  }
}

void TerminalView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const int h = surface_.CellHeight();
  const QRect area = event->rect();
  const int first = std::max(0, area.top() / h);
  const int last = std::min(surface_.Rows() - 1, area.bottom() / h);
  const std::uint64_t top = TopLine();
  for (int r = first; r <= last; ++r) {
    PaintRow(painter, surface_.LineRow(top + static_cast<std::uint64_t>(r)), r);
  }
  // A window between whole cells shows the screen's background past them.
  const QRect grid(0, 0, surface_.Columns() * surface_.CellWidth(), surface_.Rows() * h);
  if (!grid.contains(area)) {
    const QColor back = ToQColor(ShownBack(surface_.LineRow(top).Fill));
    const QRegion outside = QRegion(area) - QRegion(grid);
    for (const QRect& part : outside) painter.fillRect(part, back);
  }
  PaintCursor(painter, first, last);
  if (findBar_->isVisible()) PaintMatches(painter, first, last);
  if (selected_) PaintSelection(painter, first, last);
  if (!IsLive()) PaintScrollIndicator(painter);
}

void TerminalView::PaintRow(QPainter& painter, const GridRow& row, int y) {
  const int w = surface_.CellWidth();
  const int h = surface_.CellHeight();
  const Cell* cells = row.Cells();
  // A line of the history narrower than the screen is blank past its end.
  const int columns = std::min<int>(row.Width, surface_.Columns());
  if (columns < surface_.Columns()) {
    painter.fillRect(QRect(columns * w, y * h, (surface_.Columns() - columns) * w, h),
                     ToQColor(ShownBack(row.Fill)));
  }
  // Runs of cells that look alike: one fill each, then one glyph draw per font in it.
  // Every fill comes first, so a wide character's glyph is not covered by the fill of
  // a run that starts at its right half (the cursor block there, say).
  runStarts_.resize(static_cast<std::size_t>(columns) + 1);
  int runs = 0;
  for (int start = 0; start < columns; ++runs) {
    const Cell& first = cells[start];
    const Color fg = ShownText(first);
    const Color bg = ShownBack(first);
    int end = start + 1;
    while (end < columns && (cells[end].Flags & FontFlags) == (first.Flags & FontFlags) &&
           ShownText(cells[end]) == fg && ShownBack(cells[end]) == bg) {
      ++end;
    }
    runStarts_[static_cast<std::size_t>(runs)] = start;
    painter.fillRect(QRect(start * w, y * h, (end - start) * w, h), ToQColor(bg));
    start = end;
  }
  runStarts_[static_cast<std::size_t>(runs)] = columns;
  // No glyph reaches into the rows above or below, whatever font it comes from.
  painter.save();
  painter.setClipRect(QRect(0, y * h, columns * w, h));
  for (int run = 0; run < runs; ++run) {
    const int start = runStarts_[static_cast<std::size_t>(run)];
    const int end = runStarts_[static_cast<std::size_t>(run) + 1];
    const Cell& first = cells[start];
    const QColor fg = ToQColor(ShownText(first));
    const int style = first.Flags & (FontBold | FontItalic);
    const int baseline = y * h + ascent_;
    painter.setPen(fg);
    glyphs_.Draw(painter, style, row, start, end - start, QPointF(start * w, baseline));
    if (first.Flags & FontUnderline) {
      const auto [top, thickness] = underlines_[static_cast<std::size_t>(style)];
      painter.fillRect(QRectF(start * w, baseline + top, (end - start) * w, thickness), fg);
    }
    if (first.Flags & FontStrike) {
      // Through the middle of the lower-case letters, as thick as the underline.
      const qreal thickness = underlines_[static_cast<std::size_t>(style)].second;
      painter.fillRect(QRectF(start * w, baseline - strikeAbove_, (end - start) * w, thickness), fg);
    }
  }
  painter.restore();
}

void TerminalView::FillSpan(QPainter& painter, LinePoint from, LinePoint to, int firstRow,
                            int lastRow, const QColor& color) {
  const int w = surface_.CellWidth();
  const int h = surface_.CellHeight();
  const std::uint64_t top = TopLine();
  const std::uint64_t firstLine = std::max(from.Line, top + static_cast<std::uint64_t>(firstRow));
  const std::uint64_t lastLine = std::min(to.Line, top + static_cast<std::uint64_t>(lastRow));
  for (std::uint64_t line = firstLine; line <= lastLine; ++line) {
    const int left = line == from.Line ? from.Column : 0;
    const int right = line == to.Line ? to.Column : surface_.Columns() - 1;
    painter.fillRect(left * w, static_cast<int>(line - top) * h, (right - left + 1) * w, h, color);
  }
}

std::pair<LinePoint, LinePoint> TerminalView::SelectionSpan() const {
  return {std::min(anchor_, extent_), std::max(anchor_, extent_)};
}

void TerminalView::PaintSelection(QPainter& painter, int firstRow, int lastRow) {
  // Translucent, so that text, colours and the cursor block still show through.
  QColor highlight = palette().color(QPalette::Highlight);
  highlight.setAlpha(110);
  const auto [first, last] = SelectionSpan();
  FillSpan(painter, first, last, firstRow, lastRow, highlight);
}

void TerminalView::PaintMatches(QPainter& painter, int firstRow, int lastRow) {
  // Amber over every match in view, and a deeper orange with an outline over the one
  // the view was moved to; translucent, like the selection.
  const QColor match(255, 190, 0, 120);
  const QColor current(255, 110, 0, 170);
  const std::uint64_t top = TopLine();
  const auto [begin, end] = finder_.MatchesOn(top + static_cast<std::uint64_t>(firstRow),
                                              top + static_cast<std::uint64_t>(lastRow));
  for (std::size_t i = begin; i < end; ++i) {
    const FindMatch& m = finder_.Matches()[i];
    const bool isCurrent = current_ && *current_ == m;
    FillSpan(painter, m.Start, {m.Start.Line, m.Start.Column + m.Cells - 1}, firstRow, lastRow,
             isCurrent ? current : match);
    if (isCurrent) {
      const int w = surface_.CellWidth();
      const int h = surface_.CellHeight();
      painter.setPen(QColor(200, 60, 0));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(m.Start.Column * w, static_cast<int>(m.Start.Line - top) * h,
                       m.Cells * w - 1, h - 1);
    }
  }
}

void TerminalView::PaintScrollIndicator(QPainter& painter) {
  // A thin track down the right edge with a thumb for the lines in view among all
  // lines, and how many lines lie below the view.
  const std::uint64_t first = surface_.FirstLine();
  const double total = static_cast<double>(LiveTop() - first) + surface_.Rows();
  const int trackWidth = 6;
  const int x = width() - trackWidth - 1;
  const int height = this->height();
  // Dark over a light screen, light over a dark one (a dark colour scheme).
  const Color back = ShownBack(surface_.LineRow(TopLine()).Fill);
  const int ink = back.Red + back.Green + back.Blue < 3 * 128 ? 255 : 0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(ink, ink, ink, 40));
  painter.drawRoundedRect(QRectF(x, 1, trackWidth, height - 2), 3, 3);
  const double thumbTop = static_cast<double>(TopLine() - first) / total * (height - 2);
  const double thumbHeight = std::max(12.0, surface_.Rows() / total * (height - 2));
  painter.setBrush(QColor(ink, ink, ink, 150));
  const double thumbY = 1 + std::min(thumbTop, height - 2 - thumbHeight);
  painter.drawRoundedRect(QRectF(x, thumbY, trackWidth, thumbHeight), 3, 3);

  const std::uint64_t below = LinesBelow();
  const QString text =
      below == 1 ? tr("1 line below")
                 : tr("%1 lines below").arg(QLocale().toString(static_cast<qulonglong>(below)));
  const QFontMetrics metrics(font());
  const QRect box = metrics.boundingRect(text).adjusted(-6, -3, 6, 3);
  const int bottom = RowsUncovered() * surface_.CellHeight() - 4;
  const QRect placed(x - 4 - box.width(), bottom - box.height(), box.width(), box.height());
  painter.setBrush(QColor(0, 0, 0, 160));
  painter.drawRoundedRect(placed, 4, 4);
  painter.setPen(Qt::white);
  painter.drawText(placed, Qt::AlignCenter, text);
}

QString TerminalView::SpanText(LinePoint from, LinePoint to) const {
  QString text;
  std::u32string line;
  for (std::uint64_t l = from.Line; l <= to.Line; ++l) {
    const GridRow& row = surface_.LineRow(l);
    const int left = l == from.Line ? from.Column : 0;
    const int right = std::min<int>(l == to.Line ? to.Column : surface_.Columns() - 1, row.Width - 1);
    line.clear();
    for (int c = left; c <= right; ++c) AppendCellCharacters(row, c, line);
    while (!line.empty() && line.back() == U' ') line.pop_back();
    if (l > from.Line) text.append(u'\n');
    text.append(QString::fromUcs4(line.data(), static_cast<qsizetype>(line.size())));
  }
  return text;
}

QString TerminalView::SelectedText() const {
  if (!selected_) return {};
  const auto [first, last] = SelectionSpan();
  return SpanText(first, last);
}

QString TerminalView::RowText(int row) const {
  std::u32string text;
  const GridRow& cells = surface_.LineRow(TopLine() + static_cast<std::uint64_t>(row));
  for (int c = 0; c < std::min<int>(cells.Width, surface_.Columns()); ++c) AppendCellCharacters(cells, c, text);
  return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

void TerminalView::ClearSelection() {
  if (!selected_) return;
  selected_ = false;
  update();
}

void TerminalView::DropSelectionIfChanged() {
  if (!selected_) return;
  const auto [first, last] = SelectionSpan();
  if (first.Line < surface_.FirstLine()) {
    ClearSelection();
    return;
  }
  // Only lines that were on the screen can have changed; the cursor blinking over
  // the selection changes no text and keeps it.
  const LinePoint from = std::max(first, LinePoint{selectionStable_, 0});
  if (from <= last && SpanText(from, last) != selectedTail_) ClearSelection();
}

LinePoint TerminalView::CellAt(QPointF position) const {
  const int w = surface_.CellWidth();
  const int h = surface_.CellHeight();
  // Clamped as pixels, before the conversion: a drag may end far outside the window.
  const double x = std::clamp(position.x(), 0.0, surface_.Columns() * w - 1.0);
  const double y = std::clamp(position.y(), 0.0, surface_.Rows() * h - 1.0);
  return {TopLine() + static_cast<std::uint64_t>(static_cast<int>(y) / h), static_cast<int>(x) / w};
}

void TerminalView::ExtendSelection(QPointF position) {
  const LinePoint cell = CellAt(position);
  if (selected_ && cell == extent_) return;
  selected_ = true;
  extent_ = cell;
  const auto [first, last] = SelectionSpan();
  selectionStable_ = LiveTop();
  selectedTail_ = SpanText(std::max(first, LinePoint{selectionStable_, 0}), last);
  update();
}

void TerminalView::SetCursor(const Cursor& cursor) {
  if (cursor == cursor_) return;
  UpdateCursorRow(cursor_);
  cursor_ = cursor;
  // A cursor that moves shows at once, whatever the blink's phase.
  blinkOn_ = true;
  UpdateCursorRow(cursor_);
}

void TerminalView::ToggleCursorBlink() {
  if (!cursor_.Shown || !cursor_.Blinks) {
    blinkOn_ = true;
    return;
  }
  blinkOn_ = !blinkOn_;
  UpdateCursorRow(cursor_);
}

void TerminalView::UpdateCursorRow(const Cursor& cursor) {
  if (!cursor.Shown) return;
  const std::uint64_t line = LiveTop() + static_cast<std::uint64_t>(cursor.Row);
  const std::uint64_t top = TopLine();
  if (line < top || line >= top + static_cast<std::uint64_t>(surface_.Rows())) return;
  const int h = surface_.CellHeight();
  update(0, static_cast<int>(line - top) * h, width(), h);
}

void TerminalView::PaintCursor(QPainter& painter, int firstRow, int lastRow) {
  if (!cursor_.Shown || (cursor_.Blinks && !blinkOn_)) return;
  const std::uint64_t line = LiveTop() + static_cast<std::uint64_t>(cursor_.Row);
  const std::uint64_t top = TopLine();
  if (line < top + static_cast<std::uint64_t>(firstRow) || line > top + static_cast<std::uint64_t>(lastRow)) return;
  const int w = surface_.CellWidth();
  const int h = surface_.CellHeight();
  const int col = std::clamp(cursor_.Column, 0, surface_.Columns() - 1);
  const GridRow& row = surface_.LineRow(line);
  const Cell& cell = row.Cells()[std::min<int>(col, row.Width - 1)];
  // A wide character's cursor covers both its cells.
  const int cells = (cell.Flags & CellWideLeft) ? 2 : 1;
  const QRect box(col * w, static_cast<int>(line - top) * h, cells * w, h);
  painter.save();
  if (cursor_.Shape == CursorShape::Block && isActiveWindow()) {
    // Every pixel of the cell inverted, as the classic cursor block shows.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(box, Qt::white);
  } else {
    const QColor ink = ToQColor(ShownText(cell));
    const int thin = std::max(1, h / 8);
    if (cursor_.Shape == CursorShape::Underline) {
      painter.fillRect(QRect(box.left(), box.bottom() + 1 - thin, box.width(), thin), ink);
    } else if (cursor_.Shape == CursorShape::Bar) {
      painter.fillRect(QRect(box.left(), box.top(), std::max(1, w / 6), h), ink);
    } else {
      // Without the keyboard, a hollow block, as xterm shows it.
      painter.setPen(ink);
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
  }
  painter.restore();
}

bool TerminalView::ReportMouse(MouseAction action, Qt::MouseButton button,
                               Qt::KeyboardModifiers modifiers, QPointF position) {
  if (!mouseReporter_ || (modifiers & Qt::ShiftModifier)) return false;
  const int w = surface_.CellWidth();
  const int h = surface_.CellHeight();
  const int col = std::clamp(static_cast<int>(position.x()) / w, 0, surface_.Columns() - 1);
  const int row = std::clamp(static_cast<int>(position.y()) / h, 0, surface_.Rows() - 1);
  if (action == MouseAction::Motion) {
    if (QPoint(col, row) == reportedCell_) return true;
  }
  const bool taken = mouseReporter_(action, button, modifiers, col, row);
  if (taken) reportedCell_ = QPoint(col, row);
  return taken;
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
  if (IsLive() && ReportMouse(MouseAction::Press, event->button(), event->modifiers(), event->position())) {
    reportingDrag_ = true;
    return;
  }
  if (event->button() == Qt::MiddleButton) {
    emit PasteRequested();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // A click on the terminal gives the keyboard back to the window, and so to the
  // host, while the find bar stays open.
  if (findBar_->isAncestorOf(QApplication::focusWidget())) window()->setFocus(Qt::MouseFocusReason);
  ClearSelection();
  dragging_ = true;
  pressPosition_ = dragPosition_ = event->position();
  anchor_ = CellAt(pressPosition_);
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) {
    const Qt::MouseButtons buttons = event->buttons();
    const Qt::MouseButton held = (buttons & Qt::LeftButton)     ? Qt::LeftButton
                                 : (buttons & Qt::MiddleButton) ? Qt::MiddleButton
                                 : (buttons & Qt::RightButton)  ? Qt::RightButton
                                                                : Qt::NoButton;
    if (IsLive()) ReportMouse(MouseAction::Motion, held, event->modifiers(), event->position());
    return;
  }
  dragPosition_ = event->position();
  // A click that trembles is still a click.
  if (!selected_ && (dragPosition_ - pressPosition_).manhattanLength() <
                        QApplication::startDragDistance()) {
    return;
  }
  ExtendSelection(dragPosition_);
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
  if (reportingDrag_) {
    if (event->buttons() == Qt::NoButton) reportingDrag_ = false;
    ReportMouse(MouseAction::Release, event->button(), event->modifiers(), event->position());
    return;
  }
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  if (selected_) emit SelectionFinished();
}
