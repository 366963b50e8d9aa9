/*
 * Runs one input through the telnet engine and terminal along three paths, a byte at a time, in
 * batches with a session log and in batches without one, and returns the first fault found as
 * text, or no value when there is none. The input's first byte picks the batch size and options;
 * the rest is what the host sends. RunInput repeats the run in three character sets and then hands
 * the input to the xterm run. Within a run, replies and receive state are checked after every
 * byte, while whole screens are checked and the paths compared between batches. The log, the
 * history and the decoded replies are judged once the stream has ended.
 */
#include "ReceivePathCheck.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "CellText.h"
#include "Charset.h"
#include "Cp1252.h"
#include "ByteRuleTextLog.h"
#include "TelnetCodes.h"
#include "TerminalRig.h"
#include "Trace.h"

namespace receive_check {
namespace {

using namespace telnet;

std::string Num(int v) { return std::to_string(v); }

// The whole offer must leave as one send with the options in this order, because RunInputIn
// compares it with a list that holds just this string.
const ByteString kOffer = {IAC, DO,   OptEcho,         IAC, DO,   OptSuppressGoAhead,
                           IAC, WILL, OptNaws,         IAC, WILL, OptTerminalType,
                           IAC, WILL, OptTerminalSpeed};

// Characters the data path acts on rather than prints; none may reach a cell. 255
// reaches it as data only in code page 437 and UTF-8, whose cells hold clusters. NUL
// is never printed either: a cell holding it holds a cluster, checked apart.
constexpr bool NeverPrinted(std::uint8_t b) {
  // The range 8 to 13 takes in backspace, tab, line feed, vertical tab, form feed and carriage
  // return.
  return b == 7 || (b >= 8 && b <= 13) || b == 27 || b == 255;
}

// The codes a cell may record: the plain marker, the single attributes, and the eight text and
// eight background colours. Codes between them, such as 2, 3 or 38, count as faults.
constexpr bool IsRecordableAttr(std::uint8_t a) {
  return a == vt100::PlainAttr || a == 0 || a == 1 || a == 4 || a == 5 || a == 7 || a == 8 ||
         (a >= 30 && a <= 37) || (a >= 40 && a <= 47);
}

// Both tests for every byte value at once, so a whole screen is checked quickly.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> table{};
  // Bit 1 marks a byte that must not be a cell's character, bit 2 one that must not be its
  // attribute. So 7 gives 1 (bell, but a valid attribute), 'A' gives 2 and 31 gives 0.
  for (int b = 0; b < 256; ++b) {
    table[b] = (NeverPrinted(static_cast<std::uint8_t>(b)) ? 1 : 0) |
               (IsRecordableAttr(static_cast<std::uint8_t>(b)) ? 0 : 2);
  }
  return table;
}();

// A session log's view of the batched path: the data bytes it was handed, and what the
// terminal printed, as the text log writes it.
struct LogTap : DataTap, PrintObserver {
  // Gathers the data of the whole run, over all batches and a reconnect, for one comparison with
  // the data bytes the one-byte path picked out.
  void TapData(const std::uint8_t* bytes, std::size_t count) override {
    data.insert(data.end(), bytes, bytes + count);
  }
  // Runs of plain bytes arrive here in Windows-1252 and are turned into UTF-8 one by one, so that
  // they join the characters from Printed in a single encoding.
  void PrintedBytes(const std::uint8_t* bytes, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) charset::AppendUtf8(cp1252::ToUnicode(bytes[i]), text);
  }
  void Printed(char32_t ch) override { charset::AppendUtf8(ch, text); }
  void LaidOut(std::uint8_t control) override { text.push_back(static_cast<char>(control)); }
  ByteString data;
  std::string text;
};

// Whether `text` is well-formed UTF-8: decoded and encoded again, it is itself.
bool IsUtf8(const std::string& text) {
  // Ill-formed bytes cannot come back unchanged from decoding and encoding. A sequence cut off at
  // the end may produce no character at all, so the decoder is also asked whether it is still
  // inside one.
  charset::Utf8Decoder decoder;
  ByteString again;
  for (const char c : text) {
    decoder.Feed(static_cast<std::uint8_t>(c),
                 [&again](char32_t ch) { charset::Encode(charset::Kind::Utf8, ch, again); });
  }
  return !decoder.InSequence() && std::string(again.begin(), again.end()) == text;
}

// Keeps trace lines off standard error while an input runs, and always detaches.
struct TraceSilencer {
  explicit TraceSilencer(bool on) {
    if (on) trace::SetSink([](std::string_view) {});
  }
  // Runs even when tracing was off and no sink was set, so a sink the caller installed beforehand
  // does not outlast a run.
  ~TraceSilencer() { trace::SetSink(nullptr); }
};

}  // namespace

