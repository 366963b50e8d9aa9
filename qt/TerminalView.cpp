#include "TerminalView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <string>

#include "CellSurface.h"
#include "FindBar.h"

namespace {
QColor ToQColor(Color c) { return QColor(c.Red, c.Green, c.Blue); }
// A display frame at 60 Hz.
constexpr qint64 kFrameMs = 16;
}  // namespace

TerminalView::TerminalView(CellSurface& surface, const QFont& font, QWidget* parent)
    : QWidget(parent), surface_(surface), glyphs_(font, surface.CellWidth()), finder_(surface) {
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
  findBar_ = new FindBar(this);
  connect(findBar_, &FindBar::PatternChanged, this, &TerminalView::SearchPattern);
  connect(findBar_, &FindBar::NextRequested, this, [this] { StepMatch(true); });
  connect(findBar_, &FindBar::PreviousRequested, this, [this] { StepMatch(false); });
  connect(findBar_, &FindBar::CloseRequested, this, &TerminalView::CloseFindBar);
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
  if (findBar_->isVisible()) RefreshMatches();
  const CellSurface::RowSet dirty = surface_.TakeDirtyRows();
  if (!IsLive()) {
    // The screen's rows, where they are in view, have moved up under the history's
    // lines, and the indicator counts more lines below: the whole view changed.
    update();
    return;
  }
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
  const std::uint64_t top = TopLine();
  for (int r = first; r <= last; ++r) {
    PaintRow(painter, surface_.LineRow(top + static_cast<std::uint64_t>(r)), r);
  }
  if (findBar_->isVisible()) PaintMatches(painter, first, last);
  if (selected_) PaintSelection(painter, first, last);
  if (!IsLive()) PaintScrollIndicator(painter);
}

void TerminalView::PaintRow(QPainter& painter, const GridRow& row, int y) {
  const int w = surface_.CellWidth();
  const int h = surface_.CellHeight();
  const CellSurface::RowCells& cells = row.Cells;
  const CellSurface::RowClusters* clusters = row.Clusters.get();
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
    painter.fillRect(QRect(start * w, y * h, (end - start) * w, h), ToQColor(bg));
    start = end;
  }
  runStarts[static_cast<std::size_t>(runs)] = CellSurface::Columns;
  // No glyph reaches into the rows above or below, whatever font it comes from.
  painter.save();
  painter.setClipRect(QRect(0, y * h, CellSurface::Columns * w, h));
  for (int run = 0; run < runs; ++run) {
    const int start = runStarts[static_cast<std::size_t>(run)];
    const int end = runStarts[static_cast<std::size_t>(run) + 1];
    const Cell& first = cells[start];
    const QColor fg = ToQColor(first.ShownText());
    const int style = first.Flags & (FontBold | FontItalic);
    const int baseline = y * h + ascent_;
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

void TerminalView::FillSpan(QPainter& painter, LinePoint from, LinePoint to, int firstRow,
                            int lastRow, const QColor& color) {
  const int w = surface_.CellWidth();
  const int h = surface_.CellHeight();
  const std::uint64_t top = TopLine();
  const std::uint64_t firstLine = std::max(from.Line, top + static_cast<std::uint64_t>(firstRow));
  const std::uint64_t lastLine = std::min(to.Line, top + static_cast<std::uint64_t>(lastRow));
  for (std::uint64_t line = firstLine; line <= lastLine; ++line) {
    const int left = line == from.Line ? from.Column : 0;
    const int right = line == to.Line ? to.Column : CellSurface::Columns - 1;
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
  const double total = static_cast<double>(LiveTop() - first) + CellSurface::Rows;
  const int trackWidth = 6;
  const int x = width() - trackWidth - 1;
  const int height = this->height();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 40));
  painter.drawRoundedRect(QRectF(x, 1, trackWidth, height - 2), 3, 3);
  const double thumbTop = static_cast<double>(TopLine() - first) / total * (height - 2);
  const double thumbHeight = std::max(12.0, CellSurface::Rows / total * (height - 2));
  painter.setBrush(QColor(0, 0, 0, 150));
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
    const int right = l == to.Line ? to.Column : CellSurface::Columns - 1;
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
  for (int c = 0; c < CellSurface::Columns; ++c) AppendCellCharacters(cells, c, text);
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
  const double x = std::clamp(position.x(), 0.0, CellSurface::Columns * w - 1.0);
  const double y = std::clamp(position.y(), 0.0, CellSurface::Rows * h - 1.0);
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

void TerminalView::mousePressEvent(QMouseEvent* event) {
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
  if (!dragging_) return;
  dragPosition_ = event->position();
  // A click that trembles is still a click.
  if (!selected_ && (dragPosition_ - pressPosition_).manhattanLength() <
                        QApplication::startDragDistance()) {
    return;
  }
  ExtendSelection(dragPosition_);
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  if (selected_) emit SelectionFinished();
}

void TerminalView::wheelEvent(QWheelEvent* event) {
  event->accept();
  // A notch is 120 eighths of a degree; finer wheels and touchpads send parts of
  // one, which add up.
  constexpr int kPerLine = 120 / WheelLines;
  wheelDelta_ += event->angleDelta().y();
  const int lines = wheelDelta_ / kPerLine;
  wheelDelta_ -= lines * kPerLine;
  if (lines != 0) ScrollLines(-lines);
}

std::uint64_t TerminalView::LiveTop() const { return surface_.ScreenLine(); }

std::uint64_t TerminalView::TopLine() const {
  if (live_) return LiveTop();
  // Lines the history has dropped since are no longer there to show.
  return std::clamp(top_, surface_.FirstLine(), LiveTop());
}

void TerminalView::ScrollTo(std::uint64_t top) {
  const std::uint64_t clamped = std::clamp(top, surface_.FirstLine(), LiveTop());
  const bool live = clamped == LiveTop();
  if (live == live_ && (live || clamped == top_)) return;
  live_ = live;
  top_ = clamped;
  update();
  // A drag goes on over the lines scrolled to.
  if (dragging_ && selected_) ExtendSelection(dragPosition_);
}

void TerminalView::ScrollLines(std::int64_t delta) {
  const std::uint64_t top = TopLine();
  if (delta < 0) {
    const auto up = static_cast<std::uint64_t>(-delta);
    ScrollTo(top - std::min(up, top));
  } else {
    ScrollTo(top + static_cast<std::uint64_t>(delta));
  }
}

void TerminalView::ScrollToOldest() { ScrollTo(surface_.FirstLine()); }

void TerminalView::ScrollToLive() { ScrollTo(LiveTop()); }

bool TerminalView::ScrollByKey(int key, Qt::KeyboardModifiers modifiers) {
  if (key != Qt::Key_PageUp && key != Qt::Key_PageDown) return false;
  const bool up = key == Qt::Key_PageUp;
  modifiers &= ~Qt::KeypadModifier;
  if (modifiers == Qt::ShiftModifier) {
    ScrollLines(up ? -PageLines : PageLines);
    return true;
  }
  if (modifiers == (Qt::ShiftModifier | Qt::ControlModifier)) {
    if (up) {
      ScrollToOldest();
    } else {
      ScrollToLive();
    }
    return true;
  }
  return false;
}

void TerminalView::ClearHistory() {
  surface_.Scrollback().Clear();
  live_ = true;
  DropSelectionIfChanged();
  if (findBar_->isVisible()) RefreshMatches();
  update();
}

void TerminalView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int h = findBar_->sizeHint().height();
  findBar_->setGeometry(0, height() - h, width(), h);
}

