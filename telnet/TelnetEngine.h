#pragma once
// The telnet receive side: splits the host's bytes into terminal data and telnet
// commands, one byte at a time, and answers commands at once through the sender.
// Its state outlives connections: a command cut off by a close continues with the
// first bytes of the next connection.
#include <array>
#include <cstdint>
#include <string_view>

#include "TcpClient.h"
#include "TelnetCodes.h"
#include "Terminal.h"
#include "Trace.h"
#include "vt100.h"

namespace telnet {

// Sees the data bytes the terminal takes, as they arrive: the session log. Each call
// is a run of them, contiguous in the received batch; telnet commands are not in them.
class DataTap {
 public:
  virtual ~DataTap() = default;
  virtual void TapData(const std::uint8_t* bytes, std::size_t count) = 0;
};

// The engine's state under the names it is known by. The engine keeps it to itself;
// the window and the tests read it (TelnetEngine::State).
struct EngineState {
  static constexpr int SubnegSlots = 11;

  std::uint8_t TelnetState = StateData;
  // Never cleared: a later subnegotiation overwrites from slot 0 up, and an IAC SE
  // outside a subnegotiation re-examines what the last one left.
  std::array<std::int16_t, SubnegSlots> SubnegBuffer{};
  std::int16_t SubnegCount = 0;

  // Negotiation flags, set anew at every connect. They keep some replies from going
  // out twice; there is no other negotiation state.
  bool SentDoSga = false;
  bool SentWillSga = false;
  bool SentDoEcho = false;
  bool SentWillTermType = false;

  // The xterm emulation's own, also set anew at every connect: BINARY agreed each way
  // (the host sends binary: it said WILL and we DO; we send binary: it said DO and we
  // WILL), and the host's DO NAWS, after which every change of size is told.
  bool BinaryIn = false;
  bool BinaryOut = false;
  bool NawsAgreed = false;

  // The host said WILL ECHO, and has not said WONT ECHO since: it shows what is typed,
  // which ends the window's local echo and line editing where they are Auto.
  bool HostEchoes = false;
};

class TelnetEngine : private EngineState {
 public:
  using EngineState::SubnegSlots;

  // `trace` is the switch of the negotiation trace.
  TelnetEngine(vt100::Terminal& terminal, DataSender& sender, trace::Gate trace);

  // The dispatch step for one received byte. Data, the common case, goes straight
  // to the terminal.
  void Dispatch(std::uint8_t b) {
    if (TelnetState == StateData) [[likely]] {
      TelnetState = terminal_.ProcessDataByte(b);
      return;
    }
    DispatchCommandByte(b);
  }

  // The emulation the data goes to: the classic terminal given at construction, or,
  // while `xterm` is set, that terminal. The choice changes the negotiation too: the
  // terminal type XTERM-256COLOR, BINARY both ways, the real window size.
  void UseXterm(xterm::Terminal* xterm) { xterm_ = xterm; }
  bool InXterm() const { return xterm_ != nullptr; }
  // A raw connection, for a service that speaks no telnet (HTTP, SMTP, Redis by hand):
  // nothing is offered, answered or taken out, and every byte, 255 included, is data
  // for the terminal in force. The window sends what is typed as it is, too.
  void UseRaw(bool raw) { raw_ = raw; }
  bool IsRaw() const { return raw_; }
  // Tells the host the window's size, if it asked for it (xterm emulation).
  void SendWindowSize();

  // The dispatch step for each byte of a received batch in turn, every one handled
  // to the end before the next is looked at.
  void DispatchAll(const std::uint8_t* bytes, std::size_t count) {
    if (raw_) [[unlikely]] {
      DispatchRaw(bytes, count, nullptr);
      return;
    }
    if (xterm_) [[unlikely]] {
      DispatchXterm(bytes, count, nullptr);
      return;
    }
    // The terminal and the state stay in registers across the batch. Nothing but the
    // dispatch step touches the state; the command handlers find it in TelnetState.
    vt100::Terminal& terminal = terminal_;
    std::uint8_t state = TelnetState;
    for (std::size_t i = 0; i < count; ++i) {
      if (state == StateData) [[likely]] {
        const std::uint8_t b = bytes[i];
        if (terminal.PrintsShort(b)) [[likely]] {
          // The text the terminal would print one byte after the other, and the line's
          // end after it, it takes at once.
          i += terminal.TakeText(bytes + i, count - i) - 1;
          continue;
        }
        if (b == 27) {
          if (const std::size_t taken = terminal.TakeWholeEscape(bytes + i, count - i)) {
            i += taken - 1;
            continue;
          }
        }
        // Text in UTF-8, as much of it as prints, the terminal takes as one run too.
        state = terminal.ProcessDataAt(bytes, i, count);
      } else {
        TelnetState = state;
        DispatchCommandByte(bytes[i]);
        state = TelnetState;
      }
    }
    TelnetState = state;
  }

