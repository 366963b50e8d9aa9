#pragma once
// The whole receive path driven by arbitrary bytes, with the checks that must hold
// whatever a host sends: shared by the libFuzzer target and the ordinary tests that
// replay the corpus and every input that once broke something.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CellSurface.h"
#include "TcpClient.h"
#include "TelnetEngine.h"
#include "vt100.h"

namespace receive_check {

// The bytes a batch holds, as the input's first byte chooses (0: the whole input).
std::size_t BatchSize(std::uint8_t flags, std::size_t length);

// Byte strings sent, as a finding's message shows them: "[ { 255 251 24 } ... ]".
std::string Describe(const std::vector<ByteString>& sends);

// The first byte of an input says how the rest arrives; the rest is what the host
// sends, after our connect offer.
enum InputFlags : std::uint8_t {
  BatchMask = 0x07,   // 0: one batch; otherwise an index into the batch sizes
  Minimized = 0x08,   // the window is minimized, and restored after the last batch
  Reconnect = 0x10,   // a new connection (InitTerminal and the offer) halfway through
  Traced = 0x20,      // both trace switches on
  Repaint = 0x40,     // a paint request after every batch
  BlinkTicks = 0x80,  // a blink timer tick after every batch
};

// Feeds one input through a fresh terminal and telnet engine one byte at a time, with
// the checks after every byte and batch; and through two more pairs in whole batches,
// as the window feeds them with a session log and without, which must give the same
// replies and the same screen after every batch. Returns what broke, or nothing when
// every check held.
std::optional<std::string> RunInput(const std::uint8_t* data, std::size_t size);

// The checks one by one, for the real window as well as for the fuzz rig.
// Cheap enough for every byte: cursor, receive state, counters and buffers in bounds.
std::optional<std::string> CheckState(const vt100::Terminal& term, const telnet::TelnetEngine& engine);
// Every row of the model has cells of its own, and every cell holds a character that
// can be printed and an attribute that can be recorded.
std::optional<std::string> CheckModel(const vt100::Terminal& term);
// The cells the user sees show the model, and the cursor block is on the cursor and
// nowhere else. Only meaningful while the window is not minimized.
std::optional<std::string> CheckScreen(const vt100::Terminal& term, const CellSurface& surface);
// All three, the last one unless the surface is minimized.
std::optional<std::string> CheckAll(const vt100::Terminal& term, const telnet::TelnetEngine& engine,
                                    const CellSurface& surface);

// What one receive path has made of the input so far, as the host and the user can
// tell: the replies sent (one entry per send), the receive state, the screen model,
// the cursor, the cells and the bells.
struct PathOutcome {
  const vt100::Terminal& term;
  const telnet::TelnetEngine& engine;
  const CellSurface& surface;
  const std::vector<ByteString>& replies;
};
// Where two paths fed the same input part ways, or nothing when they agree.
std::optional<std::string> CompareOutcomes(const PathOutcome& byByte, const PathOutcome& batched);
// The same, for the lines the two grids keep in their histories.
std::optional<std::string> CompareHistories(const CellSurface& byByte, const CellSurface& batched);

// One telnet message the client sent: a command with its option, or a subnegotiation
// with its payload.
struct Message {
  std::uint8_t command;  // WILL, WONT, DO, DONT or SB
  std::uint8_t option;
  ByteString payload;    // subnegotiations only, between the option and IAC SE
  bool operator==(const Message&) const = default;
};
// Decodes the concatenated sends into whole messages; nothing when they are not a
// sequence of well-formed messages.
std::optional<std::vector<Message>> DecodeReplies(const std::vector<ByteString>& sends);
// Why a decoded message is not one the client ever sends, or nothing when it is.
std::optional<std::string> CheckMessage(const Message& m);
// The sends one byte may cause, given the receive state it arrived in and the
// subnegotiation bytes collected before it. Replies a negotiation flag may withhold
// are `guarded`: sending nothing is then allowed as well.
struct AllowedReply {
  std::vector<ByteString> sends;
  bool guarded = false;
};
AllowedReply RepliesFor(std::uint8_t state, std::uint8_t byte, std::int16_t slot0,
                        std::int16_t slot1);

// The same input through the xterm emulation (XtermReceiveCheck.cpp), in each character
// set: the cursor and the margins on the screen after every byte, no half of a wide
// character and no control in a cell, one byte at a time and in batches alike, only
// the telnet messages of xterm mode and the reports xterm::Terminal answers, and in
// UTF-8 the screen as libvterm shows it, but for the listed differences. RunInput runs
// it after the classic checks.
std::optional<std::string> RunXtermInput(const std::uint8_t* data, std::size_t size);
// Whether RunXtermInput holds the UTF-8 screen against libvterm. On by default, as the
// replays of the corpus and the regressions run; the fuzzer's short runs leave it off
// (tools/fuzz.sh --reference turns it on), since random input keeps finding places
// where libvterm itself is not xterm, each to be looked at, not a fault of ours.
bool CompareWithReference();
void SetCompareWithReference(bool on);
// Why a telnet message is not one the client sends in xterm mode, or nothing.
std::optional<std::string> CheckXtermMessage(const Message& m);
// Why one send of the terminal is not a report it makes (DSR 5 and 6, DA1, DA2), or
// nothing.
std::optional<std::string> CheckXtermDataReply(const ByteString& reply);

}  // namespace receive_check
