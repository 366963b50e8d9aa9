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

  int Limit() const { return static_cast<int>(limit_); }
  // Brought into 0 to MaxLimit; lines beyond the new limit are dropped, oldest first.
  // 0 keeps nothing.
  void SetLimit(int lines);
  // Drops every line; line numbers go on counting.
  void Clear();

  std::size_t Size() const { return size_; }
  std::uint64_t Pushed() const { return pushed_; }
  std::uint64_t FirstLine() const { return pushed_ - size_; }
  // A kept line: FirstLine() <= line < Pushed().
  const GridRow& Line(std::uint64_t line) const {
    std::size_t at = first_ + static_cast<std::size_t>(line - FirstLine());
    if (at >= ring_.size()) at -= ring_.size();
    return *ring_[at];
  }

  // `row` becomes the newest line. Returns the row to use in its place, whose cells
  // are stale: the oldest line, once the limit is reached; a spare row before; with a
  // limit of 0, `row` itself. Once per scroll of a whole screen, so inline and short.
  [[nodiscard]] GridRow* Push(GridRow* row) {
    ++pushed_;
    if (size_ == limit_) [[likely]] {
      if (limit_ == 0) return row;
      GridRow* const oldest = ring_[first_];
      ring_[first_] = row;
      if (++first_ == limit_) first_ = 0;
      return oldest;
    }
    // Filling up: the ring grows at its end, and first_ stays 0.
    ring_.push_back(row);
    ++size_;
    return TakeSpare();
  }

 private:
  GridRow* TakeSpare();

  std::size_t limit_;
  // The kept lines, oldest at first_, wrapping around; exactly size_ entries.
  std::vector<GridRow*> ring_;
  std::size_t first_ = 0;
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