std::size_t BatchSize(std::uint8_t flags, std::size_t length) {
  // Entry 0 stands for the whole stream in one batch. The table has eight entries, so the mask
  // must not let through an index above 7.
  static constexpr std::array<std::size_t, 8> kBatchSizes = {0, 1, 2, 3, 5, 16, 100, 4096};
  const std::size_t size = kBatchSizes[flags & BatchMask];
  // An input that is only the flag byte has length 0. The batch size is then 1, which keeps the
  // division in RunInputIn away from zero and yields no batches.
  return size ? size : std::max<std::size_t>(length, 1);
}

std::string Describe(const std::vector<ByteString>& sends) {
  // The braces show where one send ends and the next begins: a single send of 255, 253, 1 reads "[
  // { 255 253 1 } ]", and no sends read "[ ]".
  std::string out = "[";
  for (const ByteString& s : sends) {
    out += " {";
    for (std::uint8_t b : s) out += " " + Num(b);
    out += " }";
  }
  return out + " ]";
}

// The table of expected answers, keyed by the receive state and subnegotiation slots as they stood
// before the byte was dispatched. The sends must match one for one, split as listed here. Where
// the result is marked guarded, silence is accepted as well, but never a partial or different
// answer.
AllowedReply RepliesFor(std::uint8_t state, std::uint8_t b, std::int16_t slot0, std::int16_t slot1) {
  switch (state) {
    case StateCommand:
      if (b != SE) return {};
      // IAC SE looks at what the last subnegotiation left, whether or not one is open.
      if (slot0 == OptTerminalType && slot1 == SEND) {
        return {{Bytes({IAC, SB, OptTerminalType, IS}) + "DEC-VT100" + Bytes({IAC, SE})}};
      }
      if (slot0 == OptTerminalSpeed && slot1 == SEND) {
        // Two sends, the first being WILL with SE in the option's place. That is why CheckMessage
        // has to let WILL pass for SE too.
        return {{{IAC, WILL, SE}, Bytes({IAC, SB, OptTerminalSpeed, IS}) + "57600,57600" + Bytes({IAC, SE})}};
      }
      return {};
    case StateDo:
      switch (b) {
        case OptSuppressGoAhead: return {{{IAC, WILL, b}}, true};
        case OptTerminalType:
          return {{{IAC, WILL, b}, Bytes({IAC, SB, b, IS}) + "VT100" + Bytes({IAC, SE})}, true};
        // No WILL comes first, since the connect offer already made it. The size is sent as two
        // bytes for each number, high byte first: 0 80 for the columns and 0 24 for the rows.
        case OptNaws: return {{{IAC, SB, OptNaws, 0, 80, 0, 24, IAC, SE}}};
        case OptTerminalSpeed:
          // Four separate sends make up this answer, with the subnegotiation spread over the last
          // three. DecodeReplies therefore joins sends before it looks for messages.
          return {{{IAC, WILL, b}, {IAC, SB, b, IS}, ByteString{} + "57600,57600", {IAC, SE}}};
        case OptAuthentication: return {{{IAC, WILL, b}, {IAC, SB, b, IS, 0, 0, 0, IAC, SE}}};
        default: return {{{IAC, WONT, b}}};
      }
    case StateWill:
      if (b == OptEcho || b == OptSuppressGoAhead) return {{{IAC, DO, b}}, true};
      return {{{IAC, DONT, b}}};
    case StateWont:
      // The bytes are the same for every option; only echo may also be met with silence.
      if (b == OptEcho) return {{{IAC, DONT, b}}, true};
      return {{{IAC, DONT, b}}};
    case StateDont:
      if (b == SE) return {};
      if (b == OptEcho || b == OptSuppressGoAhead) return {{{IAC, WONT, b}}, true};
      return {{{IAC, WONT, b}}};
    default:
      // Data, and bytes collected inside a subnegotiation, are never answered.
      return {};
  }
}

