#pragma once
// The receive path without a window, as the benchmarks and the workload generator
// run it: the telnet engine over a terminal of either emulation over a cell grid, its
// replies dropped.
#include "CellSurface.h"
#include "Charset.h"
#include "TelnetEngine.h"
#include "Terminal.h"
#include "vt100.h"

struct ReceiveRig {
  struct NullSender : DataSender {
    void SendData(const ByteString&) override {}
  };
  struct Host : vt100::TerminalHost {
    bool receiving = false;
    bool IsReceiving() const override { return receiving; }
  };

  explicit ReceiveRig(charset::Kind kind, int historyLines = History::DefaultLimit,
                      bool useXterm = false) {
    surface.Scrollback().SetLimit(historyLines);
    term.InitTerminal();
    term.SetCharset(kind);
    if (useXterm) {
      // As the window starts it: xterm's 80 by 24, the classic cursor block gone.
      term.HideCursor();
      surface.Resize(80, 24, 0, 0, xterm.DefaultBlank());
      engine.UseXterm(&xterm);
      xterm.Reset();
      xterm.SetCharset(kind);
    }
  }

  Host host;
  CellSurface surface{8, 16};
  NullSender sender;
  bool trace = false;
  vt100::Terminal term{surface, host};
  telnet::TelnetEngine engine{term, sender, trace};
  xterm::TerminalHost xtermHost;
  xterm::Terminal xterm{surface, sender, xtermHost};
};
