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

void Finder::Search(std::u32string_view pattern, bool matchCase, std::uint64_t from) {
  // Both sides in NFC, then folded: "é" typed finds "e" and its accent on the screen.
  pattern_ = unicode::ToNfc(pattern);
  matchCase_ = matchCase;
  if (!matchCase_) {
    for (char32_t& ch : pattern_) ch = casefold::Fold(ch);
  }
  screenLine_ = surface_.ScreenLine();
  rows_ = surface_.Rows();
  const std::uint64_t end = ScreenEnd();
  const std::uint64_t at =
      std::clamp(from == UINT64_MAX ? end : from + 1, surface_.FirstLine(), end);
  StartRunAt(at, at == end);
  GrowOlder();
  GrowNewer(end);
}

void Finder::Clear() {
  pattern_.clear();
  std::deque<FindMatch>().swap(matches_);
  std::vector<FindMatch>().swap(found_);
  std::vector<char32_t>().swap(text_);
  std::vector<std::uint16_t>().swap(cellOf_);
  first_ = end_ = 0;
  afterInHistory_ = 0;
  afterOnScreen_ = 0;
}

std::uint64_t Finder::ScreenEnd() const {
  return surface_.ScreenLine() + static_cast<unsigned>(surface_.Rows());
}

bool Finder::Complete() const { return first_ <= surface_.FirstLine() && end_ >= ScreenEnd(); }

std::optional<std::uint64_t> Finder::MatchesAfter() const {
  if (!afterInHistory_) return std::nullopt;
  return *afterInHistory_ + afterOnScreen_;
}

void Finder::StartRunAt(std::uint64_t line, bool afterKnown) {
  matches_.clear();
  first_ = end_ = line;
  afterInHistory_ = afterKnown ? std::optional<std::uint64_t>(0) : std::nullopt;
  afterOnScreen_ = 0;
}

void Finder::GrowOlder() {
  if (pattern_.empty()) return;
  const std::uint64_t oldest = surface_.FirstLine();
  while (first_ > oldest) {
    SearchRow(surface_.LineRow(first_ - 1), first_ - 1);
    if (!matches_.empty() && matches_.size() + found_.size() > MaxMatches) return;
    matches_.insert(matches_.begin(), found_.begin(), found_.end());
    --first_;
  }
}

void Finder::GrowNewer(std::uint64_t end) {
  if (pattern_.empty()) return;
  end = std::min(end, ScreenEnd());
  while (end_ < end) {
    SearchRow(surface_.LineRow(end_), end_);
    if (!matches_.empty() && matches_.size() + found_.size() > MaxMatches) return;
    matches_.insert(matches_.end(), found_.begin(), found_.end());
    // The line was counted among those after the run.
    if (end_ < screenLine_) {
      if (afterInHistory_) {
        *afterInHistory_ -= std::min<std::uint64_t>(*afterInHistory_, found_.size());
      }
    } else {
      afterOnScreen_ -= std::min<std::uint64_t>(afterOnScreen_, found_.size());
    }
    ++end_;
  }
  if (end_ >= ScreenEnd()) {
    afterInHistory_ = 0;
    afterOnScreen_ = 0;
  }
}

std::uint64_t Finder::Count(std::uint64_t first, std::uint64_t end) {
  std::uint64_t count = 0;
  if (pattern_.empty()) return 0;
  for (std::uint64_t line = first; line < end; ++line) {
    SearchRow(surface_.LineRow(line), line);
    count += found_.size();
  }
  return count;
}