// Splits the joined sends into messages, or returns no value if they do not divide exactly into
// them. No sends at all are well formed and give an empty list.
std::optional<std::vector<Message>> DecodeReplies(const std::vector<ByteString>& sends) {
  ByteString all;
  for (const ByteString& s : sends) all.insert(all.end(), s.begin(), s.end());
  std::vector<Message> out;
  std::size_t i = 0;
  // Reads one byte and moves on, or returns false at the end and leaves the target unset. Callers
  // must test the result before they use the byte.
  const auto next = [&](std::uint8_t& b) {
    if (i >= all.size()) return false;
    b = all[i++];
    return true;
  };
  while (i < all.size()) {
    std::uint8_t iac, command, option;
    // The tests run from left to right, so each byte is read only if the one before it was there.
    // Every message needs at least these three bytes: IAC DO alone is rejected for lack of an
    // option.
    if (!next(iac) || iac != IAC || !next(command) || !next(option)) return std::nullopt;
    if (command == WILL || command == WONT || command == DO || command == DONT) {
      // These four commands end after the option byte, so the payload stays empty and the next
      // byte must be a new IAC.
      out.push_back({command, option, {}});
      continue;
    }
    if (command != SB) return std::nullopt;
    Message m{SB, option, {}};
    for (;;) {
      std::uint8_t b;
      // Running out of bytes here means the subnegotiation was never closed.
      if (!next(b)) return std::nullopt;
      if (b != IAC) {
        m.payload.push_back(b);
        continue;
      }
      // Our payloads never hold 255, so IAC inside one can only be its end.
      if (!next(b) || b != SE) return std::nullopt;
      break;
    }
    out.push_back(std::move(m));
  }
  return out;
}

// Judges a message by itself, without knowing what the host asked. It complements RepliesFor,
// which ties each answer to the byte that caused it. No value means the message is allowed.
std::optional<std::string> CheckMessage(const Message& m) {
  const std::string name = "command " + Num(m.command) + " option " + Num(m.option);
  switch (m.command) {
    case WILL:
      // WILL NAWS only ever goes out with the connect offer.
      if (m.option == OptSuppressGoAhead || m.option == OptTerminalType ||
          m.option == OptTerminalSpeed || m.option == OptAuthentication || m.option == SE) {
        return std::nullopt;
      }
      return "WILL for an option the client never agrees to: " + name;
    case DO:
      if (m.option == OptEcho || m.option == OptSuppressGoAhead) return std::nullopt;
      return "DO for an option the client never asks for: " + name;
    case WONT:
    case DONT:
      return std::nullopt;  // refusals are allowed for every option
    case SB: {
      // Option and payload must match together and in full, so a window size of 80 by 25 fails
      // where 80 by 24 passes.
      const auto is = [&](std::uint8_t option, const ByteString& payload) {
        return m.option == option && m.payload == payload;
      };
      if (is(OptTerminalType, Bytes({IS}) + "VT100") || is(OptTerminalType, Bytes({IS}) + "DEC-VT100") ||
          is(OptNaws, {0, 80, 0, 24}) || is(OptTerminalSpeed, Bytes({IS}) + "57600,57600") ||
          is(OptAuthentication, {IS, 0, 0, 0})) {
        return std::nullopt;
      }
      return "a subnegotiation the client never sends: option " + Num(m.option) + ", " +
             Num(static_cast<int>(m.payload.size())) + " bytes";
    }
    default:
      return "not a negotiation command: " + name;
  }
}

// Looks only at counters, positions and codes and at no cell, which makes it cheap enough to run
// after every single byte. It returns the first broken rule.
std::optional<std::string> CheckState(const vt100::Terminal& term, const telnet::TelnetEngine& engine) {
  const vt100::TerminalState& t = term.State();
  const telnet::EngineState& e = engine.State();
  if (t.CursorCol < 0 || t.CursorCol >= vt100::Columns || t.CursorRow < 0 ||
      t.CursorRow >= vt100::Rows) {
    return "cursor off the screen at row " + Num(t.CursorRow) + ", column " + Num(t.CursorCol);
  }
  // A restore does not clamp, so a saved position must itself be on the screen.
  if (t.SavedCol < 0 || t.SavedCol >= vt100::Columns || t.SavedRow < 0 ||
      t.SavedRow >= vt100::Rows) {
    return "saved cursor off the screen at row " + Num(t.SavedRow) + ", column " + Num(t.SavedCol);
  }
  switch (e.TelnetState) {
    case StateData: case StateCommand: case StateDo: case StateWill: case StateWont:
    case StateSubneg: case StateDont:
      break;
    default:
      return "TelnetState " + Num(e.TelnetState) + " is none of the seven codes";
  }
  // The count may equal the number of slots, which is a full buffer; only a value beyond that is a
  // fault.
  if (e.SubnegCount < 0 || e.SubnegCount > telnet::TelnetEngine::SubnegSlots) {
    return "SubnegCount " + Num(e.SubnegCount) + " past the subnegotiation buffer";
  }
  if (t.TabCount < 0 || t.TabCount > vt100::TabSlots) {
    return "TabCount " + Num(t.TabCount) + " past the tab stop table";
  }
  // While a sequence is being collected the buffer holds at most MaxEscLength characters. Once
  // collecting has stopped, one more may remain from the character that ended it.
  if (t.EscBuffer.size() > vt100::MaxEscLength + 1 ||
      (t.InEscape && t.EscBuffer.size() > vt100::MaxEscLength)) {
    return "escape buffer holds " + Num(static_cast<int>(t.EscBuffer.size())) + " characters";
  }
  if (!(t.ClipRect == t.ScrollRect)) return "the clip rectangle is not the scroll rectangle";
  return std::nullopt;
}

