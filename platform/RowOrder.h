#pragma once
// The order in which 25 stored rows are shown, and the move a scroll makes on it.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

using RowOrder = std::array<std::uint8_t, 25>;

// Entries first+1 to 24 move up one place and the entry at `first` becomes the last.
// Done on the order as four 64-bit words, since a library call per scroll (what
// std::rotate and plain loops compile to) measured slower in the window than this.
inline void RotateRowOrderUp(RowOrder& order, int first) {
  static_assert(std::endian::native == std::endian::little);
  if (first < 0 || first >= static_cast<int>(order.size())) return;
  const std::uint8_t lost = order[static_cast<std::size_t>(first)];
  if (first == 0) {
    // The whole screen scrolls, nearly always: one fixed-size move.
    std::memmove(order.data(), order.data() + 1, order.size() - 1);
    order.back() = lost;
    return;
  }
  std::uint64_t w[4] = {};
  std::memcpy(w, order.data(), order.size());
  for (int k = 0; k < 4; ++k) {
    // Every byte one place down, the next word's first byte coming in at the top.
    const std::uint64_t down = (w[k] >> 8) | (k < 3 ? w[k + 1] << 56 : 0);
    // Bytes of this word below `first` stay where they are.
    const int below = first - 8 * k;
    const std::uint64_t keep = below <= 0 ? 0 : below >= 8 ? ~std::uint64_t{0}
                                                           : (std::uint64_t{1} << (8 * below)) - 1;
    w[k] = (w[k] & keep) | (down & ~keep);
  }
  std::memcpy(order.data(), w, order.size() - 1);
  order.back() = lost;
}
