#pragma once
// Where the cell grid's rows live: the screen's, the alternate screen's and the
// history's. Rows are made in slabs and handed out and back by pointer, so keeping a
// line in the history, or scrolling, costs no copy of its cells. A slab is a huge page
// where the system gives them: once the history is full, every scroll writes the new
// bottom row into the oldest row, last touched a whole history ago, and over 4 KB pages
// nearly each of those writes also missed the address translation cache (about 5 % of
// the receive path's time with 10,000 lines kept).
//
// A row has room for `Capacity` cells and shows `Width` of them. Rows are made with
// room for the widest screen so far; when the screen grows wider, rows too narrow for
// it are retired as they come back, and a slab whose rows are all retired is freed, so
// that resizing the window never leaves the memory of old widths behind.
#include <cstddef>
#include <cstdint>
#include <vector>

struct GridRow;
struct Cell;

class RowStore {
 public:
  // The widest row, in cells.
  static constexpr int MaxColumns = 1024;

  RowStore() = default;
  ~RowStore();
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  // A row of `width` cells (1 to MaxColumns), each showing `fill`.
  GridRow* Take(int width, const Cell& fill);
  // A row no one holds any more.
  void Give(GridRow* row);
  // `row` if it has room for `width` cells, or else a row that has, `row` given back.
  // Its cells are stale either way: the caller writes them.
  GridRow* Fit(GridRow* row, int width) {
    if (CapacityOf(row) >= width) [[likely]] return row;
    return Refit(row, width);
  }
  // Room in the rows made from now on.
  int Capacity() const { return capacity_; }
  // Bytes held in slabs, for tests of what resizing leaves behind.
  std::size_t BytesHeld() const;

 private:
  static int CapacityOf(const GridRow* row);
  GridRow* Refit(GridRow* row, int width);
  void Widen(int width);
  void Retire(GridRow* row);
  void MakeSlab();

  struct Slab {
    void* memory = nullptr;  // null once freed
    std::size_t bytes = 0;
    std::size_t stride = 0;
    std::size_t count = 0;
    std::size_t retired = 0;
  };
  int capacity_ = 0;
  std::size_t nextSlabRows_ = 64;
  // Rows of capacity_ that no one holds.
  std::vector<GridRow*> spares_;
  std::vector<Slab> slabs_;
};