// Rows are reached through an order table; two screen rows on the same storage would
// make every write to one show in the other.
template <class RowAt>
bool RowsApart(RowAt rowAt) {
  // Sorting the addresses puts equal ones side by side, so one pass over neighbours finds two rows
  // that share storage, however far apart they are on the screen.
  std::array<const void*, vt100::Rows> rows{};
  for (int r = 0; r < vt100::Rows; ++r) rows[r] = rowAt(r);
  std::sort(rows.begin(), rows.end());
  return std::adjacent_find(rows.begin(), rows.end()) == rows.end();
}

namespace {
// A cell holding a cluster holds a character that takes cells, and no cell shows half
// of a wide one: a left half has its right half beside it, and the other way round.
std::optional<std::string> CheckCluster(const vt100::TerminalState& t, int r, int c) {
  // A right half is a cluster cell whose character is 0. The column test comes first, so a wide
  // character in the last column counts as lacking its right half and nothing past the row is
  // read.
  const auto isRightHalf = [&](int col) {
    return col < vt100::Columns && t.ScreenText[r][col] == vt100::ClusterByte &&
           t.ScreenText.Rest(r)[col].Ch == 0;
  };
  const Cluster& cluster = t.ScreenText.Rest(r)[c];
  if (cluster.Ch == 0) {
    // A right half in column 0 fails at once, as it has no cell to its left. Elsewhere the left
    // neighbour must be a cluster two cells wide.
    const bool leftIsWide = c > 0 && t.ScreenText[r][c - 1] == vt100::ClusterByte &&
                            charset::CellWidth(t.ScreenText.Rest(r)[c - 1].Ch) == 2;
    if (!leftIsWide) return std::string("the right half of a wide character without its left");
    return std::nullopt;
  }
  const int width = charset::CellWidth(cluster.Ch);
  if (width == 0) return "a mark " + Num(static_cast<int>(cluster.Ch)) + " in a cell of its own";
  if (width == 2 && !isRightHalf(c + 1)) return std::string("a wide character without its right half");
  // An ASCII character belongs in a cluster only when it carries marks; without them the cell must
  // hold the plain byte.
  if (cluster.Ch < 0x80 && cluster.Marks[0] == 0) {
    return "the ASCII character " + Num(static_cast<int>(cluster.Ch)) + " as a cluster without marks";
  }
  return std::nullopt;
}
}  // namespace

// Checks the model by itself, without the drawn screen: separate rows, whole clusters, printable
// characters and recordable attributes.
std::optional<std::string> CheckModel(const vt100::Terminal& term) {
  const vt100::TerminalState& t = term.State();
  if (!RowsApart([&](int r) { return &t.ScreenText[r]; }) ||
      !RowsApart([&](int r) { return &t.ScreenAttr[r]; })) {
    return std::string("two rows of the model share their cells");
  }
  for (int r = 0; r < vt100::Rows; ++r) {
    for (int c = 0; c < vt100::Columns; ++c) {
      const std::uint8_t ch = t.ScreenText[r][c];
      const std::uint8_t a = t.ScreenAttr[r][c];
      const auto at = [&] { return " at row " + Num(r) + ", column " + Num(c); };
      // A sound cluster does not end the checks for this cell, because its attribute still has to
      // pass below.
      if (ch == vt100::ClusterByte) {
        if (auto bad = CheckCluster(t, r, c)) return *bad + at();
      }
      // Takes the character's bit from one lookup and the attribute's from the other, so a good
      // cell costs two table reads. The slower tests after it only decide which message to return.
      if (((kByteClass[ch] & 1) | (kByteClass[a] & 2)) == 0) continue;
      if (NeverPrinted(ch)) {
        return "control byte " + Num(ch) + " stored as a character" + at();
      }
      if (!IsRecordableAttr(a)) return "attribute " + Num(a) + " recorded" + at();
    }
  }
  if (!IsRecordableAttr(t.CurrentAttr)) return "CurrentAttr is " + Num(t.CurrentAttr);
  return std::nullopt;
}

