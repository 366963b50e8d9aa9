#pragma once
// A terminal whose text outputs are recorded on their way to a cell grid, for the
// rules that count them (one text output per run of cells alike).
#include <string_view>

#include "CellSurface.h"
#include "RecordingSurface.h"
#include "TerminalRig.h"
#include "vt100.h"

struct RepaintRig {
  // Without `init`, the terminal is left as constructed, before its first InitTerminal.
  explicit RepaintRig(bool init = true)
      : surface(TerminalRig::CellW, TerminalRig::CellH), recorder(surface), term(recorder, host) {
    if (init) term.InitTerminal();
  }
  // Feeds bytes as a received batch does: cursor held around them.
  void Feed(std::string_view bytes) {
    host.receiving = true;
    term.CursorHold(true);
    for (char b : bytes) term.ProcessDataByte(static_cast<std::uint8_t>(b));
    term.CursorHold(false);
    host.receiving = false;
  }
  RigHost host;
  CellSurface surface;
  RecordingSurface recorder;
  vt100::Terminal term;
};
