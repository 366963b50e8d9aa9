#pragma once
// Finding text in the lines of a cell grid: its history and its screen. A match lies
// within one line; its text is the characters the cells show (CellText.h),
// so a character of any character set is found as it is shown. Both the pattern and
// the lines are compared in NFC, so canonically equivalent texts match. Matches are kept in
// the order of the text, oldest line first, and do not overlap.
//
// History lines never change once pushed, so after the first search only the lines
// pushed since and the screen's rows need searching again (Refresh).
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CellSurface;
struct GridRow;

// A cell of the text, by absolute line number (History) and column.
struct LinePoint {
  std::uint64_t Line = 0;
  int Column = 0;
  friend constexpr auto operator<=>(const LinePoint&, const LinePoint&) = default;
};

struct FindMatch {
  LinePoint Start;
  int Cells = 0;  // from Start.Column on, a wide character's both halves included
  friend constexpr bool operator==(const FindMatch&, const FindMatch&) = default;
};

class Finder {
 public:
  explicit Finder(const CellSurface& surface) : surface_(surface) {}

  // Every line searched for `pattern`, ignoring case (casefold::Fold) unless
  // `matchCase`. An empty pattern matches nothing.
  void Search(std::u32string_view pattern, bool matchCase);
  // The matches made to follow the lines: those of dropped lines go, and the lines
  // pushed since the last search and the screen's rows are searched again.
  void Refresh();
  void Clear() { Search({}, false); }

  const std::deque<FindMatch>& Matches() const { return matches_; }
  // The matches on lines first to last, as indices [begin, end) into Matches().
  std::pair<std::size_t, std::size_t> MatchesOn(std::uint64_t first, std::uint64_t last) const;
  // The index of the last match that begins at or before `point`, or of the last of
  // all when none does; nothing without matches.
  std::optional<std::size_t> LastAtOrBefore(LinePoint point) const;

 private:
  // Appends the matches on lines first to end - 1.
  void SearchLines(std::uint64_t first, std::uint64_t end);
  void SearchRow(const GridRow& row, std::uint64_t line);
  // The row's text in NFC into text_ and cellOf_, folded unless matchCase_; its length.
  std::size_t ComposeRow(const GridRow& row);

  const CellSurface& surface_;
  std::u32string pattern_;  // folded unless matchCase_
  bool matchCase_ = false;
  std::deque<FindMatch> matches_;
  // The screen's first line at the last search: lines from here on were the
  // screen's, and may have changed since.
  std::uint64_t screenLine_ = 0;
  // One row's text and, where a cell shows other than one character, the cell of
  // each character: a cell shows at most a character and its marks. Grown to the
  // widest row searched, and kept.
  std::vector<char32_t> text_;
  std::vector<std::uint16_t> cellOf_;
  // A row that NFC changes: its characters as shown and their cells, and in NFC with
  // the index of the character each began with.
  std::u32string raw_;
  std::vector<std::uint16_t> rawCells_;
  std::u32string composed_;
  std::vector<std::uint32_t> origin_;
};