// Compares the drawn cells with the model, which only makes sense while the window is being drawn;
// CheckAll leaves it out for a minimized one.
std::optional<std::string> CheckScreen(const vt100::Terminal& term, const CellSurface& surface) {
  const vt100::TerminalState& t = term.State();
  if (!RowsApart([&](int r) { return surface.Row(r); })) {
    return std::string("two rows of the screen share their cells");
  }
  if (surface.Columns() != vt100::Columns || surface.Rows() != vt100::Rows) {
    return "a screen of " + Num(surface.Columns()) + " by " + Num(surface.Rows()) + " cells";
  }
  for (int r = 0; r < vt100::Rows; ++r) {
    const Cell* cells = surface.Row(r);
    const bool same = std::equal(cells, cells + vt100::Columns, t.ScreenText[r].begin(),
                                 [](const Cell& cell, std::uint8_t ch) { return cell.Glyph == ch; });
    if (!same) {
      std::string shown;
      for (int c = 0; c < vt100::Columns; ++c) shown.push_back(static_cast<char>(cells[c].Glyph));
      return "row " + Num(r) + " shows \"" + shown + "\" but the model holds \"" +
             std::string(t.ScreenText[r].begin(), t.ScreenText[r].end()) + "\"";
    }
    for (int c = 0; c < vt100::Columns; ++c) {
      if (t.ScreenText[r][c] == vt100::ClusterByte) {
        // The cluster the model holds is the one shown (a right half shows nothing).
        const Cluster& cluster = t.ScreenText.Rest(r)[c];
        // Builds the text the cell should show: the base character, then its marks. For a right
        // half it stays empty, which is what the surface must report there.
        std::u32string model;
        if (cluster.Ch != 0) model.push_back(cluster.Ch);
        for (char32_t mark : cluster.Marks) {
          if (mark != 0 && cluster.Ch != 0) model.push_back(mark);
        }
        if (surface.CellCharacters(c, r) != model) {
          return "row " + Num(r) + ", column " + Num(c) + " shows another cluster than the model holds";
        }
      }
      // With the cursor shown, its own cell must be inverted and no other; with the cursor hidden,
      // no cell may be. A block left behind after a move is caught this way.
      const bool cursorHere = t.CursorShown && r == t.CursorRow && c == t.CursorCol;
      if (cells[c].Inverted != cursorHere) {
        return std::string(cursorHere ? "no cursor block on the cursor" : "a stray cursor block") +
               " at row " + Num(r) + ", column " + Num(c);
      }
    }
  }
  return std::nullopt;
}

// Goes from the cheapest check to the dearest and stops at the first fault. While the window is
// minimized the screen is not compared; RunInputIn does that after restoring and repainting.
std::optional<std::string> CheckAll(const vt100::Terminal& term, const telnet::TelnetEngine& engine,
                                    const CellSurface& surface) {
  if (auto bad = CheckState(term, engine)) return bad;
  if (auto bad = CheckModel(term)) return bad;
  if (!surface.IsMinimized()) return CheckScreen(term, surface);
  return std::nullopt;
}

namespace {

std::string DescribeCell(const Cell& c) {
  const auto rgb = [](Color k) { return Num(k.Red) + "," + Num(k.Green) + "," + Num(k.Blue); };
  return "glyph " + Num(c.Glyph) + " flags " + Num(c.Flags) + (c.Inverted ? " inverted" : "") +
         " text " + rgb(c.Text) + " back " + rgb(c.Back);
}

}  // namespace

