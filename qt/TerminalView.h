#pragma once
#include <QElapsedTimer>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "CellGlyphs.h"
#include "CellSurface.h"
#include "Color.h"
#include "Finder.h"

class QTimer;

class CellSurface;
class FindBar;
struct GridRow;

// Presents the cells of a CellSurface: the live screen, or, scrolled back, lines of its
// history above the screen's rows. Drawing into the surface only marks rows; the
// view asks Qt to repaint those rows at most once a frame, however many changes a
// flood of host output makes in between.
//
// Lines are addressed by their absolute number (History), so a view scrolled back
// keeps showing the same text while the host writes, and a selection or a match
// stays on its text while that text scrolls into the history. Everything the view
// adds to the cells (the selection, the matches of a find, the scroll indicator) is
// painted over them; the surface and the terminal never hold any of it.
//
// Dragging with the left button selects cells, in reading order from the cell where
// the drag began to the cell under the pointer. The next click clears the selection,
// and so does the host changing the selected text, or the history dropping it: the
// highlight would otherwise claim text that is no longer there.
class TerminalView final : public QWidget {
  Q_OBJECT

 public:
  // Lines a notch of the mouse wheel scrolls, and a page of Shift+Page Up/Down.
  static constexpr int WheelLines = 3;
  static constexpr int PageLines = 24;

  TerminalView(CellSurface& surface, const QFont& font, QWidget* parent = nullptr);
  // The cells shown in `font`, `cell` pixels each (TerminalCellSize): larger or smaller
  // cells, the same columns and rows. A fixed view takes the grid's new size.
  void SetTerminalFont(const QFont& font, QSize cell);
  // Colours shown in place of those the cells hold (a colour scheme over an emulation
  // whose cells hold its own colours); empty: the cells' own.
  void SetColourMap(ColourMap map);
  const ColourMap& ColourMapping() const { return colourMap_; }

  // The grid's size in pixels.
  QSize sizeHint() const override;
  // Fixed to the grid's size (the classic screen), or sized by the window, telling
  // the cells that fit (CellsResized) whenever its size changes.
  void SetResizable(bool resizable);
  bool IsResizable() const { return resizable_; }
  // The whole cells that fit in `pixels`, at least one each way.
  QSize CellsFitting(QSize pixels) const;

  // A cursor the view draws over the cells (the xterm emulation's; the classic one
  // inverts its cells itself). Blinking, it shows while BlinkOn().
  enum class CursorShape : std::uint8_t { Block, Underline, Bar };
  struct Cursor {
    bool Shown = false;
    int Column = 0;
    int Row = 0;  // of the screen
    CursorShape Shape = CursorShape::Block;
    bool Blinks = false;
    bool operator==(const Cursor&) const = default;
  };
  void SetCursor(const Cursor& cursor);
  // The blink timer's tick: a blinking cursor shows or hides.
  void ToggleCursorBlink();

  // Mouse events the host asked to hear (the xterm emulation's mouse reporting): the
  // reporter gets each, with the cell it is on, and returns whether it took it; a taken
  // event selects nothing. Shift with the mouse always selects, as in xterm.
  enum class MouseAction : std::uint8_t { Press, Release, Motion, WheelUp, WheelDown };
  using MouseReporter =
      std::function<bool(MouseAction, Qt::MouseButton, Qt::KeyboardModifiers, int col, int row)>;
  void SetMouseReporter(MouseReporter reporter) { mouseReporter_ = std::move(reporter); }
  // The fewest cells a resizable view keeps.
  static constexpr int kMinColumns = 20;
  static constexpr int kMinRows = 4;

  bool HasSelection() const { return selected_; }
  // The selected cells as the user sees them: one line per row, trailing blanks
  // trimmed, lines joined by newlines. Empty without a selection.
  QString SelectedText() const;
  void ClearSelection();

  // Where the view is: the line at its top row, and whether it follows the screen.
  std::uint64_t TopLine() const;
  bool IsLive() const { return TopLine() == LiveTop(); }
  // Lines of the screen below the view's bottom row while scrolled back.
  std::uint64_t LinesBelow() const { return LiveTop() - TopLine(); }
  // The characters a row of the view shows, as a person reads them.
  QString RowText(int row) const;
  // Moves the view by lines (negative: back into the history), within the history
  // and the screen.
  void ScrollLines(std::int64_t delta);
  void ScrollToOldest();
  void ScrollToLive();
  // Shift+Page Up/Down scroll a page, Ctrl+Shift+Page Up/Down go to the oldest line
  // and the live screen. False for any other key.
  bool ScrollByKey(int key, Qt::KeyboardModifiers modifiers);
  // Empties the surface's history; the view returns to the screen.
  void ClearHistory();

  // The find bar over the bottom rows: opened, or given the keyboard when open.
  void OpenFindBar();
  FindBar* FindBarWidget() const { return findBar_; }
  // The match the view was last moved to, if any.
  std::optional<FindMatch> CurrentMatch() const { return current_; }
  const Finder& Matches() const { return finder_; }

