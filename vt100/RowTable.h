#pragma once
// The rows of the screen model: 25 rows of 80 cells, moved by pointer when the screen
// scrolls.
#include <algorithm>
#include <array>
#include <cstdint>

#include "Surface.h"

namespace vt100 {

constexpr int Columns = 80;
constexpr int Rows = 25;

using Row = std::array<std::uint8_t, Columns>;
// The characters of a row that a byte cannot hold: a cell whose byte is ClusterByte
// has its character here. Only character sets other than Windows-1252 use them.
using ClusterRow = std::array<Cluster, Columns>;
struct NoMore {};

// The 25 rows of the screen, indexed like an array of rows (table[r][c]). Rows live
// in fixed storage reached through a pointer for each screen row, so a scroll moves
// no cells. `More` is what else each row carries, moved with it (the characters that
// are more than a byte, for the text). The pointers form a ring, written twice over so
// that the 25 shown from any start follow one another: a scroll of the whole screen,
// nearly every scroll, only moves the start.
template <class More = NoMore>
class RowTable {
  struct Stored {
    Row Bytes{};
    [[no_unique_address]] More Rest{};
  };

 public:
  RowTable() {
    for (std::size_t r = 0; r < Rows; ++r) Show(r, &rows_[r]);
  }
  // A copy shows the same rows from its own storage.
  RowTable(const RowTable& other) : rows_(other.rows_) { ShowInTheOrderOf(other); }
  RowTable& operator=(const RowTable& other) {
    if (this != &other) {
      rows_ = other.rows_;
      ShowInTheOrderOf(other);
    }
    return *this;
  }

  Row& operator[](std::size_t r) { return shown_[start_ + r]->Bytes; }
  const Row& operator[](std::size_t r) const { return shown_[start_ + r]->Bytes; }
  More& Rest(std::size_t r) { return shown_[start_ + r]->Rest; }
  const More& Rest(std::size_t r) const { return shown_[start_ + r]->Rest; }
  // Where row r is stored, 0 to Rows - 1: it stays with the row as rows move.
  std::size_t SlotOf(std::size_t r) const {
    return static_cast<std::size_t>(shown_[start_ + r] - rows_.data());
  }
  static constexpr std::size_t size() { return Rows; }
  // Every row's bytes become `row`; what else the rows carry is left as it is.
  void fill(const Row& row) {
    for (Stored& stored : rows_) stored.Bytes = row;
  }
  // As RotateUp(0) `count` times: rows shown move up, the first ones coming out at the
  // bottom in turn.
  void RotateUpWhole(std::size_t count) { start_ = (start_ + count) % Rows; }
  // Rows first+1 to 24 move up one place; the row that was first comes out as row 24.
  void RotateUp(int first) {
    if (first < 0 || first >= Rows) return;
    if (first == 0) [[likely]] {
      // Row 0 follows row 24 in the ring already.
      start_ = start_ == Rows - 1 ? 0 : start_ + 1;
      return;
    }
    std::array<Stored*, Rows> order;
    for (std::size_t r = 0; r < Rows; ++r) order[r] = shown_[start_ + r];
    Stored* const lost = order[static_cast<std::size_t>(first)];
    std::copy(order.begin() + first + 1, order.end(), order.begin() + first);
    order[Rows - 1] = lost;
    start_ = 0;
    for (std::size_t r = 0; r < Rows; ++r) Show(r, order[r]);
  }

  // Equal when the same bytes are shown, however they are stored.
  friend bool operator==(const RowTable& a, const RowTable& b) {
    for (std::size_t r = 0; r < Rows; ++r) {
      if (a[r] != b[r]) return false;
    }
    return true;
  }

  // Rows in screen order, for range-for.
  template <class Table, class RowRef>
  class Iterator {
   public:
    Iterator(Table* table, std::size_t r) : table_(table), r_(r) {}
    RowRef operator*() const { return (*table_)[r_]; }
    Iterator& operator++() {
      ++r_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return r_ == other.r_; }

   private:
    Table* table_;
    std::size_t r_;
  };
  using iterator = Iterator<RowTable, Row&>;
  using const_iterator = Iterator<const RowTable, const Row&>;
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, Rows}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, Rows}; }

 private:
  // Shows this table's rows in the order `other` shows its own, after its storage
  // was copied.
  void ShowInTheOrderOf(const RowTable& other) {
    start_ = 0;
    for (std::size_t r = 0; r < Rows; ++r) {
      Show(r, rows_.data() + (other.shown_[other.start_ + r] - other.rows_.data()));
    }
  }
  void Show(std::size_t r, Stored* row) {
    shown_[r] = row;
    shown_[r + Rows] = row;
  }

  std::array<Stored, Rows> rows_{};
  // Screen row r is shown_[start_ + r]; the second half repeats the first.
  std::array<Stored*, 2 * Rows> shown_{};
  std::size_t start_ = 0;
};

}  // namespace vt100
