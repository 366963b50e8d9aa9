// The view over the history: scrolling back (wheel, keys, the indicator's line
// numbers) and finding text with the find bar.
#include <QWheelEvent>
#include <algorithm>

#include "CellSurface.h"
#include "FindBar.h"
#include "TerminalView.h"

void TerminalView::wheelEvent(QWheelEvent* event) {
  event->accept();
  // A host that hears the mouse hears the wheel too, while the view shows the screen.
  if (IsLive() && mouseReporter_ && !(event->modifiers() & Qt::ShiftModifier) && event->angleDelta().y() != 0) {
    const MouseAction action = event->angleDelta().y() > 0 ? MouseAction::WheelUp : MouseAction::WheelDown;
    if (ReportMouse(action, Qt::NoButton, event->modifiers(), event->position())) return;
  }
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
  if (resizable_) emit CellsResized(CellsFitting(size()));
}

int TerminalView::RowsUncovered() const {
  if (!findBar_->isVisible()) return surface_.Rows();
  const int h = surface_.CellHeight();
  return std::max(1, (height() - findBar_->height()) / h);
}

void TerminalView::OpenFindBar() {
  if (!findBar_->isVisible()) {
    findOriginLive_ = live_;
    findOriginTop_ = TopLine();
    findFrom_ = {TopLine() + static_cast<unsigned>(surface_.Rows()) - 1, surface_.Columns() - 1};
    findBar_->Open();
    SearchPattern();
    return;
  }
  findBar_->Open();
}

void TerminalView::SearchPattern() {
  const QList<uint> pattern = findBar_->Pattern().toUcs4();
  finder_.Search(std::u32string(pattern.begin(), pattern.end()), findBar_->MatchCase(),
                 findFrom_.Line);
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
  if (!current_) return;
  const std::optional<std::size_t> next =
      older ? finder_.Older(current_->Start) : finder_.Newer(current_->Start);
  if (!next) return;
  current_ = finder_.Matches()[*next];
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
  const std::size_t kept = finder_.Matches().size();
  const std::optional<std::size_t> index = CurrentIndex();
  // Counted from the most recent, the direction Enter goes.
  if (finder_.Complete()) {
    findBar_->ShowCount(index ? kept - *index : 0, kept, false);
    return;
  }
  const std::optional<std::uint64_t> after = finder_.MatchesAfter();
  findBar_->ShowCount(index && after ? *after + kept - *index : 0, Finder::MaxMatches, true);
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
