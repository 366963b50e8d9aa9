// Finding text in the history and the screen of the cell grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "CellSurface.h"
#include "Finder.h"

namespace {

constexpr int kW = 8;
constexpr int kH = 16;
constexpr int kColumns = CellSurface::DefaultColumns;
const PixelRect kScreen{0, 0, kColumns * kW, CellSurface::DefaultRows * kH};

// Lines written at the bottom row, each after a scroll, as a host's output scrolls.
// The grid starts with 25 blank rows, which the first 25 scrolls push into the
// history, so the k-th line given (from 0) is absolute line k + 25.
void Output(CellSurface& s, const std::vector<std::u32string>& lines) {
  for (const std::u32string& line : lines) {
    s.ScrollRect(-kH, kScreen, kScreen, nullptr);
    const std::uint8_t blank = ' ';
    for (int c = 0; c < kColumns; ++c) s.TextOut(c * kW, 24 * kH, &blank, 1);
    int col = 0;
    for (std::size_t i = 0; i < line.size() && col < kColumns; ++i) {
      const char32_t ch = line[i];
      if (ch < 0x80) {
        const auto byte = static_cast<std::uint8_t>(ch);
        s.TextOut(col++ * kW, 24 * kH, &byte, 1);
      } else if (ch >= 0x300 && ch < 0x370) {
        // A combining mark joins the character before, in its cell.
        Cluster cluster{line[i - 1], {ch}};
        s.CharacterOut((col - 1) * kW, 24 * kH, cluster, 1);
      } else {
        const int width = ch >= 0x1100 ? 2 : 1;
        s.CharacterOut(col * kW, 24 * kH, Cluster{ch}, width);
        col += width;
      }
    }
  }
}

std::vector<FindMatch> Find(const CellSurface& s, std::u32string_view pattern, bool matchCase) {
  Finder finder(s);
  finder.Search(pattern, matchCase);
  return {finder.Matches().begin(), finder.Matches().end()};
}

FindMatch At(std::uint64_t k, int column, int cells) { return {{k + 25, column}, cells}; }

TEST(Finder, FindsTheTextTheCellsShow) {
  struct Row {
    const char* name;
    std::vector<std::u32string> lines;  // 30: lines 0 to 4 end in the history
    std::u32string pattern;
    bool matchCase;
    std::vector<FindMatch> matches;
  };
  std::vector<std::u32string> filler(30, U"filler");
  const auto with = [&](std::vector<std::pair<int, std::u32string>> set) {
    std::vector<std::u32string> lines = filler;
    for (auto& [k, text] : set) lines[static_cast<std::size_t>(k)] = text;
    return lines;
  };
  const Row rows[] = {
      {"case ignored", with({{2, U"Hello HELLO hello"}}), U"hello", false,
       {At(2, 0, 5), At(2, 6, 5), At(2, 12, 5)}},
      {"case matched", with({{2, U"Hello HELLO hello"}}), U"HELLO", true, {At(2, 6, 5)}},
      {"folding beyond ASCII",
       with({{3, U"\u00C9T\u00C9 \u00E9t\u00E9 \u0394\u03AC\u03C3\u03BF\u03C2 \u0416\u0416 \u0436\u0436"}}),
       U"\u00E9T\u00E9", false, {At(3, 0, 3), At(3, 4, 3)}},
      {"Greek and Cyrillic", with({{3, U"\u0394\u0391\u03A3\u039F\u03A3 \u0436\u0416"}}),
       U"\u03B4\u03B1\u03C3\u03BF\u03C2 \u0416\u0436", false, {At(3, 0, 8)}},
      {"the last history line and the first screen line, in order",
       with({{4, U"boundary"}, {5, U"  boundary"}}), U"boundary", false, {At(4, 0, 8), At(5, 2, 8)}},
      {"matches do not overlap", with({{4, U"aaaaa"}}), U"aa", false, {At(4, 0, 2), At(4, 2, 2)}},
      {"blanks are text too", with({{4, U"a  b"}}), U"a  b", false, {At(4, 0, 4)}},
      {"a pattern that matches nothing", filler, U"nowhere", false, {}},
      {"a pattern longer than a row", with({{4, std::u32string(80, U'a')}}), std::u32string(81, U'a'),
       false, {}},
      {"an empty pattern", filler, U"", false, {}},
      {"a wide character covers both its cells",
       with({{7, U"\u65E5\u672C\u8A9E text"}}), U"\u672C\u8A9E", false, {At(7, 2, 4)}},
      {"a mark is part of its cell's character", with({{7, U"cafe\u0301 cafe"}}), U"cafe\u0301", false,
       {At(7, 0, 4)}},
      // Canonically equivalent texts match: "é" as one character or as "e" and its
      // accent. So "cafe" finds neither form of "café", as it never found the first.
      {"a character is not found without its mark", with({{7, U"cafe\u0301 caf\u00E9"}}), U"cafe",
       false, {}},
      {"precomposed finds decomposed", with({{7, U"cafe\u0301 caf\u00E9"}}), U"caf\u00E9", false,
       {At(7, 0, 4), At(7, 5, 4)}},
      {"decomposed finds precomposed", with({{7, U"cafe\u0301 caf\u00E9"}}), U"cafe\u0301", true,
       {At(7, 0, 4), At(7, 5, 4)}},
      {"composed, then folded", with({{7, U"CAFE\u0301!"}}), U"caf\u00E9!", false, {At(7, 0, 5)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CellSurface s(kW, kH);
    Output(s, row.lines);
    ASSERT_EQ(s.ScreenLine(), 30u);  // 25 blank lines and lines 0 to 4 went
    EXPECT_EQ(Find(s, row.pattern, row.matchCase), row.matches);
  }
}

// Lines that enter the history are searched once; the screen's rows, which change,
// on every refresh; dropped lines lose their matches.
TEST(Finder, RefreshFollowsTheLines) {
  CellSurface s(kW, kH);
  s.Scrollback().SetLimit(10);
  Output(s, std::vector<std::u32string>(40, U"x"));  // lines 25 to 64
  Finder finder(s);
  finder.Search(U"x", false);
  ASSERT_EQ(finder.Matches().size(), 10u + 25u);  // lines 30 to 39 kept, 40 to 64 shown

  // Five more lines push five older ones out; then the screen's top row is written
  // over, which takes its match away.
  Output(s, std::vector<std::u32string>(5, U"y x"));  // lines 65 to 69
  const std::uint8_t z = 'z';
  s.TextOut(0, 0, &z, 1);  // line 45
  finder.Refresh();
  std::vector<FindMatch> expected;
  for (std::uint64_t line = 35; line <= 69; ++line) {
    if (line != 45) expected.push_back({{line, line >= 65 ? 2 : 0}, 1});
  }
  EXPECT_EQ(std::vector<FindMatch>(finder.Matches().begin(), finder.Matches().end()), expected);
}

TEST(Finder, TheMatchAtOrBeforeAPointWrapsToTheLast) {
  CellSurface s(kW, kH);
  Output(s, {U"a", U"b a", U"c", U"a"});
  Finder finder(s);
  finder.Search(U"a", false);
  ASSERT_EQ(finder.Matches().size(), 3u);
  // Lines 25 "a", 26 "b a", 27 "c", 28 "a".
  const struct {
    LinePoint point;
    std::size_t index;
  } rows[] = {
      {{25, 0}, 0}, {{26, 1}, 0}, {{26, 2}, 1}, {{27, 79}, 1}, {{28, 0}, 2}, {{60, 0}, 2},
      {{24, 79}, 2},  // before the first: the last of all
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.point.Line) + "," + std::to_string(row.point.Column));
    EXPECT_EQ(finder.LastAtOrBefore(row.point), row.index);
  }
  finder.Search(U"none", false);
  EXPECT_FALSE(finder.LastAtOrBefore({28, 0}).has_value());
}

// A history with more matches than are kept: the run kept stays bounded, and stepping
// either way still reaches every match once, in order, before it wraps around.
TEST(Finder, KeepsABoundedRunAndStillStepsThroughEveryMatch) {
  constexpr int kLines = 2500;  // with the 25 blank rows pushed first, 2525 lines
  constexpr int kEach = 5;      // "x" five times a line: 12,500 matches
  CellSurface s(kW, kH);
  s.Scrollback().SetLimit(5000);
  Output(s, std::vector<std::u32string>(kLines, U"x x x x x"));
  const std::size_t total = static_cast<std::size_t>(kLines) * kEach;
  Finder finder(s);
  finder.Search(U"x", false);
  ASSERT_GT(total, Finder::MaxMatches);
  EXPECT_LE(finder.Matches().size(), Finder::MaxMatches);
  EXPECT_FALSE(finder.Complete());
  EXPECT_EQ(finder.MatchesAfter(), 0u);
  ASSERT_FALSE(finder.Matches().empty());
  EXPECT_EQ(finder.Matches().back(), (FindMatch{{s.ScreenLine() + 24, 8}, 1}));

  for (const bool older : {true, false}) {
    SCOPED_TRACE(older ? "older" : "newer");
    // From the newest match back (or the oldest on), every match once, then around.
    FindMatch at = older ? FindMatch{{s.ScreenLine() + 24, 8}, 1} : FindMatch{{25, 0}, 1};
    if (!older) {
      const std::optional<std::size_t> first = finder.Newer({s.ScreenLine() + 24, 8});
      ASSERT_TRUE(first);
      at = finder.Matches()[*first];
      ASSERT_EQ(at, (FindMatch{{25, 0}, 1}));
    }
    std::size_t steps = 1;
    for (;; ++steps) {
      const std::optional<std::size_t> next =
          older ? finder.Older(at.Start) : finder.Newer(at.Start);
      ASSERT_TRUE(next);
      ASSERT_LE(finder.Matches().size(), Finder::MaxMatches);
      const FindMatch match = finder.Matches()[*next];
      if (older ? !(match.Start < at.Start) : !(at.Start < match.Start)) {
        // Around: back at the first one stepped from.
        EXPECT_EQ(match.Start, (older ? LinePoint{s.ScreenLine() + 24, 8} : LinePoint{25, 0}));
        break;
      }
      ASSERT_LE(steps, total);
      at = match;
    }
    EXPECT_EQ(steps, total);
  }
  finder.Clear();
  EXPECT_TRUE(finder.Matches().empty());
}

// The match shown is counted from the newest: those after the run kept are counted as
// the run moves back, and as output brings more.
TEST(Finder, CountsTheMatchesAfterTheRunAsItMovesAndAsOutputComes) {
  CellSurface s(kW, kH);
  s.Scrollback().SetLimit(5000);
  Output(s, std::vector<std::u32string>(2500, U"x x x x x"));
  Finder finder(s);
  finder.Search(U"x", false);
  const auto ordinal = [&finder](std::size_t index) {
    return *finder.MatchesAfter() + finder.Matches().size() - index;
  };
  FindMatch at = finder.Matches().back();
  for (std::size_t k = 2; k <= Finder::MaxMatches + 7; ++k) {
    const std::size_t index = *finder.Older(at.Start);
    at = finder.Matches()[index];
    ASSERT_TRUE(finder.MatchesAfter());
    ASSERT_EQ(ordinal(index), k);
  }
  // Three lines of two more matches each come, with what scrolls.
  Output(s, std::vector<std::u32string>(3, U"x x"));
  finder.Refresh();
  const auto index = std::find(finder.Matches().begin(), finder.Matches().end(), at);
  ASSERT_NE(index, finder.Matches().end());
  ASSERT_TRUE(finder.MatchesAfter());
  EXPECT_EQ(ordinal(static_cast<std::size_t>(index - finder.Matches().begin())),
            Finder::MaxMatches + 7 + 6);
}

// A search that starts scrolled back keeps the matches at and before where it starts.
TEST(Finder, ASearchFromALineKeepsTheMatchesBeforeIt) {
  CellSurface s(kW, kH);
  s.Scrollback().SetLimit(5000);
  Output(s, std::vector<std::u32string>(2500, U"x x x x x"));
  Finder finder(s);
  finder.Search(U"x", false, 1000);
  const std::optional<std::size_t> index = finder.LastAtOrBefore({1000, 79});
  ASSERT_TRUE(index);
  EXPECT_EQ(finder.Matches()[*index], (FindMatch{{1000, 8}, 1}));
  EXPECT_LE(finder.Matches().size(), Finder::MaxMatches);
  EXPECT_EQ(finder.MatchesAfter(), std::nullopt);  // not counted from there on
}

}  // namespace