void Finder::Refresh() {
  if (pattern_.empty()) return;
  const std::uint64_t oldest = surface_.FirstLine();
  const std::uint64_t oldScreen = screenLine_;
  const bool reachedEnd = end_ >= oldScreen + static_cast<unsigned>(rows_);
  screenLine_ = surface_.ScreenLine();
  rows_ = surface_.Rows();
  const std::uint64_t end = ScreenEnd();
  // Lines from here on may have changed: the screen's rows, and history lines that
  // became rows again when the screen grew.
  const std::uint64_t changed = std::min(oldScreen, screenLine_);

  while (!matches_.empty() && matches_.front().Start.Line < oldest) matches_.pop_front();
  first_ = std::max(first_, oldest);
  if (end_ < first_) {
    // The whole run was dropped, and some of what lay after it.
    StartRunAt(first_, false);
  }
  if (end_ > changed) {
    while (!matches_.empty() && matches_.back().Start.Line >= changed) matches_.pop_back();
    const std::uint64_t until = reachedEnd ? end : std::min(end_, end);
    end_ = std::max(changed, first_);
    GrowNewer(until);
    if (end_ < end) {
      afterInHistory_ = end_ < screenLine_ ? Count(end_, screenLine_) : 0;
      afterOnScreen_ = Count(std::max(end_, screenLine_), end);
    }
  } else if (afterInHistory_) {
    // The run lies before every line that changed: what lay after it in the history
    // still does, with the lines that went there or came back from it.
    if (screenLine_ >= oldScreen) {
      *afterInHistory_ += Count(oldScreen, screenLine_);
    } else {
      *afterInHistory_ -= std::min(*afterInHistory_, Count(screenLine_, oldScreen));
    }
    afterOnScreen_ = Count(screenLine_, end);
  }
  // Room left by dropped lines, or lines that came: taken into the run while they fit.
  if (matches_.empty() && !Complete()) StartRunAt(end, true);
  GrowOlder();
  GrowNewer(end);
}

std::optional<std::size_t> Finder::Older(LinePoint point) {
  // Output since the last refresh moved the screen: the counts follow it first.
  if (surface_.ScreenLine() != screenLine_ || surface_.Rows() != rows_) Refresh();
  const auto before = [this, point]() -> std::optional<std::size_t> {
    const auto at = std::lower_bound(matches_.begin(), matches_.end(), point,
                                     [](const FindMatch& m, LinePoint p) { return m.Start < p; });
    if (at == matches_.begin()) return std::nullopt;
    return static_cast<std::size_t>(at - matches_.begin()) - 1;
  };
  if (const auto index = before()) return index;
  if (first_ > surface_.FirstLine()) {
    // The run moves back, and the lines it held are after it.
    const std::size_t onScreen = matches_.size() - MatchesOn(screenLine_, UINT64_MAX - 1).first;
    if (afterInHistory_) *afterInHistory_ += matches_.size() - onScreen;
    afterOnScreen_ += onScreen;
    matches_.clear();
    end_ = first_;
    GrowOlder();
    GrowNewer(ScreenEnd());
    if (const auto index = before()) return index;
  }
  // Nothing before it: the last of all.
  if (end_ < ScreenEnd()) {
    StartRunAt(ScreenEnd(), true);
    GrowOlder();
  }
  if (matches_.empty()) return std::nullopt;
  return matches_.size() - 1;
}

std::optional<std::size_t> Finder::Newer(LinePoint point) {
  if (surface_.ScreenLine() != screenLine_ || surface_.Rows() != rows_) Refresh();
  const auto after = [this, point]() -> std::optional<std::size_t> {
    const auto at = std::upper_bound(matches_.begin(), matches_.end(), point,
                                     [](LinePoint p, const FindMatch& m) { return p < m.Start; });
    if (at == matches_.end()) return std::nullopt;
    return static_cast<std::size_t>(at - matches_.begin());
  };
  if (const auto index = after()) return index;
  if (end_ < ScreenEnd()) {
    // The run moves on to the lines after it.
    matches_.clear();
    first_ = end_;
    GrowNewer(ScreenEnd());
    if (const auto index = after()) return index;
  }
  // Nothing after it: the first of all.
  if (first_ > surface_.FirstLine()) {
    StartRunAt(surface_.FirstLine(), false);
    GrowNewer(ScreenEnd());
  }
  if (matches_.empty()) return std::nullopt;
  return 0;
}

void Finder::SearchRow(const GridRow& row, std::uint64_t line) {
  found_.clear();
  const int columns = row.Width;
  const std::size_t most = static_cast<std::size_t>(columns) * (1 + Cluster::MaxMarks);
  if (text_.size() < most) {
    text_.resize(most);
    cellOf_.resize(most);
  }
  const Cell* cells = row.Cells();
  const ByteTable& shown = ShownBytes(!matchCase_);
  // Without clusters each cell is one character, and a character's index is its cell.
  const bool byCell = !row.HasClusters();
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
      ForEachCellCharacter(row, c, [&](char32_t ch) {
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
      found_.push_back({{line, static_cast<int>(at)}, static_cast<int>(size)});
      continue;
    }
    const int from = cellOf_[at];
    int to = cellOf_[at + size - 1];
    // A wide character's right half holds no character of its own, but is its cell.
    if (cells[to].Flags & CellWideLeft) ++to;
    found_.push_back({{line, from}, to - from + 1});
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