  // The same while the session is logged: the data bytes are also handed to `tap`,
  // in runs (a run ends where a byte starts a command, IAC outside an escape
  // sequence, or the batch ends; a doubled IAC the terminal takes as 255 is one of its
  // own), and what the terminal prints is told to its print observer. An overload of
  // its own, so that the batch without a log runs the loop above untouched; inline
  // like it, so that the terminal's drawing inlines here too.
  void DispatchAll(const std::uint8_t* bytes, std::size_t count, DataTap& tap) {
    if (raw_) [[unlikely]] {
      DispatchRaw(bytes, count, &tap);
      return;
    }
    if (xterm_) [[unlikely]] {
      DispatchXterm(bytes, count, &tap);
      return;
    }
    vt100::Terminal& terminal = terminal_;
    std::uint8_t state = TelnetState;
    std::size_t run = 0;  // where the run of data bytes being collected starts
    for (std::size_t i = 0; i < count; ++i) {
      if (state == StateData) [[likely]] {
        const std::uint8_t b = bytes[i];
        if (terminal.PrintsShort(b)) [[likely]] {
          i += terminal.TakeText<true>(bytes + i, count - i) - 1;
          continue;
        }
        if (b == 27) {
          // A sequence tells the print observer nothing.
          if (const std::size_t taken = terminal.TakeWholeEscape(bytes + i, count - i)) {
            i += taken - 1;
            continue;
          }
        }
        state = terminal.ProcessDataAt<true>(bytes, i, count);
        if (state == StateData) [[likely]] continue;
        if (i > run) tap.TapData(bytes + run, i - run);
      } else {
        TelnetState = state;
        DispatchCommandByte(bytes[i], tap);
        state = TelnetState;
      }
      run = i + 1;
    }
    TelnetState = state;
    if (count > run) tap.TapData(bytes + run, count - run);
    terminal.FlushPrinted();
  }

  // Run once the TCP connection is up: fresh negotiation flags and our opening offer
  // (none on a raw connection).
  void SendConnectOffer();

  std::uint8_t HandleCommand(std::uint8_t b);
  std::uint8_t HandleSubneg(std::uint8_t b);
  std::uint8_t HandleDo(std::uint8_t option);
  std::uint8_t HandleWill(std::uint8_t option);
  std::uint8_t HandleWont(std::uint8_t option);
  std::uint8_t HandleDont(std::uint8_t option);

  const EngineState& State() const { return *this; }

 private:
  // The xterm emulation's receive path: telnet commands are outside the data, so runs
  // between them go to the terminal whole, and a character or a sequence a command
  // cuts goes on after it. IAC IAC is a data byte 255.
  void DispatchXterm(const std::uint8_t* bytes, std::size_t count, DataTap* tap);
  // A raw connection's: the batch as it is, to the terminal in force.
  void DispatchRaw(const std::uint8_t* bytes, std::size_t count, DataTap* tap);
  void DispatchCommandByte(std::uint8_t b);
  // The same while logged: `tap` hears a doubled IAC the terminal takes as the byte 255.
  void DispatchCommandByte(std::uint8_t b, DataTap& tap);
  // IAC IAC is the data byte 255 to the classic terminal in code page 437 and UTF-8.
  bool ClassicTakesIacData() const {
    return !xterm_ && terminal_.Charset() != charset::Kind::Windows1252;
  }
  // The window size as NAWS carries it, a 255 in it doubled.
  ByteString WindowSizeMessage() const;
  void EndOfSubnegotiation();
  void Send(const ByteString& bytes) { sender_.SendData(bytes); }
  void Refuse(std::uint8_t option, std::uint8_t reply, std::string_view received);

  vt100::Terminal& terminal_;
  xterm::Terminal* xterm_ = nullptr;
  bool raw_ = false;
  DataSender& sender_;
  trace::Gate trace_;

  // Tests set up and corrupt the state through it; the program never does.
  friend class EngineProbe;
};

}  // namespace telnet
