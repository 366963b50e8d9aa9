#pragma once
// Every fixed text of the connection and negotiation trace, grouped by the routine
// that owns it. Trace lines are built only from these and the values read where the
// line is written, so each text is changed here or nowhere.
#include <string_view>

// Reception texts stand 67 columns right, so that what the host sent is set apart
// from what we sent when the trace is read top to bottom.
#define BRINDLE_RECEIVED_TEXT(rest) "                                                                   RECEIVED" rest

namespace telnet::text {

using Text = std::string_view;

// Connect procedure. The line break opens each attempt's record with an empty line.
inline constexpr Text DoConnect = " - [DoConnect] : ";
inline constexpr Text LineBreak = "\r\n";

// Close event.
inline constexpr Text Closed = " - [Closed  ] : Connection reset by peer ";

// Connect event: "[host] [address] [port]", then one line for each half of the
// offer, tagged "I" for initial.
inline constexpr Text Connect = " - [Connect] : ";
inline constexpr Text Open = "[";
inline constexpr Text CloseSpace = "] ";
inline constexpr Text Close = "]";
inline constexpr Text SentOfferDo = "SENT: DOTEL  ECHO SGA";
inline constexpr Text SentOfferWill = "SENT: WILL NAWS TERMTYPE TERMSPEED";
inline constexpr Text InitialOffer = "I";

// Dispatch step: the state code stands between the two.
inline constexpr Text InvalidStateBefore = "Invalid 'next (";
inline constexpr Text InvalidStateAfter = ")' processing routine in cmd loop";

// Command handler, once a SEND request is answered. They name the reply only: the
// wire carries "DEC-VT100" and "57600,57600".
inline constexpr Text SentSbTermType = "SENT: SB TERMTYPE VT100";
inline constexpr Text SentSbTermSpeed = "SENT: SB TERMSPEED 38400";

// Subnegotiation collector: "SB(" slot ") = " byte.
inline constexpr Text SbSlotBefore = "SB(";
inline constexpr Text SbSlotAfter = ") = ";

// Option handlers. Option 39 and codes no option name covers are traced; the
// other branches answer silently.
inline constexpr Text ReceivedDo = BRINDLE_RECEIVED_TEXT(" DO : ");
inline constexpr Text ReceivedWill = BRINDLE_RECEIVED_TEXT(" WILL : ");
inline constexpr Text ReceivedWont = BRINDLE_RECEIVED_TEXT(" WONT : ");
inline constexpr Text ReceivedDont = BRINDLE_RECEIVED_TEXT(" DONT : ");
inline constexpr Text Unknown39 = "UNKNOWN39";
inline constexpr Text UnknownCmd = "UNKNOWN CMD ";
inline constexpr Text SentWont = "SENT: WONT ";
inline constexpr Text SentWontUnknownCmd = "SENT: WONT UNKNOWN CMD ";
inline constexpr Text SentDont = "SENT: DONT ";
inline constexpr Text SentDontUnknownCmd = "SENT: DONT UNKNOWN CMD ";
// DONT 240 is the host refusing our WILL 240; it is noted, not answered.
inline constexpr Text ReceivedSe = BRINDLE_RECEIVED_TEXT(" SE");
inline constexpr Text SentSeAck = "SENT: SE_ACK ";

static_assert(ReceivedDo.find('R') == 67 && ReceivedSe.size() == 67 + 11);

}  // namespace telnet::text

#undef BRINDLE_RECEIVED_TEXT
