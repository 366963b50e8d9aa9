#include "History.h"

#include <algorithm>

#include "CellSurface.h"
#include "RowStore.h"

History::History(RowStore& store, int limit)
    : limit_(static_cast<std::size_t>(std::clamp(limit, 0, MaxLimit))), store_(store) {}

History::~History() {
  for (GridRow* row : ring_) store_.Give(row);
}

void History::Straighten() {
  std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(First()), ring_.end());
  next_ = wrap_ = nullptr;
}

void History::SetLimit(int lines) {
  const auto limit = static_cast<std::size_t>(std::clamp(lines, 0, MaxLimit));
  Straighten();
  // The oldest lines beyond the new limit go back to the store.
  const std::size_t drop = size_ - std::min(size_, limit);
  for (std::size_t i = 0; i < drop; ++i) store_.Give(ring_[i]);
  ring_.erase(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(drop));
  size_ -= drop;
  limit_ = limit;
  Rewind();
}

void History::Clear() {
  for (GridRow* row : ring_) store_.Give(row);
  ring_.clear();
  size_ = 0;
  Rewind();
}

std::vector<GridRow*> History::PopNewest(int count) {
  Straighten();
  const std::size_t n = std::min(size_, static_cast<std::size_t>(std::max(count, 0)));
  std::vector<GridRow*> rows(ring_.end() - static_cast<std::ptrdiff_t>(n), ring_.end());
  ring_.resize(ring_.size() - n);
  size_ -= n;
  pushed_ -= n;
  Rewind();
  return rows;
}

void History::SettleRow(GridRow& row) { row.Settle(); }

GridRow* History::PushSlow(GridRow* row) {
  if (size_ < limit_) {
    // Filling up: the ring grows at its end, oldest at 0.
    ring_.push_back(row);
    ++size_;
    GridRow* const spare = store_.Take(row->Width, row->Fill);
    if (size_ == limit_) Rewind();
    return spare;
  }
  // The cursor reached the ring's end: the oldest line is at its start again.
  next_ = ring_.data();
  GridRow* const oldest = *next_;
  *next_++ = row;
  return oldest;
}
