#include "Finder.h"

#include <algorithm>
#include <array>

#include "CaseFold.h"
#include "CellSurface.h"
#include "CellText.h"
#include "Normalize.h"

namespace {

// The characters of a cell's byte, as shown and folded: a row without clusters, every
// row of a Windows-1252 session, is read through these, one lookup a cell.
using ByteTable = std::array<char32_t, 256>;
const ByteTable& ShownBytes(bool folded) {
  static const auto tables = [] {
    std::array<ByteTable, 2> t{};
    for (int b = 0; b < 256; ++b) {
      t[0][b] = CellByteCharacter(static_cast<std::uint8_t>(b));
      t[1][b] = casefold::Fold(t[0][b]);
    }
    return t;
  }();
  return tables[folded ? 1 : 0];
}

}  // namespace

void Finder::Search(std::u32string_view pattern, bool matchCase) {
  // Both sides in NFC, then folded: "é" typed finds "e" and its accent on the screen.
  pattern_ = unicode::ToNfc(pattern);
  matchCase_ = matchCase;
  if (!matchCase_) {
    for (char32_t& ch : pattern_) ch = casefold::Fold(ch);
  }
  matches_.clear();
  screenLine_ = surface_.ScreenLine();
  SearchLines(surface_.FirstLine(), screenLine_ + static_cast<unsigned>(surface_.Rows()));
}

void Finder::Refresh() {
  const std::uint64_t first = surface_.FirstLine();
  while (!matches_.empty() && matches_.front().Start.Line < first) matches_.pop_front();
  while (!matches_.empty() && matches_.back().Start.Line >= screenLine_) matches_.pop_back();
  const std::uint64_t from = std::max(screenLine_, first);
  screenLine_ = surface_.ScreenLine();
  SearchLines(from, screenLine_ + static_cast<unsigned>(surface_.Rows()));
}

void Finder::SearchLines(std::uint64_t first, std::uint64_t end) {
  if (pattern_.empty()) return;
  for (std::uint64_t line = first; line < end; ++line) SearchRow(surface_.LineRow(line), line);
}

void Finder::SearchRow(const GridRow& row, std::uint64_t line) {
  const int columns = row.Width;
  const std::size_t most = static_cast<std::size_t>(columns) * (1 + Cluster::MaxMarks);
  if (text_.size() < most) {
    text_.resize(most);
    cellOf_.resize(most);
  }
  const Cell* cells = row.Cells();
  const ByteTable& shown = ShownBytes(!matchCase_);
  // Without clusters each cell is one character, and a character's index is its cell.
  const bool byCell = !row.Clusters;
  std::size_t length = 0;
  if (byCell) {
    for (int c = 0; c < columns; ++c) text_[static_cast<std::size_t>(c)] = shown[cells[c].Glyph];
    length = static_cast<std::size_t>(columns);
  } else {
    // The characters the cells show, folded as they come. A byte's character is
    // never one that NFC changes; a cluster's may be.
    char32_t* const text = text_.data();
    std::uint16_t* const cellOf = cellOf_.data();
    bool unstable = false;
    for (int c = 0; c < columns; ++c) {
      const Cell& cell = cells[c];
      const auto cell16 = static_cast<std::uint16_t>(c);
      if (!(cell.Flags & CellCluster)) {
        cellOf[length] = cell16;
        text[length++] = shown[cell.Glyph];  // the same character, from the table
        continue;
      }
      ForEachCellCharacter(cell, &row.ClusterAt(c), [&](char32_t ch) {
        unstable |= unicode::NfcUnstable(ch);
        cellOf[length] = cell16;
        text[length++] = matchCase_ ? ch : casefold::Fold(ch);
      });
    }
    if (unstable) length = ComposeRow(row);
  }
  const std::u32string_view text(text_.data(), length);
  const std::size_t size = pattern_.size();
  for (std::size_t at = text.find(pattern_); at != std::u32string_view::npos;
       at = text.find(pattern_, at + size)) {
    if (byCell) {
      matches_.push_back({{line, static_cast<int>(at)}, static_cast<int>(size)});
      continue;
    }
    const int from = cellOf_[at];
    int to = cellOf_[at + size - 1];
    // A wide character's right half holds no character of its own, but is its cell.
    if (cells[to].Flags & CellWideLeft) ++to;
    matches_.push_back({{line, from}, to - from + 1});
  }
}

std::size_t Finder::ComposeRow(const GridRow& row) {
  raw_.clear();
  rawCells_.clear();
  for (int c = 0; c < row.Width; ++c) {
    AppendCellCharacters(row, c, raw_);
    rawCells_.resize(raw_.size(), static_cast<std::uint16_t>(c));
  }
  unicode::ToNfc(raw_, composed_, &origin_);
  if (text_.size() < composed_.size()) {
    text_.resize(composed_.size());
    cellOf_.resize(composed_.size());
  }
  for (std::size_t i = 0; i < composed_.size(); ++i) {
    text_[i] = matchCase_ ? composed_[i] : casefold::Fold(composed_[i]);
    cellOf_[i] = rawCells_[origin_[i]];
  }
  return composed_.size();
}

std::pair<std::size_t, std::size_t> Finder::MatchesOn(std::uint64_t first,
                                                      std::uint64_t last) const {
  const auto lineBelow = [](const FindMatch& m, std::uint64_t line) { return m.Start.Line < line; };
  const auto begin = std::lower_bound(matches_.begin(), matches_.end(), first, lineBelow);
  const auto end = std::lower_bound(begin, matches_.end(), last + 1, lineBelow);
  return {static_cast<std::size_t>(begin - matches_.begin()),
          static_cast<std::size_t>(end - matches_.begin())};
}

std::optional<std::size_t> Finder::LastAtOrBefore(LinePoint point) const {
  if (matches_.empty()) return std::nullopt;
  const auto after = std::upper_bound(matches_.begin(), matches_.end(), point,
                                      [](LinePoint p, const FindMatch& m) { return p < m.Start; });
  if (after == matches_.begin()) return matches_.size() - 1;
  return static_cast<std::size_t>(after - matches_.begin()) - 1;
}
