#pragma once
// A terminal and a telnet engine wired to a recording sender and a cell grid, with
// no window: bytes in, sends and cells out.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "CellSurface.h"
#include "Charset.h"
#include "RecordingSender.h"
#include "TelnetEngine.h"
#include "Terminal.h"
#include "vt100.h"

struct RigHost : vt100::TerminalHost {
  bool receiving = false;
  bool traceVt100 = false;
  int sizedWidth = 0;
  int sizedHeight = 0;
  int timerEnables = 0;
  bool IsReceiving() const override { return receiving; }
  trace::Gate Vt100Trace() const override { return traceVt100; }
  void SizeToScreen(int w, int h) override {
    sizedWidth = w;
    sizedHeight = h;
  }
  void EnableCursorTimer() override { ++timerEnables; }
};

struct TerminalRig {
  static constexpr int CellW = 8;
  static constexpr int CellH = 16;

  TerminalRig() : surface(CellW, CellH), term(surface, host), engine(term, sender, traceTelnet) {
    term.InitTerminal();
  }

  // Feeds bytes as one batch, as the window does: cursor held around it.
  void Feed(const std::uint8_t* bytes, std::size_t count) {
    // The xterm emulation's cursor is the view's, never in the cells.
    const bool classic = !engine.InXterm();
    host.receiving = true;
    if (classic) term.CursorHold(true);
    if (tap) {
      engine.DispatchAll(bytes, count, *tap);
    } else {
      engine.DispatchAll(bytes, count);
    }
    if (classic) term.CursorHold(false);
    host.receiving = false;
  }
  void Feed(const ByteString& bytes) { Feed(bytes.data(), bytes.size()); }
  void Feed(std::string_view text) {
    ByteString bytes;
    AppendText(bytes, text);
    Feed(bytes);
  }

  // "row,column" of the cursor.
  std::string CursorAt() const {
    return std::to_string(term.State().CursorRow) + "," + std::to_string(term.State().CursorCol);
  }
  std::string ModelRow(int row) const {
    return std::string(term.State().ScreenText[row].begin(), term.State().ScreenText[row].end());
  }
  std::string AttrRow(int row) const {
    return std::string(term.State().ScreenAttr[row].begin(), term.State().ScreenAttr[row].end());
  }
  // What a row of the grid shows, in UTF-8: each cell's characters, a wide one once,
  // trailing blanks left out.
  std::string Shown(int row) const {
    ByteString utf8;
    for (int c = 0; c < surface.Columns(); ++c) {
      for (char32_t ch : surface.CellCharacters(c, row)) charset::Encode(charset::Kind::Utf8, ch, utf8);
    }
    std::string text(utf8.begin(), utf8.end());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // From now on in the xterm emulation, at xterm's own 80 by 24.
  void UseXterm() {
    term.HideCursor();
    surface.Resize(80, 24, 0, 0, xterm.DefaultBlank());
    engine.UseXterm(&xterm);
    xterm.Reset();
  }

  bool traceTelnet = false;
  // A session log's view of the batches, when set.
  telnet::DataTap* tap = nullptr;
  RigHost host;
  CellSurface surface;
  RecordingSender sender;
  vt100::Terminal term;
  telnet::TelnetEngine engine;
  xterm::TerminalHost xtermHost;
  xterm::Terminal xterm{surface, sender, xtermHost};
};

// A row of the screen as the test writes it: text padded with blanks to 80 columns.
inline std::string Padded(std::string_view text) {
  std::string row(text);
  row.resize(vt100::Columns, ' ');
  return row;
}

// Byte strings written in decimal, so rows can be checked by eye against the
// protocol's tables; `+` appends text or more bytes.
inline ByteString Bytes(std::initializer_list<int> values) {
  ByteString out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}
inline ByteString operator+(ByteString a, std::string_view text) {
  AppendText(a, text);
  return a;
}
inline ByteString operator+(ByteString a, const ByteString& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What leaves the core for one input stream.
struct Outcome {
  std::vector<ByteString> sends;
  std::string model;    // all rows of the screen model, one after the other
  std::string surface;  // all rows of the cell grid
  std::uint8_t state;
  std::string attrs;    // all rows of the model's attribute characters
  std::string cursor;
  std::vector<Cell> cells;  // the grid with colours, font flags and inversion
  std::string shown;  // what every row of the grid shows, in UTF-8, a line each
  bool operator==(const Outcome&) const = default;
};

// What a rig has made of what it was fed.
inline Outcome OutcomeOf(const TerminalRig& rig) {
  Outcome out{rig.sender.sends, {}, {}, rig.engine.State().TelnetState, {}, rig.CursorAt(), {}, {}};
  for (int r = 0; r < vt100::Rows; ++r) {
    out.model += rig.ModelRow(r);
    out.attrs += rig.AttrRow(r);
  }
  // The grid's own size: the xterm emulation's is not the classic model's.
  for (int r = 0; r < rig.surface.Rows(); ++r) {
    out.surface += rig.surface.RowText(r);
    out.shown += rig.Shown(r) + "\n";
    out.cells.insert(out.cells.end(), rig.surface.Row(r), rig.surface.Row(r) + rig.surface.Columns());
  }
  return out;
}

// Feeds `input` to a fresh rig in batches cut at the given offsets (ascending).
// `prepare` runs first, for a rig that must start from a connect offer, say; the
// sends it makes are not part of the outcome.
template <class Prepare>
Outcome FeedSplit(const ByteString& input, const std::vector<std::size_t>& cuts, Prepare prepare) {
  TerminalRig rig;
  prepare(rig);
  rig.sender.sends.clear();
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    rig.Feed(ByteString(input.begin() + static_cast<std::ptrdiff_t>(from),
                        input.begin() + static_cast<std::ptrdiff_t>(cut)));
    from = cut;
  }
  rig.Feed(ByteString(input.begin() + static_cast<std::ptrdiff_t>(from), input.end()));
  return OutcomeOf(rig);
}

inline Outcome FeedSplit(const ByteString& input, const std::vector<std::size_t>& cuts = {}) {
  return FeedSplit(input, cuts, [](TerminalRig&) {});
}

// State must live in the engine and the terminal, not in a batch: the input cut at
// each single offset, and cut at every offset, gives what it gives whole.
template <class Prepare>
void ExpectEverySplitAlike(std::string_view name, const ByteString& input, Prepare prepare) {
  const Outcome whole = FeedSplit(input, {}, prepare);
  std::vector<std::size_t> everyByte;
  for (std::size_t cut = 1; cut < input.size(); ++cut) {
    SCOPED_TRACE(std::string(name) + ", split at " + std::to_string(cut));
    EXPECT_EQ(FeedSplit(input, {cut}, prepare), whole);
    everyByte.push_back(cut);
  }
  SCOPED_TRACE(std::string(name) + ", one byte at a time");
  EXPECT_EQ(FeedSplit(input, everyByte, prepare), whole);
}
inline void ExpectEverySplitAlike(std::string_view name, const ByteString& input) {
  ExpectEverySplitAlike(name, input, [](TerminalRig&) {});
}
