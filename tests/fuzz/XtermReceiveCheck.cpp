// The receive path in the xterm emulation, under the same inputs as the classic one:
// the telnet engine in xterm mode handing its data to xterm::Terminal, with the checks
// that hold whatever a host sends, and in UTF-8 the screen held against libvterm.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "CellText.h"
#include "ReceivePathCheck.h"
#include "RecordingSender.h"
#include "ReferenceCompare.h"
#include "TelnetCodes.h"
#include "Terminal.h"
#include "TerminalRig.h"
#include "VtermReference.h"

namespace receive_check {
namespace {

using namespace telnet;

// Replays one fuzz input through two fresh engine and terminal pairs, one fed a byte at a time and
// one in batches, and returns the first broken rule as text, or nothing when all hold. The input's
// first byte picks the batch size and whether to reconnect halfway; the rest is the host's stream.
// The cursor is checked after each single byte, the cells and the agreement of the two pairs at
// chosen batch ends. Once the stream is used up, the collected replies are held to fixed lists of
// what the client may send, and a UTF-8 run is compared with libvterm.
constexpr int kColumns = 80;
constexpr int kRows = 24;

std::string Num(int v) { return std::to_string(v); }

// Gathers the data bytes that the engine passes on, across as many calls as it takes. The count is
// given to append, so NUL bytes are kept, and the owner has to clear the string when a new
// connection starts.
struct DataTapInto : DataTap {
  void TapData(const std::uint8_t* bytes, std::size_t count) override {
    data.append(reinterpret_cast<const char*>(bytes), count);
  }
  std::string data;
};

// The classic terminal the engine is built with, and the xterm one it hands data to,
// on one grid as in the window. Telnet's replies and the terminal's go to senders of
// their own, so each can be checked for what it may hold.
struct XtermRig {
  // The engine is given the address of this rig's own terminal, so a rig has to stay where it was
  // built; the callers loop over pointers to rigs for that reason. The character set is given once
  // here, and Connect resets the terminal without giving it again.
  explicit XtermRig(charset::Kind kind) : xterm(rig.surface, dataReplies, host) {
    rig.engine.UseXterm(&xterm);
    xterm.Resize(kColumns, kRows);
    xterm.Reset();
    xterm.SetCharset(kind);
  }
  // What the window does for a new connection in xterm mode.
  void Connect() {
    xterm.Reset();
    // The offer lands in rig.sender like any later reply, so a caller that wants only the answers
    // to the stream clears the sends after this call.
    rig.engine.SendConnectOffer();
  }
  void Feed(const std::uint8_t* bytes, std::size_t count, DataTap* tap) {
    if (tap) {
      rig.engine.DispatchAll(bytes, count, *tap);
    } else {
      rig.engine.DispatchAll(bytes, count);
    }
  }

