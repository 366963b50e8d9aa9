#include "History.h"

#include <algorithm>

#include "CellSurface.h"

namespace {
// Rows made at once while the history fills: about 160 KB, so that filling it costs
// a few dozen allocations, not one a line.
constexpr std::size_t kSlabRows = 256;
}  // namespace

History::History(int limit) : limit_(static_cast<std::size_t>(std::clamp(limit, 0, MaxLimit))) {}

History::~History() = default;

void History::SetLimit(int lines) {
  const auto limit = static_cast<std::size_t>(std::clamp(lines, 0, MaxLimit));
  // The kept lines in order, oldest first, without the ones the new limit drops.
  std::vector<GridRow*> kept;
  const std::size_t keep = std::min(size_, limit);
  kept.reserve(keep);
  for (std::size_t i = 0; i < size_; ++i) {
    GridRow* row = ring_[(first_ + i) % ring_.size()];
    if (i < size_ - keep) {
      spares_.push_back(row);
    } else {
      kept.push_back(row);
    }
  }
  ring_ = std::move(kept);
  first_ = 0;
  size_ = keep;
  limit_ = limit;
}

void History::Clear() {
  spares_.insert(spares_.end(), ring_.begin(), ring_.end());
  ring_.clear();
  first_ = 0;
  size_ = 0;
}

GridRow* History::TakeSpare() {
  if (spares_.empty()) {
    // Every row made holds a line or is the one handed out now, so the rows the
    // history still fills up to are all it needs: never more than the limit.
    const std::size_t count = std::min(kSlabRows, limit_ + 1 - size_);
    auto slab = std::make_unique<GridRow[]>(count);
    for (std::size_t i = count; i-- > 0;) spares_.push_back(&slab[i]);
    slabs_.push_back(std::move(slab));
  }
  GridRow* const row = spares_.back();
  spares_.pop_back();
  return row;
}
