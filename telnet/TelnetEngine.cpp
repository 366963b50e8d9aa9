#include "TelnetEngine.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "TraceTexts.h"

namespace telnet {
namespace {

// Options the trace has a name for; the handlers trace the others (and 39).
bool IsNamedOption(std::uint8_t option) {
  switch (option) {
    case OptBinary: case OptEcho: case OptSuppressGoAhead: case OptStatus:
    case OptTimingMark: case OptTerminalType: case OptNaws: case OptTerminalSpeed:
    case OptToggleFlowControl: case OptLinemode: case OptXDisplayLocation:
    case OptEnviron: case OptAuthentication: case OptNewEnviron:
      return true;
    default:
      return false;
  }
}

// The terminal type the xterm emulation announces; hosts take TERM from it, lowercased.
constexpr std::string_view kXtermType = "XTERM-256COLOR";

ByteString Message(std::initializer_list<std::uint8_t> head, std::string_view text = {},
                   std::initializer_list<std::uint8_t> tail = {}) {
  ByteString out(head);
  AppendText(out, text);
  out.insert(out.end(), tail);
  return out;
}

}  // namespace

TelnetEngine::TelnetEngine(vt100::Terminal& terminal, DataSender& sender, trace::Gate trace)
    : terminal_(terminal), sender_(sender), trace_(trace) {}

void TelnetEngine::DispatchXterm(const std::uint8_t* bytes, std::size_t count, DataTap* tap) {
  const std::uint8_t* p = bytes;
  const std::uint8_t* const end = bytes + count;
  while (p < end) {
    if (TelnetState == StateData) {
      const auto* iac = static_cast<const std::uint8_t*>(std::memchr(p, IAC, static_cast<std::size_t>(end - p)));
      const std::uint8_t* const stop = iac ? iac : end;
      if (stop > p) {
        const auto n = static_cast<std::size_t>(stop - p);
        if (tap) tap->TapData(p, n);
        xterm_->Receive(p, n);
      }
      if (!iac) return;
      TelnetState = StateCommand;
      p = iac + 1;
      continue;
    }
    const std::uint8_t b = *p++;
    if (TelnetState == StateCommand && b == IAC) {
      // IAC IAC: the data byte 255.
      if (tap) tap->TapData(&b, 1);
      xterm_->Receive(&b, 1);
      TelnetState = StateData;
      continue;
    }
    DispatchCommandByte(b);
  }
}

void TelnetEngine::DispatchRaw(const std::uint8_t* bytes, std::size_t count, DataTap* tap) {
  if (tap) tap->TapData(bytes, count);
  if (xterm_) {
    xterm_->Receive(bytes, count);
    return;
  }
  vt100::Terminal& terminal = terminal_;
  for (std::size_t i = 0; i < count; ++i) {
    // The classic data path takes 255 for IAC; here it is a character like any other.
    const std::uint8_t next =
        tap ? terminal.ProcessDataByte<true>(bytes[i]) : terminal.ProcessDataByte(bytes[i]);
    if (next != StateData) terminal.ReceiveByte255();
  }
  if (tap) terminal.FlushPrinted();
}

ByteString TelnetEngine::WindowSizeMessage() const {
  ByteString out{IAC, SB, OptNaws};
  const CellSurface& grid = xterm_->Grid();
  for (const int value : {grid.Columns(), grid.Rows()}) {
    for (const auto byte : {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)}) {
      out.push_back(byte);
      if (byte == IAC) out.push_back(IAC);
    }
  }
  out.push_back(IAC);
  out.push_back(SE);
  return out;
}

void TelnetEngine::SendWindowSize() {
  if (xterm_ && NawsAgreed) Send(WindowSizeMessage());
}

// Every state but StateData; Dispatch handles that one itself.
void TelnetEngine::DispatchCommandByte(std::uint8_t b, DataTap& tap) {
  const bool iacIac = TelnetState == StateCommand && b == IAC;
  DispatchCommandByte(b);
  if (iacIac && ClassicTakesIacData()) tap.TapData(&b, 1);
}

void TelnetEngine::DispatchCommandByte(std::uint8_t b) {
  std::uint8_t next;
  switch (TelnetState) {
    case StateCommand: next = HandleCommand(b); break;
    case StateDo: next = HandleDo(b); break;
    case StateWill: next = HandleWill(b); break;
    case StateWont: next = HandleWont(b); break;
    case StateSubneg: next = HandleSubneg(b); break;
    case StateDont: next = HandleDont(b); break;
    default:
      // No handler returns another code; should one ever appear, the byte is dropped.
      trace_.Line(text::InvalidStateBefore, TelnetState, text::InvalidStateAfter);
      return;
  }
  TelnetState = next;
}