  TerminalRig rig;
  RecordingSender dataReplies;
  xterm::TerminalHost host;
  // Declared last because it is built from the surface, the reply sender and the host above it,
  // and members are initialised in the order of declaration.
  xterm::Terminal xterm;
};

// Rows, columns and margins count from 0 here, so the last row is 23 and the last column 79. The
// grid's size is tested first, since Compare walks the fixed 80 by 24 cells.
std::optional<std::string> CheckCursor(const xterm::Terminal& t, const CellSurface& grid) {
  if (grid.Columns() != kColumns || grid.Rows() != kRows) {
    return "a screen of " + Num(grid.Columns()) + " by " + Num(grid.Rows());
  }
  if (t.CursorCol() < 0 || t.CursorCol() >= kColumns || t.CursorRow() < 0 ||
      t.CursorRow() >= kRows) {
    return "cursor off the screen at row " + Num(t.CursorRow()) + ", column " + Num(t.CursorCol());
  }
  // The top margin has to lie strictly above the bottom one: a scroll region of a single row
  // counts as an error.
  if (t.MarginTop() < 0 || t.MarginTop() >= t.MarginBottom() || t.MarginBottom() >= kRows) {
    return "margins " + Num(t.MarginTop()) + " to " + Num(t.MarginBottom());
  }
  return std::nullopt;
}

// No cell shows half of a wide character, and none holds a control.
std::optional<std::string> CheckCells(const CellSurface& grid) {
  for (int r = 0; r < grid.Rows(); ++r) {
    const GridRow& row = grid.ScreenRow(r);
    for (int c = 0; c < grid.Columns(); ++c) {
      const Cell& cell = row.Cells()[c];
      const auto at = [&] { return " at row " + Num(r) + ", column " + Num(c); };
      // A cell without the cluster flag holds a one-byte glyph, of which only those below 0x20 and
      // 0x7F are refused; values from 0x80 up pass. The tests for wide halves below are for
      // cluster cells alone.
      if (!(cell.Flags & CellCluster)) {
        if (cell.Glyph < 0x20 || cell.Glyph == 0x7F)
          return "control byte " + Num(cell.Glyph) + " drawn" + at();
        continue;
      }
      const bool left = cell.Flags & CellWideLeft;
      const bool right = cell.Flags & CellWideRight;
      // The column is tested before the neighbour is read: a left half in column 79 fails at once,
      // without a look at column 80.
      if (left && (c + 1 >= grid.Columns() || !(row.Cells()[c + 1].Flags & CellWideRight))) {
        return "a wide character without its right half" + at();
      }
      if (right && (c == 0 || !(row.Cells()[c - 1].Flags & CellWideLeft))) {
        return "the right half of a wide character without its left" + at();
      }
      // A right half is skipped because its character is checked at the left half. For the others
      // the C1 range is refused too: 0x9F fails, while 0xA0, the no-break space, passes.
      if (!right) {
        const char32_t ch = row.ClusterAt(c).Ch;
        if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0))
          return "control " + Num(static_cast<int>(ch)) + " drawn" + at();
      }
    }
  }
  return std::nullopt;
}

// Both rigs must have taken the same bytes when this is called, so it belongs at the end of a
// batch. The reply lists are compared send by send, so the same bytes divided differently among
// sends also count as a difference.
std::optional<std::string> Compare(const XtermRig& a, const XtermRig& b,
                                   const std::vector<ByteString>& aTelnet,
                                   const std::vector<ByteString>& bTelnet) {
  const std::string apart = " (one byte at a time, then in batches)";
  if (aTelnet != bTelnet)
    return "telnet replies " + Describe(aTelnet) + " and " + Describe(bTelnet) + apart;
  if (a.dataReplies.sends != b.dataReplies.sends) {
    return "replies " + Describe(a.dataReplies.sends) + " and " + Describe(b.dataReplies.sends) +
           apart;
  }
  // A pending wrap decides where the next character goes, so it is compared along with the
  // position. The message gives positions only: two equal ones mean that the pending wrap differs.
  if (a.xterm.CursorCol() != b.xterm.CursorCol() || a.xterm.CursorRow() != b.xterm.CursorRow() ||
      a.xterm.WrapPending() != b.xterm.WrapPending()) {
    return "cursor at " + Num(a.xterm.CursorRow()) + "," + Num(a.xterm.CursorCol()) + " and " +
           Num(b.xterm.CursorRow()) + "," + Num(b.xterm.CursorCol()) + apart;
  }
  if (a.rig.surface.OnAlternateScreen() != b.rig.surface.OnAlternateScreen())
    return "screens apart" + apart;
  // What the next text and the next erase take, which an SGR taken whole sets apart
  // from the byte-at-a-time way.
  if (!(a.xterm.Pen() == b.xterm.Pen()) || !(a.xterm.Blank() == b.xterm.Blank()))
    return "attributes in force apart" + apart;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell& x = a.rig.surface.At(c, r);
      // The characters of a cluster are fetched through the surface, not read from the Cell, so
      // for clusters they are compared in addition to the cells.
      if (!(x == b.rig.surface.At(c, r)) ||
          ((x.Flags & CellCluster) &&
           a.rig.surface.CellCharacters(c, r) != b.rig.surface.CellCharacters(c, r))) {
        return "cells apart at row " + Num(r) + ", column " + Num(c) + apart;
      }
    }
  }
  if (auto bad = CompareHistories(a.rig.surface, b.rig.surface)) return bad;
  return std::nullopt;
}

