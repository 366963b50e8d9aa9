#pragma once
// The characters a cell shows, as Unicode: the one rule that the copy, the screen
// dump, the finder and the glyph painter read cells by. A cell shows its byte's
// Windows-1252 character, or, when it holds a cluster, the cluster's character and
// the marks that join it; the right half of a wide character shows nothing of its
// own (its left half shows the character).
#include <cstdint>
#include <string>

#include "CellSurface.h"
#include "Cp1252.h"

inline char32_t CellByteCharacter(std::uint8_t glyph) { return cp1252::ToUnicode(glyph); }

template <class Put>
void ForEachClusterCharacter(const Cluster& cluster, Put&& put) {
  put(cluster.Ch);
  for (char32_t mark : cluster.Marks) {
    if (mark != 0) put(mark);
  }
}

// Calls put(ch) for each character the cell at `col` of `row` shows; the row is settled.
template <class Put>
void ForEachCellCharacter(const GridRow& row, int col, Put&& put) {
  const Cell& cell = row.Cells()[col];
  if (!(cell.Flags & CellCluster)) {
    put(CellByteCharacter(cell.Glyph));
  } else if (!(cell.Flags & CellWideRight)) {
    // A character alone, nearly every cluster, straight from its unit: a Cluster built
    // to be read at once stalled the finder on the loads of what it had just stored.
    const char32_t unit = row.Units[static_cast<std::size_t>(col)];
    if (GridRow::IsSurrogate(unit)) [[unlikely]] {
      ForEachClusterCharacter(row.ClusterAt(col), put);
    } else {
      put(unit);
    }
  }
}

// Appends the characters the cell at `col` of `row` shows; the row is settled.
inline void AppendCellCharacters(const GridRow& row, int col, std::u32string& text) {
  ForEachCellCharacter(row, col, [&text](char32_t ch) { text.push_back(ch); });
}
