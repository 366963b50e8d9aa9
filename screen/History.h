#pragma once
// The rows that left the top of the screen, oldest first, up to a limit of lines.
// They are the cell grid's own rows: the grid hands a row over by pointer when it
// leaves the screen and gets another back for the new bottom row, so keeping a line
// costs no copy of its cells. Rows are made in slabs as the history first fills and
// are then reused, oldest first; none is freed before the history is. A slab is a
// huge page where the system gives them (see TakeSpare).
//
// Every row ever pushed has a line number, counting from 0, which never changes: the
// history holds lines FirstLine() to Pushed() - 1, and the screen's top row is line
// Pushed(). A view that remembers a line number keeps showing the same text while
// more rows are pushed, until that line is dropped.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct GridRow;

class History {
 public:
  static constexpr int DefaultLimit = 10000;
  // The most lines --history accepts: about 650 MB of cells when full.
  static constexpr int MaxLimit = 1000000;

  explicit History(int limit = DefaultLimit);
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Brought into 0 to MaxLimit; lines beyond the new limit are dropped, oldest first.
  // 0 keeps nothing.
  void SetLimit(int lines);
  // Drops every line; line numbers go on counting.
  void Clear();

  std::size_t Size() const { return size_; }
  std::uint64_t Pushed() const { return pushed_; }
  std::uint64_t FirstLine() const { return pushed_ - size_; }
  // A kept line, FirstLine() <= line < Pushed(), its cells settled (GridRow::Settle).
  const GridRow& Line(std::uint64_t line) const {
    std::size_t at = First() + static_cast<std::size_t>(line - FirstLine());
    if (at >= ring_.size()) at -= ring_.size();
    GridRow& row = *ring_[at];
    SettleRow(row);
    return row;
  }

  // `row` becomes the newest line. Returns the row to use in its place, whose cells
  // are stale: the oldest line, once the limit is reached; a spare row before; with a
  // limit of 0, `row` itself. Once per scroll of a whole screen, so inline and short.
  [[nodiscard]] GridRow* Push(GridRow* row) {
    ++pushed_;
    if (next_ != wrap_) [[likely]] {
      GridRow* const oldest = *next_;
      *next_++ = row;
      return oldest;
    }
    if (limit_ == 0) return row;
    return PushSlow(row);
  }

 private:
  GridRow* PushSlow(GridRow* row);
  // GridRow is only declared here.
  static void SettleRow(GridRow& row);
  GridRow* TakeSpare();
  // Where the oldest line is in ring_: the next slot a full history overwrites.
  std::size_t First() const { return next_ ? static_cast<std::size_t>(next_ - ring_.data()) : 0; }
  // Points the cursor at the oldest line once the history is full, so that a push
  // is a swap with the slot under the cursor until it reaches the ring's end; while
  // the history fills, or keeps nothing, both are null and no push takes the swap.
  void Rewind() {
    next_ = wrap_ = nullptr;
    if (limit_ > 0 && size_ == limit_) {
      next_ = ring_.data();
      wrap_ = next_ + limit_;
    }
  }

  std::size_t limit_;
  // The kept lines, oldest at First(), wrapping around; exactly size_ entries.
  std::vector<GridRow*> ring_;
  GridRow** next_ = nullptr;
  GridRow** wrap_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t pushed_ = 0;
  // Rows no line holds: dropped by Clear or a smaller limit, or not yet handed out.
  std::vector<GridRow*> spares_;
  struct Slab {
    GridRow* rows;
    std::size_t count;
  };
  std::vector<Slab> slabs_;
};
