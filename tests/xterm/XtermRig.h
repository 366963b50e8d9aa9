#pragma once
// The xterm emulation on a cell grid of a chosen size, with a recording sender and a
// recording window: bytes in, cells, cursor, replies and what the window was told out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CellSurface.h"
#include "CellText.h"
#include "Charset.h"
#include "RecordingSender.h"
#include "Terminal.h"

namespace xterm_test {

struct RecordingHost : xterm::TerminalHost {
  void Bell() override { ++bells; }
  void TitleChanged(const std::string& title) override { titles.push_back(title); }
  void ModesChanged() override { ++modeChanges; }
  int bells = 0;
  int modeChanges = 0;
  std::vector<std::string> titles;
};

struct XtermRig {
  XtermRig(int columns, int rows, charset::Kind kind = charset::Kind::Utf8)
      : grid(8, 16), term(grid, replies, host) {
    term.Resize(columns, rows);
    term.Reset();
    term.SetCharset(kind);
    host.modeChanges = 0;
  }
  void Feed(std::string_view bytes) {
    term.Receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  // What a row shows in UTF-8: each cell's characters, a wide one once, trailing
  // blanks left out.
  std::string Shown(int row) const {
    std::string text;
    for (int c = 0; c < grid.Columns(); ++c) {
      for (char32_t ch : grid.CellCharacters(c, row)) charset::AppendUtf8(ch, text);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows;
    for (int r = 0; r < grid.Rows(); ++r) rows.push_back(Shown(r));
    return rows;
  }
  // The replies, one string a send.
  std::vector<std::string> Replies() const {
    std::vector<std::string> out;
    for (const ByteString& s : replies.sends) out.emplace_back(s.begin(), s.end());
    return out;
  }

  CellSurface grid;
  RecordingSender replies;
  RecordingHost host;
  xterm::Terminal term;
};

// Everything a host or a person can tell about the terminal after a stream: compared
// whole between a stream fed at once and the same stream cut anywhere.
struct Snapshot {
  std::vector<Cell> cells;
  std::vector<std::u32string> characters;
  std::vector<std::u32string> history;
  int col = 0;
  int row = 0;
  std::vector<std::string> replies;
  std::vector<std::string> titles;
  int bells = 0;
  xterm::Modes modes;
  bool alternate = false;
  bool operator==(const Snapshot& o) const {
    const auto sameModes = [](const xterm::Modes& a, const xterm::Modes& b) {
      return a.ApplicationCursor == b.ApplicationCursor &&
             a.ApplicationKeypad == b.ApplicationKeypad && a.BracketedPaste == b.BracketedPaste &&
             a.MouseTracking == b.MouseTracking && a.MouseSgr == b.MouseSgr &&
             a.CursorVisible == b.CursorVisible && a.Shape == b.Shape &&
             a.CursorBlinks == b.CursorBlinks;
    };
    return cells == o.cells && characters == o.characters && history == o.history && col == o.col &&
           row == o.row && replies == o.replies && titles == o.titles && bells == o.bells &&
           sameModes(modes, o.modes) && alternate == o.alternate;
  }
};

inline Snapshot Take(const XtermRig& rig) {
  Snapshot s;
  const CellSurface& g = rig.grid;
  for (int r = 0; r < g.Rows(); ++r) {
    for (int c = 0; c < g.Columns(); ++c) {
      s.cells.push_back(g.At(c, r));
      s.characters.push_back(g.CellCharacters(c, r));
    }
  }
  for (std::uint64_t line = g.FirstLine(); line < g.ScreenLine(); ++line) {
    const GridRow& row = g.LineRow(line);
    std::u32string text;
    for (int c = 0; c < row.Width; ++c) AppendCellCharacters(row, c, text);
    s.history.push_back(text);
  }
  s.col = rig.term.CursorCol();
  s.row = rig.term.CursorRow();
  s.replies = rig.Replies();
  s.titles = rig.host.titles;
  s.bells = rig.host.bells;
  s.modes = rig.term.GetModes();
  s.alternate = g.OnAlternateScreen();
  return s;
}

// The stream fed to a fresh rig in pieces cut at `cuts` (ascending).
inline Snapshot FeedCut(int columns, int rows, charset::Kind kind, std::string_view bytes,
                        const std::vector<std::size_t>& cuts) {
  XtermRig rig(columns, rows, kind);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    rig.Feed(bytes.substr(from, cut - from));
    from = cut;
  }
  rig.Feed(bytes.substr(from));
  return Take(rig);
}

// Where a split of the stream shows anything else than the whole, or "" when every
// single cut and the stream a byte at a time agree with it.
inline std::string SplitThatDiffers(int columns, int rows, charset::Kind kind,
                                    std::string_view bytes) {
  const Snapshot whole = FeedCut(columns, rows, kind, bytes, {});
  std::vector<std::size_t> every;
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    if (!(FeedCut(columns, rows, kind, bytes, {cut}) == whole))
      return "cut at " + std::to_string(cut);
    every.push_back(cut);
  }
  if (!(FeedCut(columns, rows, kind, bytes, every) == whole)) return "a byte at a time";
  return "";
}

}  // namespace xterm_test
