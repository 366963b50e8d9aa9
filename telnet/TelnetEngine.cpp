#include "TelnetEngine.h"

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

// Every state but StateData; Dispatch handles that one itself.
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
      return StateData;
    default:
      // IAC IAC, NOP, DM, BRK, IP, AO, AYT, EC, EL, GA and anything below 240.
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
    Send(Message({IAC, SB, OptTerminalType, IS}, "DEC-VT100", {IAC, SE}));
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
  Send({IAC, DO, OptEcho, IAC, DO, OptSuppressGoAhead, IAC, WILL, OptNaws, IAC, WILL,
        OptTerminalType, IAC, WILL, OptTerminalSpeed});
}

// We agree to SUPPRESS-GO-AHEAD, TERMINAL-TYPE, NAWS, TERMINAL-SPEED and
// AUTHENTICATION and send their values at once, without waiting to be asked.
std::uint8_t TelnetEngine::HandleDo(std::uint8_t option) {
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
        Send(Message({IAC, SB, OptTerminalType, IS}, "VT100", {IAC, SE}));
        SentWillTermType = true;
      }
      break;
    case OptNaws:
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
      trace_.Line(text::SentWont, option);
      Send({IAC, WONT, option});
      break;
    default:
      if (!IsNamedOption(option)) {
        trace_.Line(text::ReceivedDo, text::UnknownCmd, option);
        trace_.Line(text::SentWontUnknownCmd, option);
      }
      Send({IAC, WONT, option});
      break;
  }
  return StateData;
}

// We take ECHO and SUPPRESS-GO-AHEAD from the host and nothing else.
std::uint8_t TelnetEngine::HandleWill(std::uint8_t option) {
  switch (option) {
    case OptEcho:
      if (!SentDoEcho) {
        Send({IAC, DO, OptEcho});
        SentDoEcho = true;
      }
      break;
    case OptSuppressGoAhead:
      if (!SentDoSga) {
        Send({IAC, DO, OptSuppressGoAhead});
        SentDoSga = true;
      }
      break;
    case OptNewEnviron:
      trace_.Line(text::SentDont, option);
      Send({IAC, DONT, option});
      break;
    default:
      if (!IsNamedOption(option)) {
        trace_.Line(text::ReceivedWill, text::UnknownCmd, option);
        trace_.Line(text::SentDontUnknownCmd, option);
      }
      Send({IAC, DONT, option});
      break;
  }
  return StateData;
}

std::uint8_t TelnetEngine::HandleWont(std::uint8_t option) {
  switch (option) {
    case OptEcho:
      if (SentDoEcho) {
        Send({IAC, DONT, OptEcho});
        SentDoEcho = false;
      }
      break;
    case OptSuppressGoAhead:
      // Answered every time; it also lets the next DO SUPPRESS-GO-AHEAD be agreed again.
      Send({IAC, DONT, OptSuppressGoAhead});
      SentWillSga = false;
      break;
    case OptNewEnviron:
      trace_.Line(text::SentDont, option);
      Send({IAC, DONT, option});
      break;
    default:
      if (!IsNamedOption(option)) {
        trace_.Line(text::ReceivedWont, text::UnknownCmd, option);
        trace_.Line(text::SentDontUnknownCmd, option);
      }
      Send({IAC, DONT, option});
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
    case OptNewEnviron:
      trace_.Line(text::SentWont, option);
      Send({IAC, WONT, option});
      break;
    default:
      if (!IsNamedOption(option)) {
        trace_.Line(text::ReceivedDont, text::UnknownCmd, option);
        trace_.Line(text::SentWontUnknownCmd, option);
      }
      Send({IAC, WONT, option});
      break;
  }
  return StateData;
}

}  // namespace telnet