std::optional<std::string> CompareOutcomes(const PathOutcome& a, const PathOutcome& b) {
  const std::string apart = " (one byte at a time, then in batches)";
  // Replies are compared send by send, so the same bytes divided differently count as a
  // difference.
  if (a.replies != b.replies) {
    return "replies " + Describe(a.replies) + " and " + Describe(b.replies) + apart;
  }
  if (a.engine.State().TelnetState != b.engine.State().TelnetState) {
    return "receive state " + Num(a.engine.State().TelnetState) + " and " + Num(b.engine.State().TelnetState) + apart;
  }
  const vt100::TerminalState& s = a.term.State();
  const vt100::TerminalState& t = b.term.State();
  if (s.CursorRow != t.CursorRow || s.CursorCol != t.CursorCol || s.CursorShown != t.CursorShown) {
    const auto at = [](const vt100::TerminalState& u) {
      return Num(u.CursorRow) + "," + Num(u.CursorCol) + (u.CursorShown ? " shown" : " hidden");
    };
    return "cursor at " + at(s) + " and " + at(t) + apart;
  }
  // What the next bytes build on: the sequence being collected, and the attributes in
  // force, which a sequence taken whole sets apart from the byte-at-a-time way.
  if (s.InEscape != t.InEscape || s.EscBuffer != t.EscBuffer) {
    return "sequences collected \"" + s.EscBuffer + "\" and \"" + t.EscBuffer + "\"" + apart;
  }
  if (s.CurrentAttr != t.CurrentAttr) {
    return "attributes " + Num(s.CurrentAttr) + " and " + Num(t.CurrentAttr) + " in force" + apart;
  }
  // Packs the surface's current flags and colours into a cell with no glyph, so that cell
  // comparison and DescribeCell serve for the pen as well.
  const auto pen = [](const CellSurface& surface) {
    return Cell{0, surface.CurrentFlags(), false, surface.GetTextColor(), surface.GetBkColor()};
  };
  if (!(pen(a.surface) == pen(b.surface))) {
    return "pens " + DescribeCell(pen(a.surface)) + " and " + DescribeCell(pen(b.surface)) + apart;
  }
  for (int r = 0; r < vt100::Rows; ++r) {
    for (int c = 0; c < vt100::Columns; ++c) {
      const auto where = [&] { return " at row " + Num(r) + ", column " + Num(c) + apart; };
      if (s.ScreenText[r][c] != t.ScreenText[r][c]) {
        return "model characters " + Num(s.ScreenText[r][c]) + " and " + Num(t.ScreenText[r][c]) + where();
      }
      if (s.ScreenAttr[r][c] != t.ScreenAttr[r][c]) {
        return "model attributes " + Num(s.ScreenAttr[r][c]) + " and " + Num(t.ScreenAttr[r][c]) + where();
      }
      // The characters were found equal just above, so testing one side for a cluster is enough.
      if (s.ScreenText[r][c] == vt100::ClusterByte && !(s.ScreenText.Rest(r)[c] == t.ScreenText.Rest(r)[c])) {
        return "model clusters " + Num(static_cast<int>(s.ScreenText.Rest(r)[c].Ch)) + " and " +
               Num(static_cast<int>(t.ScreenText.Rest(r)[c].Ch)) + where();
      }
      const Cell& x = a.surface.At(c, r);
      const Cell& y = b.surface.At(c, r);
      if (!(x == y)) return "cells " + DescribeCell(x) + " and " + DescribeCell(y) + where();
      // Equal cells show equal characters, but for the clusters they point to.
      if ((x.Flags & CellCluster) && a.surface.CellCharacters(c, r) != b.surface.CellCharacters(c, r)) {
        return std::string("cells showing other characters") + where();
      }
    }
  }
  if (a.surface.BeepCount() != b.surface.BeepCount()) {
    return Num(a.surface.BeepCount()) + " and " + Num(b.surface.BeepCount()) + " bells" + apart;
  }
  return std::nullopt;
}

namespace {
std::optional<std::string> RunInputIn(charset::Kind kind, const std::uint8_t* data, std::size_t size);
}  // namespace

