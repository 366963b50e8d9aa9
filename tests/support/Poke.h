#pragma once
// Tests set up and corrupt the terminal's and the engine's state through these (a
// tab stop table as a case needs it, a cursor off the screen to prove a check can
// fail); the program reads that state and never writes it from outside.
#include "TelnetEngine.h"
#include "vt100.h"

namespace vt100 {
class TerminalProbe {
 public:
  static TerminalState& State(Terminal& terminal) { return terminal; }
};
}  // namespace vt100

namespace telnet {
class EngineProbe {
 public:
  static EngineState& State(TelnetEngine& engine) { return engine; }
};
}  // namespace telnet

inline vt100::TerminalState& Poke(vt100::Terminal& terminal) { return vt100::TerminalProbe::State(terminal); }
inline telnet::EngineState& Poke(telnet::TelnetEngine& engine) { return telnet::EngineProbe::State(engine); }
