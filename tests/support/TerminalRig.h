#pragma once
// A terminal and a telnet engine wired to a recording sender and a cell grid, with
// no window: bytes in, sends and cells out.
#include <initializer_list>
#include <string>
#include <string_view>

#include "CellSurface.h"
#include "RecordingSender.h"
#include "TelnetEngine.h"
#include "vt100.h"

struct RigHost : vt100::TerminalHost {
  bool receiving = false;
  bool traceVt100 = false;
  int sizedWidth = 0;
  int sizedHeight = 0;
  int timerEnables = 0;
  bool IsReceiving() const override { return receiving; }
  bool IsTracingVt100() const override { return traceVt100; }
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
  void Feed(const ByteString& bytes) {
    host.receiving = true;
    term.CursorHold(true);
    for (std::uint8_t b : bytes) engine.Dispatch(b);
    term.CursorHold(false);
    host.receiving = false;
  }
  void Feed(std::string_view text) {
    ByteString bytes;
    AppendText(bytes, text);
    Feed(bytes);
  }

  std::string ModelRow(int row) const {
    return std::string(term.ScreenText[row].begin(), term.ScreenText[row].end());
  }
  std::string AttrRow(int row) const {
    return std::string(term.ScreenAttr[row].begin(), term.ScreenAttr[row].end());
  }

  bool traceTelnet = false;
  RigHost host;
  CellSurface surface;
  RecordingSender sender;
  vt100::Terminal term;
  telnet::TelnetEngine engine;
};

// A row of the screen as the test writes it: text padded with blanks to 80 columns.
inline std::string Padded(std::string_view text) {
  std::string row(text);
  row.resize(vt100::Columns, ' ');
  return row;
}