std::uint8_t TelnetEngine::HandleCommand(std::uint8_t b) {
  switch (b) {
    case DO: return StateDo;
    case DONT: return StateDont;
    case WILL: return StateWill;
    case WONT: return StateWont;
    case SB:
      SubnegCount = 0;
      return StateSubneg;
    case SE:
      EndOfSubnegotiation();
      if (!xterm_) terminal_.EndCharacter();
      return StateData;
    case IAC:
      // The data byte 255, where the classic terminal's character set makes it a
      // character of its own; in Windows-1252 a doubled IAC is dropped.
      if (ClassicTakesIacData()) terminal_.ReceiveByte255();
      return StateData;
    default:
      // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA and anything below 240.
      return StateData;
  }
}

std::uint8_t TelnetEngine::HandleSubneg(std::uint8_t b) {
  if (b == IAC) return StateCommand;
  // Bytes past the last slot are dropped; the next IAC still ends the collection.
  if (SubnegCount < SubnegSlots) {
    SubnegBuffer[SubnegCount] = b;
    trace_.Line(text::SbSlotBefore, SubnegCount, text::SbSlotAfter, b);
    ++SubnegCount;
  }
  return StateSubneg;
}

void TelnetEngine::EndOfSubnegotiation() {
  if (SubnegBuffer[0] == OptTerminalType && SubnegBuffer[1] == SEND) {
    Send(Message({IAC, SB, OptTerminalType, IS}, xterm_ ? kXtermType : "DEC-VT100", {IAC, SE}));
    trace_.Line(text::SentSbTermType);
  } else if (SubnegBuffer[0] == OptTerminalSpeed && SubnegBuffer[1] == SEND) {
    // The WILL names SE, the code of the byte being handled, not TERMINAL-SPEED;
    // hosts refuse it with DONT 240, which the DONT handler ignores.
    Send({IAC, WILL, SE});
    Send(Message({IAC, SB, OptTerminalSpeed, IS}, "57600,57600", {IAC, SE}));
    trace_.Line(text::SentSbTermSpeed);
  }
}

void TelnetEngine::SendConnectOffer() {
  // The offer already asks for ECHO and SUPPRESS-GO-AHEAD, so the host's WILL for
  // either needs no answer.
  SentWillSga = false;
  SentWillTermType = false;
  SentDoSga = true;
  SentDoEcho = true;
  BinaryIn = false;
  BinaryOut = false;
  NawsAgreed = false;
  HostEchoes = false;
  if (raw_) return;
  Send({IAC, DO, OptEcho, IAC, DO, OptSuppressGoAhead, IAC, WILL, OptNaws, IAC, WILL,
        OptTerminalType, IAC, WILL, OptTerminalSpeed});
}

// We agree to SUPPRESS-GO-AHEAD, TERMINAL-TYPE, NAWS, TERMINAL-SPEED and
// AUTHENTICATION and send their values at once, without waiting to be asked.
std::uint8_t TelnetEngine::HandleDo(std::uint8_t option) {
  if (xterm_ && option == OptBinary) {
    if (!BinaryOut) Send({IAC, WILL, OptBinary});
    BinaryOut = true;
    return StateData;
  }
  switch (option) {
    case OptSuppressGoAhead:
      if (!SentWillSga) {
        Send({IAC, WILL, OptSuppressGoAhead});
        SentWillSga = true;
      }
      break;
    case OptTerminalType:
      // Once per connection. The name goes out unasked, right behind the WILL; a
      // later SEND gets "DEC-VT100" from the subnegotiation reply instead.
      if (!SentWillTermType) {
        Send({IAC, WILL, OptTerminalType});
        Send(Message({IAC, SB, OptTerminalType, IS}, xterm_ ? kXtermType : "VT100", {IAC, SE}));
        SentWillTermType = true;
      }
      break;
    case OptNaws:
      if (xterm_) {
        // The screen's own size, now and after every change.
        NawsAgreed = true;
        Send(WindowSizeMessage());
        break;
      }
      // Our WILL went out with the offer. The size is sent for every DO, in one
      // send: some hosts take size bytes that arrive apart as typed text. It is 80
      // by 24, the VT100's own, since that is the terminal the type names and what
      // hosts' descriptions of it say; the 25th row shown is one the host never
      // addresses.
      Send({IAC, SB, OptNaws, 0, vt100::Columns, 0, vt100::Rows - 1, IAC, SE});
      break;
    case OptTerminalSpeed:
      // No flag guards this one: every DO gets the whole answer again, in four sends.
      Send({IAC, WILL, OptTerminalSpeed});
      Send({IAC, SB, OptTerminalSpeed, IS});
      Send(Message({}, "57600,57600"));
      Send({IAC, SE});
      break;
    case OptAuthentication:
      // An IS for the NULL type, sent at once rather than after the host's SEND.
      Send({IAC, WILL, OptAuthentication});
      Send({IAC, SB, OptAuthentication, IS, 0, 0, 0, IAC, SE});
      break;
    case OptNewEnviron:
      trace_.Line(text::ReceivedDo, text::Unknown39);
      Refuse(option, WONT, text::ReceivedDo);
      break;
    default:
      Refuse(option, WONT, text::ReceivedDo);
      break;
  }
  return StateData;
}

