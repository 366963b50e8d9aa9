#include "History.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include "CellSurface.h"

namespace {
// Rows made at once while the history fills: as many as fill a huge page of 2 MB.
// Once the history is full, every scroll writes the new bottom row into the oldest
// row, last touched a whole history ago; over 4 KB pages nearly each of those writes
// also missed the address translation cache, which cost about 5 % of the receive
// path's time with 10,000 lines kept (measured when a scroll wrote all 80 cells
// there; see GridRow::Filled). Four huge pages hold them all.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;
}  // namespace

History::History(int limit) : limit_(static_cast<std::size_t>(std::clamp(limit, 0, MaxLimit))) {}

History::~History() {
  for (const Slab& slab : slabs_) {
    std::destroy_n(slab.rows, slab.count);
    std::free(slab.rows);
  }
}

void History::SetLimit(int lines) {
  const auto limit = static_cast<std::size_t>(std::clamp(lines, 0, MaxLimit));
  // The kept lines in order, oldest first, without the ones the new limit drops.
  std::vector<GridRow*> kept;
  const std::size_t keep = std::min(size_, limit);
  kept.reserve(keep);
  for (std::size_t i = 0; i < size_; ++i) {
    GridRow* row = ring_[(First() + i) % ring_.size()];
    if (i < size_ - keep) {
      spares_.push_back(row);
    } else {
      kept.push_back(row);
    }
  }
  ring_ = std::move(kept);
  size_ = keep;
  limit_ = limit;
  Rewind();
}

void History::Clear() {
  spares_.insert(spares_.end(), ring_.begin(), ring_.end());
  ring_.clear();
  size_ = 0;
  Rewind();
}

void History::SettleRow(GridRow& row) { row.Settle(); }

GridRow* History::PushSlow(GridRow* row) {
  if (size_ < limit_) {
    // Filling up: the ring grows at its end, oldest at 0.
    ring_.push_back(row);
    ++size_;
    GridRow* const spare = TakeSpare();
    if (size_ == limit_) Rewind();
    return spare;
  }
  // The cursor reached the ring's end: the oldest line is at its start again.
  next_ = ring_.data();
  GridRow* const oldest = *next_;
  *next_++ = row;
  return oldest;
}

GridRow* History::TakeSpare() {
  if (spares_.empty()) {
    // Every row made holds a line or is the one handed out now, so the rows the
    // history still fills up to are all it needs: never more than the limit.
    const std::size_t count = std::min(kHugePage / sizeof(GridRow), limit_ + 1 - size_);
    // A small history (a low --history) takes whole small pages instead.
    const std::size_t align = count * sizeof(GridRow) * 2 > kHugePage ? kHugePage : kPage;
    const std::size_t bytes = (count * sizeof(GridRow) + align - 1) / align * align;
    void* memory = std::aligned_alloc(align, bytes);
    if (!memory) throw std::bad_alloc();
    // Only a hint: where the system has no huge pages to give, the slab works the same.
    if (align == kHugePage) madvise(memory, bytes, MADV_HUGEPAGE);
    auto* rows = static_cast<GridRow*>(memory);
    std::uninitialized_value_construct_n(rows, count);
    for (std::size_t i = count; i-- > 0;) spares_.push_back(&rows[i]);
    slabs_.push_back({rows, count});
  }
  GridRow* const row = spares_.back();
  spares_.pop_back();
  return row;
}