int TerminalView::RowsUncovered() const {
  if (!findBar_->isVisible()) return CellSurface::Rows;
  const int h = surface_.CellHeight();
  return std::max(1, (height() - findBar_->height()) / h);
}

void TerminalView::OpenFindBar() {
  if (!findBar_->isVisible()) {
    findOriginLive_ = live_;
    findOriginTop_ = TopLine();
    findFrom_ = {TopLine() + CellSurface::Rows - 1, CellSurface::Columns - 1};
    findBar_->Open();
    SearchPattern();
    return;
  }
  findBar_->Open();
}

void TerminalView::SearchPattern() {
  const QList<uint> pattern = findBar_->Pattern().toUcs4();
  finder_.Search(std::u32string(pattern.begin(), pattern.end()), findBar_->MatchCase());
  const std::optional<std::size_t> index = finder_.LastAtOrBefore(findFrom_);
  current_.reset();
  if (index) {
    current_ = finder_.Matches()[*index];
    BringIntoView(*current_);
  }
  ShowCount();
  update();
}

void TerminalView::StepMatch(bool older) {
  const std::optional<std::size_t> index = CurrentIndex();
  if (!index) return;
  const std::size_t count = finder_.Matches().size();
  std::size_t next;
  if (older) {
    next = *index == 0 ? count - 1 : *index - 1;
  } else {
    next = *index + 1 == count ? 0 : *index + 1;
  }
  current_ = finder_.Matches()[next];
  findFrom_ = current_->Start;
  BringIntoView(*current_);
  ShowCount();
  update();
}

void TerminalView::CloseFindBar() {
  findBar_->hide();
  finder_.Clear();
  current_.reset();
  live_ = findOriginLive_;
  top_ = findOriginTop_;
  update();
  // The keyboard goes back to the window, which sends what is typed to the host.
  window()->setFocus(Qt::OtherFocusReason);
}

std::optional<std::size_t> TerminalView::CurrentIndex() const {
  if (!current_) return std::nullopt;
  const std::deque<FindMatch>& matches = finder_.Matches();
  const auto at = std::lower_bound(matches.begin(), matches.end(), current_->Start,
                                   [](const FindMatch& m, LinePoint p) { return m.Start < p; });
  if (at == matches.end() || !(*at == *current_)) return std::nullopt;
  return static_cast<std::size_t>(at - matches.begin());
}

void TerminalView::RefreshMatches() {
  finder_.Refresh();
  if (current_ && !CurrentIndex()) {
    // Its text is gone: the nearest match before it stands in, without moving the view.
    const std::optional<std::size_t> index = finder_.LastAtOrBefore(current_->Start);
    current_.reset();
    if (index) current_ = finder_.Matches()[*index];
  } else if (!current_) {
    const std::optional<std::size_t> index = finder_.LastAtOrBefore(findFrom_);
    if (index) current_ = finder_.Matches()[*index];
  }
  ShowCount();
}

void TerminalView::ShowCount() {
  const std::size_t count = finder_.Matches().size();
  const std::optional<std::size_t> index = CurrentIndex();
  // Counted from the most recent, the direction Enter goes.
  findBar_->ShowCount(index ? static_cast<int>(count - *index) : 0, static_cast<int>(count));
}

void TerminalView::BringIntoView(const FindMatch& match) {
  const std::uint64_t top = TopLine();
  const auto rows = static_cast<std::uint64_t>(RowsUncovered());
  const std::uint64_t line = match.Start.Line;
  if (line >= top && line < top + rows) return;
  // Centred in the rows the bar leaves, as far as the lines allow.
  const std::uint64_t above = rows / 2;
  ScrollTo(line - std::min(line, above));
}
