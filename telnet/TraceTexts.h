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

// Names and replies of the branches that answer silently, kept with the rest so
// that a line added to one of them finds its text here.
inline constexpr Text Received = BRINDLE_RECEIVED_TEXT(" : ");
inline constexpr Text Binary = "BINARY";
inline constexpr Text Echo = "ECHO";
inline constexpr Text Sga = "SGA";
inline constexpr Text Status = "STATUS";
inline constexpr Text Timing = "TIMING";
inline constexpr Text TermType = "TERMTYPE";
inline constexpr Text WindowSize = "WINDOW SIZE";
inline constexpr Text TermSpeed = "TERMSPEED";
inline constexpr Text TFlowCntrl = "TFLOWCNTRL";
inline constexpr Text FlowControl = "FLOWCONTROL";
inline constexpr Text Linemode = "LINEMODE";
inline constexpr Text DispLoc = "DISPLOC";
inline constexpr Text Environ = "ENVIRON";
inline constexpr Text Authentication = "AUTHENTICATION";
inline constexpr Text DidNotRespond = "DID NOT RESPOND";
// DO handler
inline constexpr Text SentWillTermType = "SENT: WILL TERMTYPE";
inline constexpr Text SentWontBinary = "SENT: WONT BINARY";
inline constexpr Text SentWontEcho = "SENT: WONT ECHO";
inline constexpr Text SentSbWindowSize = "SENT: SB WINDOW SIZE 80x24";
inline constexpr Text SentWillSga = "SENT: WILL SGA";
inline constexpr Text SentWillTermSpeed = "SENT: WILL TERMSPEED";
inline constexpr Text SentSbTermSpeed57600 = "SENT: SB TERMSPEED 57600";
inline constexpr Text SentWontFlowControl = "SENT: WONT FLOWCONTROL";
inline constexpr Text SentWontLinemode = "SENT: WONT LINEMODE";
inline constexpr Text SentWontStatus = "SENT: WONT STATUS";
inline constexpr Text SentWontTiming = "SENT: WONT TIMING";
inline constexpr Text SentWontDispLoc = "SENT: WONT DISPLOC";
inline constexpr Text SentWontEnviron = "SENT: WONT ENVIRON";
inline constexpr Text SentWill = "SENT: WILL ";
inline constexpr Text SentSbAuthentication = "SENT: SB AUTHENTICATION";
// WILL handler
inline constexpr Text SentDoEcho = "SENT: DO ECHO";
inline constexpr Text SentDoSga = "SENT: DOTEL SGA";
inline constexpr Text SentDontTermSpeed = "SENT: DONT TERMSPEED";
inline constexpr Text SentDontFlowControl = "SENT: DONT FLOWCONTROL";
inline constexpr Text SentDontLinemode = "SENT: DONT LINEMODE";
inline constexpr Text SentDontStatus = "SENT: DONT STATUS";
inline constexpr Text SentDontTiming = "SENT: DONT TIMING";
// WONT handler
inline constexpr Text SentDontEcho = "SENT: DONTEL ECHO";
inline constexpr Text SentDontSga = "SENT: DONT SGA";
inline constexpr Text SentDontDispLoc = "SENT: DONT DISPLOC";
inline constexpr Text SentDontEnviron = "SENT: DONT ENVIRON";
// DONT handler
inline constexpr Text SentWontSga = "SENT: WONT SGA";
inline constexpr Text SentWontTermSpeed = "SENT: WONT TERMSPEED";

static_assert(ReceivedDo.find('R') == 67 && ReceivedSe.size() == 67 + 11);

}  // namespace telnet::text

#undef BRINDLE_RECEIVED_TEXT