std::optional<std::string> RunXtermIn(charset::Kind kind, const std::uint8_t* data,
                                      std::size_t size) {
  // Without this, data[0] would be read from an empty input and size - 1 would wrap round. An
  // input of one byte goes on with an empty stream and no batches.
  if (size == 0) return std::nullopt;
  const std::uint8_t flags = data[0];
  const std::uint8_t* stream = data + 1;
  const std::size_t length = size - 1;
  const std::size_t batch = BatchSize(flags, length);
  // Rounded up, so that a short last batch counts: 10 bytes in batches of 4 make 3, the last
  // holding 2 bytes.
  const std::size_t batches = (length + batch - 1) / batch;
  // With 1000 batches the stride is 31, so the full checks run after batches 0, 31 and so on to
  // 992, and after 999. Below 64 batches it is 1 and they run after each one.
  const std::size_t stride = std::max<std::size_t>(1, batches / 32);

  XtermRig byte(kind);
  XtermRig batched(kind);
  DataTapInto tap;  // the data bytes since the last connect
  std::vector<ByteString> telnet;
  std::vector<ByteString> batchedTelnet;
  for (XtermRig* r : {&byte, &batched}) {
    r->Connect();
    r->rig.sender.sends.clear();
  }
  for (std::size_t n = 0; n < batches; ++n) {
    // The n > 0 test matters for a single batch, where batches / 2 is 0 and the reconnect would
    // merely repeat the connect above.
    if ((flags & Reconnect) && n == batches / 2 && n > 0) {
      for (XtermRig* r : {&byte, &batched}) {
        r->Connect();
        r->rig.sender.sends.clear();
      }
      // The terminals have just been reset, so the reference must see only what arrives from here
      // on. The telnet lists and the data replies run on across the reconnect.
      tap.data.clear();
    }
    const std::size_t from = n * batch;
    const std::size_t to = std::min(length, from + batch);
    batched.Feed(stream + from, to - from, &tap);
    // The sends are moved to a list of the whole run and then cleared, so that none is counted
    // twice and the connect offers stay out.
    batchedTelnet.insert(batchedTelnet.end(), batched.rig.sender.sends.begin(),
                         batched.rig.sender.sends.end());
    batched.rig.sender.sends.clear();
    for (std::size_t i = from; i < to; ++i) {
      byte.Feed(stream + i, 1, nullptr);
      if (auto bad = CheckCursor(byte.xterm, byte.rig.surface))
        return *bad + " at byte " + Num(static_cast<int>(i));
    }
    telnet.insert(telnet.end(), byte.rig.sender.sends.begin(), byte.rig.sender.sends.end());
    byte.rig.sender.sends.clear();
    // The whole screen after some 32 batches spread over the input and after the
    // last: after every one of thousands would leave the fuzzer little time to search.
    if (n % stride != 0 && n + 1 != batches) continue;
    if (auto bad = CheckCells(byte.rig.surface))
      return *bad + " after batch " + Num(static_cast<int>(n));
    if (auto bad = Compare(byte, batched, telnet, batchedTelnet))
      return *bad + " after batch " + Num(static_cast<int>(n));
  }

  // Looking at the byte-at-a-time replies is enough: the last batch is always compared, so the
  // other list is known to be equal by now.
  const auto messages = DecodeReplies(telnet);
  if (!messages)
    return "the telnet replies are no sequence of telnet messages: " + Describe(telnet);
  for (const Message& m : *messages) {
    if (auto bad = CheckXtermMessage(m)) return bad;
  }
  for (const ByteString& reply : byte.dataReplies.sends) {
    if (auto bad = CheckXtermDataReply(reply)) return bad;
  }

  // The tap recorded what the batched rig was fed, so it is that rig's screen and cursor that are
  // compared. This happens once, at the end of the stream.
  if (kind == charset::Kind::Utf8 && CompareWithReference()) {
    const xterm_test::ReferenceGaps gaps = xterm_test::FindGaps(tap.data, kColumns, kRows);
    VtermReference reference(kColumns, kRows);
    xterm_test::FeedReference(reference, tap.data, 0, gaps);
    if (auto apart =
            xterm_test::CompareWithReference(batched.rig.surface, batched.xterm.CursorCol(),
                                             batched.xterm.CursorRow(), reference, gaps)) {
      return "against libvterm: " + *apart;
    }
  }
  return std::nullopt;
}

}  // namespace

