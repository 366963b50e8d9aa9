#pragma once
#include <cstdint>

#include "vt100.h"

namespace telnet {

// Receive states. The data path hands back the first two, so they are its values.
constexpr std::uint8_t StateData = vt100::StateData;        // 0
constexpr std::uint8_t StateCommand = vt100::StateCommand;  // 6
constexpr std::uint8_t StateDo = 7;
constexpr std::uint8_t StateWill = 8;
constexpr std::uint8_t StateWont = 9;
constexpr std::uint8_t StateSubneg = 10;
constexpr std::uint8_t StateDont = 11;
static_assert(StateData == 0 && StateCommand == 6);

// Commands
constexpr std::uint8_t IAC = 255;
constexpr std::uint8_t DONT = 254;
constexpr std::uint8_t DO = 253;
constexpr std::uint8_t WONT = 252;
constexpr std::uint8_t WILL = 251;
constexpr std::uint8_t SB = 250;
constexpr std::uint8_t SE = 240;
// Commands of their own, without an option; the person sends them from the menu.
constexpr std::uint8_t NOP = 241;  // no operation: the keepalive
constexpr std::uint8_t DM = 242;   // data mark
constexpr std::uint8_t BRK = 243;  // break
constexpr std::uint8_t IP = 244;   // interrupt process
constexpr std::uint8_t AO = 245;   // abort output
constexpr std::uint8_t AYT = 246;  // are you there
constexpr std::uint8_t EC = 247;   // erase character
constexpr std::uint8_t EL = 248;   // erase line
constexpr std::uint8_t GA = 249;   // go ahead
// First byte after the option code inside a subnegotiation.
constexpr std::uint8_t IS = 0;
constexpr std::uint8_t SEND = 1;

// Options
constexpr std::uint8_t OptBinary = 0;
constexpr std::uint8_t OptEcho = 1;
constexpr std::uint8_t OptSuppressGoAhead = 3;
constexpr std::uint8_t OptStatus = 5;
constexpr std::uint8_t OptTimingMark = 6;
constexpr std::uint8_t OptTerminalType = 24;
constexpr std::uint8_t OptNaws = 31;
constexpr std::uint8_t OptTerminalSpeed = 32;
constexpr std::uint8_t OptToggleFlowControl = 33;
constexpr std::uint8_t OptLinemode = 34;
constexpr std::uint8_t OptXDisplayLocation = 35;
constexpr std::uint8_t OptEnviron = 36;
constexpr std::uint8_t OptAuthentication = 37;
constexpr std::uint8_t OptNewEnviron = 39;

}  // namespace telnet
