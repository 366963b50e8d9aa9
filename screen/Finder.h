#pragma once
// Finding text in the lines of a cell grid: its history and its screen. A match lies
// within one line; its text is the characters the cells show (CellText.h),
// so a character of any character set is found as it is shown. Both the pattern and
// the lines are compared in NFC, so canonically equivalent texts match. Matches are kept in
// the order of the text, oldest line first, and do not overlap.
//
// A full history may hold tens of millions of matches ("." in a million lines), so
// only those of a run of whole lines are kept, at most MaxMatches: the lines around
// where the search started, oldest last. Stepping past either end of the run moves
// it on (Older, Newer); lines outside it are searched when it gets there.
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
  // About 240 KB of matches; a person steps through them one at a time.
  static constexpr std::size_t MaxMatches = 10000;

  explicit Finder(const CellSurface& surface) : surface_(surface) {}

  // Searches for `pattern`, ignoring case (casefold::Fold) unless `matchCase`, from
  // line `from` back to the oldest line, then on from `from` towards the screen's
  // last line, while the matches fit. An empty pattern matches nothing.
  void Search(std::u32string_view pattern, bool matchCase, std::uint64_t from = UINT64_MAX);
  // The matches made to follow the lines: those of dropped lines go, and the lines
  // pushed since the last search and the screen's rows are searched again.
  void Refresh();
  // No pattern, and the memory the matches took given back.
  void Clear();

  // The matches kept, in order.
  const std::deque<FindMatch>& Matches() const { return matches_; }
  // Whether Matches() holds every match there is; otherwise there are more than
  // MaxMatches.
  bool Complete() const;
  // How many matches lie after the last one kept, when that is known.
  std::optional<std::uint64_t> MatchesAfter() const;
  // The index of the match nearest before `point`, or, when none is, of the last of
  // all; the run kept moves back when the match lies before it. Nothing without matches.
  std::optional<std::size_t> Older(LinePoint point);
  // The same after `point`, wrapping to the first of all.
  std::optional<std::size_t> Newer(LinePoint point);
  // The matches on lines first to last, as indices [begin, end) into Matches().
  std::pair<std::size_t, std::size_t> MatchesOn(std::uint64_t first, std::uint64_t last) const;
  // The index of the last match that begins at or before `point`, or of the last of
  // all when none does; nothing without matches.
  std::optional<std::size_t> LastAtOrBefore(LinePoint point) const;

 private:
  std::uint64_t ScreenEnd() const;
  // Takes whole lines before the run into it, while they fit.
  void GrowOlder();
  // Takes whole lines after the run into it, up to line `end`, while they fit.
  void GrowNewer(std::uint64_t end);
  // An empty run at `line`, with what lies after it known or not.
  void StartRunAt(std::uint64_t line, bool afterKnown);
  // The number of matches on lines first to end - 1.
  std::uint64_t Count(std::uint64_t first, std::uint64_t end);
  // Puts the matches of one line in found_.
  void SearchRow(const GridRow& row, std::uint64_t line);
  // The row's text in NFC into text_ and cellOf_, folded unless matchCase_; its length.
  std::size_t ComposeRow(const GridRow& row);

  const CellSurface& surface_;
  std::u32string pattern_;  // folded unless matchCase_
  bool matchCase_ = false;
  // The matches of lines first_ to end_ - 1, all of them.
  std::deque<FindMatch> matches_;
  std::uint64_t first_ = 0;
  std::uint64_t end_ = 0;
  // The matches after the run: on history lines (known or not), and on the screen's.
  std::optional<std::uint64_t> afterInHistory_ = 0;
  std::uint64_t afterOnScreen_ = 0;
  std::vector<FindMatch> found_;
  // The screen's first line and its rows at the last search: lines from here on were
  // the screen's, and may have changed since.
  std::uint64_t screenLine_ = 0;
  int rows_ = 0;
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
