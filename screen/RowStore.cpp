#include "RowStore.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include "CellSurface.h"

namespace {
// A slab is a huge page of 2 MB where it holds many rows, else whole small pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;
// Room is made in whole cache lines of cells.
constexpr int kCellsPerLine = 64 / static_cast<int>(sizeof(Cell));

std::size_t RowBytes(int capacity) {
  return sizeof(GridRow) + sizeof(Cell) * static_cast<std::size_t>(capacity);
}
}  // namespace

RowStore::~RowStore() {
  for (const Slab& slab : slabs_) {
    if (!slab.memory) continue;
    auto* base = static_cast<unsigned char*>(slab.memory);
    for (std::size_t i = 0; i < slab.count; ++i) std::destroy_at(reinterpret_cast<GridRow*>(base + i * slab.stride));
    std::free(slab.memory);
  }
}

int RowStore::CapacityOf(const GridRow* row) { return row->Capacity; }

std::size_t RowStore::BytesHeld() const {
  std::size_t bytes = 0;
  for (const Slab& slab : slabs_) bytes += slab.memory ? slab.bytes : 0;
  return bytes;
}

GridRow* RowStore::Take(int width, const Cell& fill) {
  width = std::clamp(width, 1, MaxColumns);
  if (width > capacity_) Widen(width);
  if (spares_.empty()) MakeSlab();
  GridRow* const row = spares_.back();
  spares_.pop_back();
  row->Width = static_cast<std::uint16_t>(width);
  row->Fill = fill;
  row->Filled = 0;
  return row;
}

void RowStore::Give(GridRow* row) {
  if (row->Capacity < capacity_) {
    Retire(row);
    return;
  }
  spares_.push_back(row);
}

GridRow* RowStore::Refit(GridRow* row, int width) {
  const Cell fill = row->Fill;
  Give(row);
  return Take(width, fill);
}

void RowStore::Widen(int width) {
  capacity_ = (width + kCellsPerLine - 1) / kCellsPerLine * kCellsPerLine;
  // Rows made before have too little room for rows from now on.
  std::vector<GridRow*> narrow;
  narrow.swap(spares_);
  for (GridRow* row : narrow) Retire(row);
}

void RowStore::Retire(GridRow* row) {
  Slab& slab = slabs_[row->Slab];
  // The row stays constructed until its slab goes: only what it holds goes now.
  row->DropClusters();
  if (++slab.retired < slab.count) return;
  std::free(slab.memory);
  slab.memory = nullptr;
}

void RowStore::MakeSlab() {
  const std::size_t stride = RowBytes(capacity_);
  // A screen or two first, then twice as many each time, up to what fills a huge
  // page: a window that keeps no history holds no more than it shows.
  std::size_t count = std::min(nextSlabRows_, std::max<std::size_t>(kHugePage / stride, 1));
  nextSlabRows_ = std::min(nextSlabRows_ * 2, std::max<std::size_t>(kHugePage / stride, 1));
  const std::size_t align = count * stride * 2 > kHugePage ? kHugePage : kPage;
  const std::size_t bytes = (count * stride + align - 1) / align * align;
  // The pages are held whole once touched, a huge one too: rows fill what the rounding
  // adds. A history of 10,000 lines of 80 columns took a fourth huge page before, for
  // the last 62 of its rows.
  count = bytes / stride;
  void* memory = std::aligned_alloc(align, bytes);
  if (!memory) throw std::bad_alloc();
  // A freed slab's place is taken again, so that the list stays as long as the
  // number of slabs held at once.
  std::size_t index = slabs_.size();
  for (std::size_t i = 0; i < slabs_.size(); ++i) {
    if (!slabs_[i].memory) {
      index = i;
      break;
    }
  }
  if (index == slabs_.size()) slabs_.emplace_back();
  slabs_[index] = {memory, bytes, stride, count, 0};
  auto* base = static_cast<unsigned char*>(memory);
  for (std::size_t i = count; i-- > 0;) {
    auto* row = new (base + i * stride) GridRow{};
    row->Capacity = static_cast<std::uint16_t>(capacity_);
    row->Slab = static_cast<std::uint32_t>(index);
    spares_.push_back(row);
  }
  // Only a hint: where the system has no huge pages to give, the slab works the same.
  // Given once every row is made, so that the pages are already there as small ones
  // and the system joins them in the background: asked before, where the system
  // compacts memory on demand, the first touch waited for a huge page to be made, and
  // a flood that filled the history took from 20 to 50 % longer, run by run.
  if (align == kHugePage) madvise(memory, bytes, MADV_HUGEPAGE);
}