 signals:
  // A resizable view changed its size: the cells that now fit.
  void CellsResized(QSize cells);
  // A drag ended with cells selected.
  void SelectionFinished();
  // The middle button was pressed: paste.
  void PasteRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void MeasureFont(const QFont& font);
  // What a cell shows, through the colour map: mapped, then inverted.
  Color ShownText(const Cell& cell) const {
    if (colourMap_.empty()) [[likely]] return cell.ShownText();
    const Color c = Mapped(colourMap_, cell.Text);
    return cell.Inverted ? c.Inverted() : c;
  }
  Color ShownBack(const Cell& cell) const {
    if (colourMap_.empty()) [[likely]] return cell.ShownBack();
    const Color c = Mapped(colourMap_, cell.Back);
    return cell.Inverted ? c.Inverted() : c;
  }
  void ScheduleFlush();
  void Flush();
  // The grid changed its number of columns or rows.
  void GridResized();
  // The one place a row's cells are painted, whether the row is the screen's or the
  // history's; `row` is its row in the view.
  void PaintRow(class QPainter& painter, const GridRow& cells, int row);
  void PaintSelection(QPainter& painter, int firstRow, int lastRow);
  void PaintMatches(QPainter& painter, int firstRow, int lastRow);
  void PaintScrollIndicator(QPainter& painter);
  void PaintCursor(QPainter& painter, int firstRow, int lastRow);
  // Repaints the row the cursor is drawn on.
  void UpdateCursorRow(const Cursor& cursor);
  // Offers a mouse event to the reporter; true when it took it.
  bool ReportMouse(MouseAction action, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                   QPointF position);
  // Fills cells from `from` to `to`, in reading order, of the rows in view.
  void FillSpan(QPainter& painter, LinePoint from, LinePoint to, int firstRow, int lastRow,
                const QColor& color);
  // The top line of the live view: the screen's first.
  std::uint64_t LiveTop() const;
  void ScrollTo(std::uint64_t top);
  // The cell under a point, clamped onto the view: a drag may leave it.
  LinePoint CellAt(QPointF position) const;
  // The text from one cell to another, inclusive, as SelectedText gives it.
  QString SpanText(LinePoint from, LinePoint to) const;
  // The selection as first and last cell, in reading order.
  std::pair<LinePoint, LinePoint> SelectionSpan() const;
  void ExtendSelection(QPointF position);
  // Clears the selection when its text changed or left the history.
  void DropSelectionIfChanged();

  // Find: the bar's pattern searched, the view moved to the match nearest above
  // where the search started, and the count shown.
  void SearchPattern();
  // Enter and Shift+Enter: further back, or nearer the screen, wrapping around.
  void StepMatch(bool older);
  void CloseFindBar();
  // After the lines changed: matches brought up to date, the current one kept.
  void RefreshMatches();
  std::optional<std::size_t> CurrentIndex() const;
  void ShowCount();
  // Moves the view so the match's line is in view and not under the find bar.
  void BringIntoView(const FindMatch& match);
  int RowsUncovered() const;

  CellSurface& surface_;
  CellGlyphs glyphs_;
  ColourMap colourMap_;
  int ascent_ = 0;
  // Where a strikethrough lies above the baseline.
  qreal strikeAbove_ = 0;
  bool resizable_ = false;
  Cursor cursor_;
  bool blinkOn_ = true;
  MouseReporter mouseReporter_;
  // The cell the last motion was reported in: motion within a cell is not reported.
  QPoint reportedCell_{-1, -1};
  // A press the reporter took: its moves and release go to the reporter too.
  bool reportingDrag_ = false;
  // Where each run of a row being painted starts; kept to spare an allocation a row.
  std::vector<int> runStarts_;
  // The underline of each font style (CellGlyphs::Styles): its top below the baseline
  // and its thickness.
  std::array<std::pair<qreal, qreal>, CellGlyphs::Styles> underlines_{};
  bool flushPending_ = false;

  // Scrolled back: the line at the top, kept while the screen scrolls on. Live, the
  // view follows the screen.
  bool live_ = true;
  std::uint64_t top_ = 0;
  int wheelDelta_ = 0;  // eighths of a degree not yet scrolled

  bool dragging_ = false;  // the left button went down here and is still held
  bool selected_ = false;
  QPointF pressPosition_;
  QPointF dragPosition_;
  LinePoint anchor_;
  LinePoint extent_;
  // Lines from here on were the screen's when the selection was made, and may have
  // changed; lines before were the history's and cannot. Their text as it was then.
  std::uint64_t selectionStable_ = 0;
  QString selectedTail_;

  FindBar* findBar_ = nullptr;
  Finder finder_;
  std::optional<FindMatch> current_;
  // Where the next search looks back from: the view's bottom right when the bar
  // opened, then the match last stepped to.
  LinePoint findFrom_;
  // Where the view was when the bar opened, to go back there when it closes.
  bool findOriginLive_ = true;
  std::uint64_t findOriginTop_ = 0;

  QTimer* flushTimer_ = nullptr;
  QElapsedTimer sinceFlush_;
};
