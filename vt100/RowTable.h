#pragma once
// The rows of the screen model: 25 rows of 80 cells, moved by pointer when the screen
// scrolls.
#include <array>
#include <cstdint>
#include <cstring>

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
// 25 pointers instead of 2,000 cells. `More` is what else each row carries, moved
// with it (the characters that are more than a byte, for the text).
template <class More = NoMore>
class RowTable {
  struct Stored {
    Row Bytes{};
    [[no_unique_address]] More Rest{};
  };

 public:
  RowTable() {
    for (std::size_t r = 0; r < Rows; ++r) shown_[r] = &rows_[r];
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

  Row& operator[](std::size_t r) { return shown_[r]->Bytes; }
  const Row& operator[](std::size_t r) const { return shown_[r]->Bytes; }
  More& Rest(std::size_t r) { return shown_[r]->Rest; }
  const More& Rest(std::size_t r) const { return shown_[r]->Rest; }
  static constexpr std::size_t size() { return Rows; }
  // Every row's bytes become `row`; what else the rows carry is left as it is.
  void fill(const Row& row) {
    for (Stored& stored : rows_) stored.Bytes = row;
  }
  // Rows first+1 to 24 move up one place; the row that was first comes out as row 24.
  void RotateUp(int first) {
    if (first < 0 || first >= Rows) return;
    Stored* const lost = shown_[static_cast<std::size_t>(first)];
    if (first == 0) {
      // The whole screen, nearly every scroll: a count the compiler copies in place.
      std::memmove(shown_.data(), shown_.data() + 1, sizeof(Stored*) * (Rows - 1));
    } else {
      std::memmove(shown_.data() + first, shown_.data() + first + 1,
                   sizeof(Stored*) * static_cast<std::size_t>(Rows - 1 - first));
    }
    shown_[Rows - 1] = lost;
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
    for (std::size_t r = 0; r < Rows; ++r) shown_[r] = rows_.data() + (other.shown_[r] - other.rows_.data());
  }

  std::array<Stored, Rows> rows_{};
  std::array<Stored*, Rows> shown_{};
};

}  // namespace vt100