// Compares the lines that have scrolled off, from the first one kept up to, but not including, the
// line where the screen begins. Both ranges must match first, since one line number is then used
// for both surfaces.
std::optional<std::string> CompareHistories(const CellSurface& a, const CellSurface& b) {
  const std::string apart = " (one byte at a time, then in batches)";
  if (a.FirstLine() != b.FirstLine() || a.ScreenLine() != b.ScreenLine()) {
    return "history lines " + Num(static_cast<int>(a.FirstLine())) + " to " +
           Num(static_cast<int>(a.ScreenLine())) + " and " + Num(static_cast<int>(b.FirstLine())) +
           " to " + Num(static_cast<int>(b.ScreenLine())) + apart;
  }
  std::u32string x;
  std::u32string y;
  for (std::uint64_t line = a.FirstLine(); line < a.ScreenLine(); ++line) {
    const GridRow& p = a.LineRow(line);
    const GridRow& q = b.LineRow(line);
    // Widths are compared before the cells because the loop below runs to one row's width while it
    // indexes both.
    if (p.Width != q.Width) return "history line " + Num(static_cast<int>(line)) + " of widths apart" + apart;
    for (int c = 0; c < p.Width; ++c) {
      x.clear();
      y.clear();
      AppendCellCharacters(p, c, x);
      AppendCellCharacters(q, c, y);
      // Cells that compare equal may still point to different clusters, so the characters they
      // stand for are compared too.
      if (!(p.Cells()[c] == q.Cells()[c]) || x != y) {
        return "history line " + Num(static_cast<int>(line)) + ", column " + Num(c) + ": cells " +
               DescribeCell(p.Cells()[c]) + " and " + DescribeCell(q.Cells()[c]) + apart;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> RunInput(const std::uint8_t* data, std::size_t size) {
  // The same bytes, flag byte included, run afresh in each character set. The first fault ends the
  // work and is prefixed with the name of the set it appeared in.
  for (const charset::Kind kind : {charset::Kind::Windows1252, charset::Kind::Utf8, charset::Kind::Cp437}) {
    if (auto bad = RunInputIn(kind, data, size)) return "in " + std::string(charset::Name(kind)) + ": " + *bad;
  }
  return RunXtermInput(data, size);
}

namespace {
std::optional<std::string> RunInputIn(charset::Kind kind, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return std::nullopt;
  const std::uint8_t flags = data[0];
  const std::uint8_t* stream = data + 1;
  const std::size_t length = size - 1;
  const std::size_t batch = BatchSize(flags, length);
  // Rounds up so that a short last batch counts: 250 bytes in batches of 100 give (250 + 99) / 100
  // = 3. An empty stream gives 0, and the loop is skipped.
  const std::size_t batches = (length + batch - 1) / batch;

  const TraceSilencer silencer(flags & Traced);
  // `rig` takes the bytes one at a time, with the checks between them; `batched` takes
  // each batch whole, as the window does while a session log is on, and `unlogged` as
  // it does without one: the two batched paths are apart.
  TerminalRig rig;
  TerminalRig batched;
  TerminalRig unlogged;
  for (TerminalRig* r : {&rig, &batched, &unlogged}) {
    r->traceTelnet = r->host.traceVt100 = (flags & Traced) != 0;
    r->term.SetCharset(kind);
  }
  // The batched path runs with a session log on it, which must change nothing there;
  // the one-byte path tells which bytes were data, and what the data path's rules
  // make of them is what the text log must hold.
  LogTap log;
  batched.tap = &log;
  batched.term.SetPrintObserver(&log);
  ByteRuleTextLog reference;
  ByteString dataBytes;
  std::vector<ByteString> replies;
  std::vector<ByteString> batchedReplies;
  std::vector<ByteString> unloggedReplies;
  // The reply lists grow over the whole run, so each comparison covers everything sent so far as
  // well as the present state. The one-byte path is the reference for both batched ones.
  const auto compare = [&]() -> std::optional<std::string> {
    const PathOutcome byByte{rig.term, rig.engine, rig.surface, replies};
    if (auto bad = CompareOutcomes(
            byByte, {batched.term, batched.engine, batched.surface, batchedReplies})) {
      return bad;
    }
    if (auto bad = CompareOutcomes(
            byByte, {unlogged.term, unlogged.engine, unlogged.surface, unloggedReplies})) {
      return *bad + " without a log";
    }
    return std::nullopt;
  };

  // What the Connect event does, before any byte of the host arrives.
  const auto connect = [](TerminalRig& r) -> std::optional<std::string> {
    r.sender.sends.clear();
    r.engine.SendConnectOffer();
    if (r.sender.sends != std::vector<ByteString>{kOffer}) {
      return "connect offer sent as " + Describe(r.sender.sends);
    }
    // The offer is taken out again so that it never joins the replies: CheckMessage would refuse
    // its WILL for the window size.
    r.sender.sends.clear();
    return std::nullopt;
  };
  for (TerminalRig* r : {&rig, &batched, &unlogged}) {
    if (auto bad = connect(*r)) return bad;
    r->surface.SetMinimized(flags & Minimized);
  }

  for (std::size_t n = 0; n < batches; ++n) {
    // Reconnects once, before the middle batch: with 5 batches that is batch 2. A single batch has
    // no middle, and the test for n above 0 leaves it alone.
    if ((flags & Reconnect) && n == batches / 2 && n > 0) {
      for (TerminalRig* r : {&rig, &batched, &unlogged}) {
        r->term.InitTerminal();
        if (auto bad = connect(*r)) return bad;
      }
      // The reference log is not part of a rig, so it has to be told of the new session
      // separately.
      reference.Reset();
    }
    const std::size_t from = n * batch;
    const std::size_t to = std::min(length, from + batch);
    for (auto [r, sent] :
         {std::pair{&batched, &batchedReplies}, std::pair{&unlogged, &unloggedReplies}}) {
      r->Feed(stream + from, to - from);
      // Sends are moved out after each batch; left in place, they would be added again with the
      // next one.
      sent->insert(sent->end(), r->sender.sends.begin(), r->sender.sends.end());
      r->sender.sends.clear();
    }

    // Bytes go straight to Dispatch here, so the receiving flag and the cursor hold are set by
    // hand around the batch. Both end before the screens are compared.
    rig.host.receiving = true;
    rig.term.CursorHold(true);
    for (std::size_t i = from; i < to; ++i) {
      const std::uint8_t b = stream[i];
      // This refers to the live state, which Dispatch changes. The old receive state is therefore
      // copied, and the allowed reply worked out, before the byte goes in; afterwards the same
      // reference gives the new state.
      const telnet::EngineState& engine = rig.engine.State();
      const std::uint8_t state = engine.TelnetState;
      const AllowedReply allowed = RepliesFor(state, b, engine.SubnegBuffer[0], engine.SubnegBuffer[1]);
      rig.engine.Dispatch(b);
      // A byte is data only if the engine was in the data state before and after it. An IAC fails
      // the second test because it opens a command.
      if (state == StateData && engine.TelnetState == StateData) {
        dataBytes.push_back(b);
        reference.Feed(&b, 1, kind);
      } else if (state == StateCommand && b == IAC && kind != charset::Kind::Windows1252) {
        // IAC IAC: the data byte 255, but in Windows-1252.
        dataBytes.push_back(b);
        reference.Feed(&b, 1, kind);
      } else if (state == StateCommand && b == SE) {
        // Other commands are outside the data; the end of a subnegotiation ends a
        // character left open.
        reference.Interrupt();
      }
      const auto where = [&] {
        return " at byte " + Num(static_cast<int>(i)) + " (" + Num(b) + ", receive state " +
               Num(state) + ")";
      };
      // An exact match always passes. Silence passes only where the table marks the answer as
      // guarded, or where it expects none.
      if (rig.sender.sends != allowed.sends && !(allowed.guarded && rig.sender.sends.empty())) {
        return "sent " + Describe(rig.sender.sends) + " where the tables allow " +
               Describe(allowed.sends) + (allowed.guarded ? " or nothing" : "") + where();
      }
      replies.insert(replies.end(), rig.sender.sends.begin(), rig.sender.sends.end());
      rig.sender.sends.clear();
      if (auto bad = CheckState(rig.term, rig.engine)) return *bad + where();
    }
    rig.term.CursorHold(false);
    rig.host.receiving = false;
    // Every batch of the first thousand, then every 64th and the last: a long input
    // cut into bytes would otherwise spend its time in whole-screen repaints and in
    // these checks (a 55 KB input took 28 s, nearly all of it repainting).
    const bool sampled = n < 1024 || n % 64 == 0 || n + 1 == batches;
    for (TerminalRig* r : {&rig, &batched, &unlogged}) {
      // Ticks are not sampled: all three rigs get one after every batch, so their cursors stay in
      // the same phase, shown or hidden.
      if (flags & BlinkTicks) r->term.CursorTimerTick();
      if ((flags & Repaint) && sampled) r->term.RepaintScreen();
    }
    if (!sampled) continue;
    // Only the one-byte rig goes through these checks. The comparison that follows then holds the
    // cells, cursor and pen of the other two against it.
    if (auto bad = CheckAll(rig.term, rig.engine, rig.surface)) {
      return *bad + " after batch " + Num(static_cast<int>(n));
    }
    if (auto bad = compare()) return *bad + " after batch " + Num(static_cast<int>(n));
  }

  // Nothing compared the drawn screen with the model while the window was minimized, so the
  // repaint must now rebuild all of it from the model.
  if (rig.surface.IsMinimized()) {
    // Restoring the window: the window system asks for a repaint.
    for (TerminalRig* r : {&rig, &batched, &unlogged}) {
      r->surface.SetMinimized(false);
      r->term.RepaintScreen();
    }
    if (auto bad = CheckScreen(rig.term, rig.surface)) return *bad + " after restoring the window";
    if (auto bad = compare()) return *bad + " after restoring the window";
  }

  // Together with the text check below, this shows that the log received every data byte once and
  // in order, with the telnet commands left out.
  if (log.data != dataBytes) {
    return "the log was handed " + Describe({log.data}) + " where the data bytes were " + Describe({dataBytes});
  }
  if (!IsUtf8(log.text)) return "the text log is no UTF-8";
  if (log.text != reference.text) {
    return "the terminal printed \"" + log.text + "\" where the data path's rules give \"" +
           reference.text + "\"";
  }
  if (auto bad = CompareHistories(rig.surface, batched.surface)) return *bad;
  if (auto bad = CompareHistories(rig.surface, unlogged.surface)) return *bad + " without a log";

  // One list is enough here: the last batch is always compared, so the batched paths are known to
  // have sent the same replies.
  const auto messages = DecodeReplies(replies);
  if (!messages) return "the replies are no sequence of telnet messages: " + Describe(replies);
  for (const Message& m : *messages) {
    if (auto bad = CheckMessage(m)) return *bad;
  }
  return std::nullopt;
}

}  // namespace

}  // namespace receive_check
