#include "TelnetEngine.h"

#include <string>

#include "Trace.h"

namespace telnet {

TelnetEngine::TelnetEngine(vt100::Terminal& terminal, DataSender& sender, const bool& traceTelnet)
    : terminal_(terminal), sender_(sender), traceTelnet_(traceTelnet) {}

void TelnetEngine::Dispatch(std::uint8_t b) {
  std::uint8_t next;
  switch (TelnetState) {
    case StateData: next = terminal_.ProcessDataByte(b); break;
    case StateCommand: next = HandleCommand(b); break;
    case StateDo: next = HandleDo(b); break;
    case StateWill: next = HandleWill(b); break;
    case StateWont: next = HandleWont(b); break;
    case StateSubneg: next = HandleSubneg(b); break;
    case StateDont: next = HandleDont(b); break;
    default:
      // No handler returns another code; should one ever appear, the byte is dropped.
      if constexpr (trace::Enabled) {
        if (traceTelnet_) {
          trace::WriteLine("Invalid 'next (" + std::to_string(TelnetState) +
                           ")' processing routine in cmd loop");
        }
      }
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
    ++SubnegCount;
  }
  return StateSubneg;
}

void TelnetEngine::EndOfSubnegotiation() {
  if (SubnegBuffer[0] == OptTerminalType && SubnegBuffer[1] == SEND) {
    ByteString reply{IAC, SB, OptTerminalType, IS};
    AppendText(reply, "DEC-VT100");
    reply.insert(reply.end(), {IAC, SE});
    Send(reply);
  } else if (SubnegBuffer[0] == OptTerminalSpeed && SubnegBuffer[1] == SEND) {
    // The WILL names SE, the code of the byte being handled, not TERMINAL-SPEED;
    // hosts refuse it with DONT 240, which the DONT handler ignores.
    Send({IAC, WILL, SE});
    ByteString reply{IAC, SB, OptTerminalSpeed, IS};
    AppendText(reply, "57600,57600");
    reply.insert(reply.end(), {IAC, SE});
    Send(reply);
  }
}

std::uint8_t TelnetEngine::HandleDo(std::uint8_t) { return StateData; }
std::uint8_t TelnetEngine::HandleWill(std::uint8_t) { return StateData; }
std::uint8_t TelnetEngine::HandleWont(std::uint8_t) { return StateData; }
std::uint8_t TelnetEngine::HandleDont(std::uint8_t) { return StateData; }

}  // namespace telnet