// What every handler does with an option it does not take: WONT answers a DO or a
// DONT, DONT a WILL or a WONT. NEW-ENVIRON, and codes the trace has no name for, are
// traced; the other options it names are refused silently.
void TelnetEngine::Refuse(std::uint8_t option, std::uint8_t reply, std::string_view received) {
  const bool wont = reply == WONT;
  if (option == OptNewEnviron) {
    trace_.Line(wont ? text::SentWont : text::SentDont, option);
  } else if (!IsNamedOption(option)) {
    trace_.Line(received, text::UnknownCmd, option);
    trace_.Line(wont ? text::SentWontUnknownCmd : text::SentDontUnknownCmd, option);
  }
  Send({IAC, reply, option});
}

// We take ECHO and SUPPRESS-GO-AHEAD from the host and nothing else.
std::uint8_t TelnetEngine::HandleWill(std::uint8_t option) {
  if (xterm_ && option == OptBinary) {
    if (!BinaryIn) Send({IAC, DO, OptBinary});
    BinaryIn = true;
    return StateData;
  }
  switch (option) {
    case OptEcho:
      if (!SentDoEcho) {
        Send({IAC, DO, OptEcho});
        SentDoEcho = true;
      }
      HostEchoes = true;
      break;
    case OptSuppressGoAhead:
      if (!SentDoSga) {
        Send({IAC, DO, OptSuppressGoAhead});
        SentDoSga = true;
      }
      break;
    default:
      Refuse(option, DONT, text::ReceivedWill);
      break;
  }
  return StateData;
}

std::uint8_t TelnetEngine::HandleWont(std::uint8_t option) {
  if (xterm_ && option == OptBinary) {
    if (BinaryIn) Send({IAC, DONT, OptBinary});
    BinaryIn = false;
    return StateData;
  }
  switch (option) {
    case OptEcho:
      if (SentDoEcho) {
        Send({IAC, DONT, OptEcho});
        SentDoEcho = false;
      }
      HostEchoes = false;
      break;
    case OptSuppressGoAhead:
      // Answered every time; it also lets the next DO SUPPRESS-GO-AHEAD be agreed again.
      Send({IAC, DONT, OptSuppressGoAhead});
      SentWillSga = false;
      break;
    default:
      Refuse(option, DONT, text::ReceivedWont);
      break;
  }
  return StateData;
}

std::uint8_t TelnetEngine::HandleDont(std::uint8_t option) {
  // Before anything else: DONT 240 is the host refusing the WILL 240 that leads our
  // terminal-speed reply, and a refusal of that needs no answer.
  if (option == SE) {
    trace_.Line(text::ReceivedSe);
    trace_.Line(text::SentSeAck, option);
    return StateData;
  }
  if (xterm_ && option == OptBinary) {
    if (BinaryOut) Send({IAC, WONT, OptBinary});
    BinaryOut = false;
    return StateData;
  }
  switch (option) {
    // The DO flags stand in for our own side here: DONT ECHO is answered only once
    // the host's WONT ECHO has cleared SentDoEcho, and DONT SUPPRESS-GO-AHEAD not at
    // all during a connection, since the offer set SentDoSga and nothing clears it.
    case OptEcho:
      if (!SentDoEcho) {
        Send({IAC, WONT, OptEcho});
        SentDoEcho = true;
      }
      break;
    case OptSuppressGoAhead:
      if (!SentDoSga) {
        Send({IAC, WONT, OptSuppressGoAhead});
        SentDoSga = true;
      }
      break;
    default:
      Refuse(option, WONT, text::ReceivedDont);
      break;
  }
  return StateData;
}

}  // namespace telnet