namespace {
// One setting for the whole process, on unless switched off. It is read at the end of each UTF-8
// run.
bool compareWithReference = true;
}  // namespace

bool CompareWithReference() { return compareWithReference; }
void SetCompareWithReference(bool on) { compareWithReference = on; }

// Returns nothing for a message the client may send, otherwise a description of it. Refusals pass
// for any option, since a host may ask for anything and be turned down.
std::optional<std::string> CheckXtermMessage(const Message& m) {
  const std::string name = "command " + Num(m.command) + " option " + Num(m.option);
  switch (m.command) {
    case WILL:
      if (m.option == OptSuppressGoAhead || m.option == OptTerminalType ||
          m.option == OptTerminalSpeed || m.option == OptAuthentication || m.option == SE ||
          m.option == OptBinary) {
        return std::nullopt;
      }
      return "WILL for an option the client never agrees to: " + name;
    case DO:
      if (m.option == OptEcho || m.option == OptSuppressGoAhead || m.option == OptBinary)
        return std::nullopt;
      return "DO for an option the client never asks for: " + name;
    case WONT:
    case DONT:
      return std::nullopt;
    case SB: {
      const auto is = [&](std::uint8_t option, const ByteString& payload) {
        return m.option == option && m.payload == payload;
      };
      // Option and payload must both match in full. The window size is two 16-bit numbers, high
      // byte first, here 0, 80, 0, 24; the zero high bytes hold only while both sizes are below
      // 256.
      if (is(OptTerminalType, Bytes({IS}) + "XTERM-256COLOR") ||
          is(OptNaws, {0, kColumns, 0, kRows}) ||
          is(OptTerminalSpeed, Bytes({IS}) + "57600,57600") ||
          is(OptAuthentication, {IS, 0, 0, 0})) {
        return std::nullopt;
      }
      return "a subnegotiation the client never sends in xterm mode: option " + Num(m.option) +
             ", " + Num(static_cast<int>(m.payload.size())) + " bytes";
    }
    default:
      return "not a negotiation command: " + name;
  }
}

// Each send has to be exactly one whole reply: two replies joined, or one with bytes after it, are
// refused.
std::optional<std::string> CheckXtermDataReply(const ByteString& reply) {
  const std::string text(reply.begin(), reply.end());
  if (text == "\x1b[0n" || text == "\x1b[?62;22c" || text == "\x1b[>0;10;0c") return std::nullopt;
  // A cursor position report: ESC [ row ; column R, both on the screen.
  int row = 0, col = 0;
  char end = 0;
  std::size_t used = 0;
  // sscanf alone is too lenient, as it takes signs, spaces and leading zeros, so the report is
  // rebuilt from the parsed numbers and compared. For ESC [24;80R, 8 characters long, used is 6,
  // the length without the two skipped; %zn does not add to the count of 3. Reported positions
  // start at 1, unlike those in CheckCursor.
  if (text.size() > 2 && text.compare(0, 2, "\x1b[") == 0 &&
      std::sscanf(text.c_str() + 2, "%d;%d%c%zn", &row, &col, &end, &used) == 3 && end == 'R' &&
      used == text.size() - 2 && row >= 1 && row <= kRows && col >= 1 && col <= kColumns &&
      text == "\x1b[" + Num(row) + ";" + Num(col) + "R") {
    return std::nullopt;
  }
  return "a reply the terminal never sends: " + Describe({reply});
}

// Runs the same input from fresh rigs for each character set and stops at the first failure, whose
// text then names the set.
std::optional<std::string> RunXtermInput(const std::uint8_t* data, std::size_t size) {
  for (const charset::Kind kind :
       {charset::Kind::Windows1252, charset::Kind::Utf8, charset::Kind::Cp437}) {
    if (auto bad = RunXtermIn(kind, data, size))
      return "xterm in " + std::string(charset::Name(kind)) + ": " + *bad;
  }
  return std::nullopt;
}

}  // namespace receive_check
