#include "ReferenceCompare.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "CellText.h"
#include "Charset.h"
#include "Parser.h"
#include "Terminal.h"

namespace xterm_test {
namespace {

// Reads a stream with the emulation itself, noting before and after each action what
// libvterm 0.1.4 does otherwise than xterm 379 (tests/reference/VtermReferenceTest.cpp
// shows libvterm's side of the first ones; the rest were read from xterm's own screen):
// - CSI s and CSI u: libvterm ignores them; xterm saves and restores the cursor.
// - DECSTR (CSI ! p): libvterm ignores it; xterm resets attributes, modes, margins.
// - CSI ? 47 h and l: libvterm ignores them; xterm switches screens.
// - CSI ? 5 h (DECSCNM): a whole-screen reverse this emulation does not do; nor
//   double-width and double-height lines (ESC # 3, 4 and 6), which libvterm does.
// - More than 16 parameters: the reference keeps 16, xterm and this emulation 30+.
// - REP anywhere but straight after a printed character: xterm repeats nothing; the
//   reference repeats after NUL, DEL and REP itself; this emulation cannot see a DEL,
//   CAN or SUB in text, a DCS, SOS, PM or APC string, or an OSC string that a
//   sequence cuts, before it (the parser tells it nothing of them) and repeats there.
// - SOS, PM and APC strings: libvterm prints what is inside them; xterm nothing.
// - Ill-formed UTF-8 (an overlong form, a surrogate, a code past U+10FFFF): xterm and
//   the reference show one U+FFFD for it, this emulation's decoder, which the classic
//   emulation shares, one for each byte that cannot continue it.
// - A DECSTBM that leaves less than two lines: xterm ignores it, libvterm homes the
//   cursor.
// - CUU and CUD (and CPL, CNL) that meet a margin: xterm stops at the top margin
//   when it starts at or below it and at the bottom margin when it starts at or
//   above it; libvterm goes on to the screen's edge.
// - DECRC (ESC 8, or leaving 1049): xterm restores the character sets and origin
//   mode, libvterm not;
//   with nothing saved xterm restores the plain attributes, libvterm colour 0 on 0;
//   xterm keeps what each screen saved apart, libvterm one for both.
// - RIS on the alternate screen: xterm goes back to the main screen, libvterm stays.
// - CSI ? 1047 h on the alternate screen, or back to one that 1049 left with text
//   on it: libvterm clears it, xterm shows what is there. CSI ?
//   1047 l: xterm clears the alternate screen in the background in force.
// - CSI ? 1049 h on the alternate screen: xterm saves the cursor of that screen,
//   which leaving it does not restore; libvterm saves over the main screen's.
// - The pending wrap: xterm ends it at EL, ED, ECH, ICH, DCH, CUF on the last column
//   and LF on the bottom row, and keeps it through CBT; libvterm keeps it while the
//   cursor stays and ends it whenever the cursor moves. Where xterm ends it and the
//   cursor stays, the reference is handed a CHA to the same column, which ends it
//   there too and does nothing else; where xterm kept it through a move, the
//   reference is handed the CR LF that xterm's wrap makes before the next character.
//   Printing into the last column without autowrap, xterm has the wrap pending for
//   when autowrap is set again, libvterm not: the same CR LF.
// - DECALN: xterm fills in the plain colours, libvterm with the pen in force;
//   xterm resets the margins and homes the cursor, libvterm does neither, and is
//   handed a CSI r after it, which does both.
// - IL and DL: xterm moves the cursor to column 0, libvterm leaves it.
// - ICH and DCH outside the scroll region: xterm inserts and deletes, libvterm not.
// - SGR 2, faint: libvterm ignores it; xterm shows the colour at two thirds.
// - An SGR code other than 38 and 48 with sub-parameters (4:3, 1:2): xterm ignores
//   the code; libvterm takes it (4:3 underlines).
// - SGR 38:2::R:G:B, the colon form with a colour space: libvterm takes the empty
//   slot for red.
// - SGR 38 or 48 short of values (48;5, 48;2;1, 48:2:1:2): xterm takes what is left
//   out as 0 with ';' and sets nothing with ':'; libvterm reads on into the next code.
// - SGR 38;5 or 48;2 with a value past 255: xterm sets nothing; libvterm wraps it.
// - Erased, inserted and scrolled-in cells: xterm gives them the background in force
//   and nothing else, libvterm the whole pen (CompareWithReference reads no font
//   flags of a blank that has none, and takes its colours reversed too).
// - A set other than ASCII invoked (DEC graphics, the United Kingdom's) while text
//   beyond ASCII arrives: libvterm leaves the ASCII after such a character
//   untranslated, and puts a mark at the pending wrap in a cell of its own.
// - A byte above 0x7F inside an escape or control sequence: xterm and libvterm end
//   the sequence there and print what follows; this emulation's parser passes over
//   the byte and finishes the sequence.
// - A parameter byte after an intermediate in a CSI: xterm consumes the sequence to
//   its final byte and does nothing; libvterm prints the rest.
// - ESC, an intermediate, then [, ], P, X, ^ or _: xterm ends the escape there;
//   libvterm (and the reference's guard) start a CSI or a string.
// - A private marker (< = > ?) after a parameter: xterm consumes the sequence to its
//   final byte and does nothing; libvterm prints the final byte.
// - A wide character at the last column without autowrap: xterm leaves it out,
//   libvterm does not.
// - DEC graphics y and z: xterm shows U+2264 and U+2265, libvterm U+2A7D and U+2A7E;
//   _ is a blank in xterm, libvterm leaves it (CompareWithReference reads them as
//   xterm's).
// - After a wide character in the last two columns xterm's cursor stands on the last
//   column, libvterm's on the character's first (CompareWithReference allows it); the
//   reference is handed a CHA to xterm's column before anything but printing.
// - Fed in pieces only: a mark straight after anything but a printed character, which
//   xterm drops, libvterm shows in a cell of its own when it starts a write; and
//   bytes C0, C1 and F5 to FD, which start no character: this emulation shows U+FFFD
//   at once, the reference when the next byte shows the sequence broken.
class GapFinder {
 public:
  GapFinder(ReferenceGaps& gaps, int columns, int rows)
      : gaps_(gaps), grid_(8, 16), term_(grid_, sink_, host_) {
    term_.Resize(columns, rows);
    term_.Reset();
    term_.SetCharset(charset::Kind::Utf8);
  }

  void PrintAscii(const std::uint8_t* run, std::size_t n) {
    singleShift_ = false;
    Printing(true);
    term_.PrintAscii(run, n);
    After(true);
  }
  void PrintChar(char32_t ch) {
    if (setInGl_[static_cast<std::size_t>(gl_)] || singleShift_) {
      Skip("text beyond ASCII while a set other than ASCII is invoked");
    }
    if (ch == charset::Replacement && byte_ >= 0x80 && byte_ < 0xC0) {
      Skip("ill-formed UTF-8 that xterm shows as one U+FFFD");
    }
    if (charset::CellWidth(ch) == 0) {
      if (!lastPrinted_) gaps_.splitSkip = "a mark straight after anything but a character";
      printed_ = true;
    } else {
      Printing(false);
    }
    const int last = grid_.Columns() - 1;
    const bool atEnd = term_.CursorCol() == last;
    term_.PrintChar(ch);
    if (charset::CellWidth(ch) == 2 && atEnd && term_.CursorCol() == last && last > 2) {
      Skip("a wide character left out at the last column without autowrap");
    }
    After(true);
  }
  void Execute(std::uint8_t c0) {
    NotPrinting();
    acted_ = true;
    if (c0 == 0x0E) gl_ = 1;
    if (c0 == 0x0F) gl_ = 0;
    Before();
    term_.Execute(c0);
    After(false);
  }
  void EscDispatch(const xterm::Intermediates& im, std::uint8_t final) {
    NotPrinting();
    Before();
    if (im.Count > 0 && (final == '[' || final == ']' || final == 'P' || final == 'X' || final == '^' ||
                         final == '_')) {
      Skip("an escape with an intermediate before [, ], P, X, ^ or _");
    }
    if (im.Count == 0 && final == '8') Restoring(grid_.OnAlternateScreen() ? 1 : 0);
    if (im.Count == 0 && final == '7') {
      Saving(grid_.OnAlternateScreen() ? 1 : 0);
      if (grid_.OnAlternateScreen()) savedOnAlternate_ = true;
    }
    if (im.Count == 1 && im.Bytes[0] == '#' && (final == '3' || final == '4' || final == '6')) {
      Skip("a double-width or double-height line");
    }
    if (im.Count == 1 && im.Bytes[0] == '#' && final == '8') {
      gaps_.colours = gaps_.flags = true;
      alignment_ = true;
    }
    if (im.Count == 1 && im.Bytes[0] >= '(' && im.Bytes[0] <= '/' && im.Bytes[0] != ',') {
      static constexpr int kG[] = {0, 1, 2, 3, 0, 1, 2, 3};  // ( ) * + , - . /
      setInGl_[static_cast<std::size_t>(kG[im.Bytes[0] - '('])] = final != 'B';
    }
    if (im.Count == 0 && final == 'n') gl_ = 2;
    if (im.Count == 0 && final == 'o') gl_ = 3;
    singleShift_ = im.Count == 0 && (final == 'N' || final == 'O');
    if (im.Count == 0 && final == 'c') {
      if (grid_.OnAlternateScreen()) Skip("RIS on the alternate screen");
      autowrap_ = true;
      setInGl_ = {};
      gl_ = 0;
      saved_ = {};
      savedSets_ = {};
    }
    term_.EscDispatch(im, final);
    After(false);
  }
  void OscDispatch(std::string_view payload) {
    NotPrinting();
    Before();
    term_.OscDispatch(payload);
    After(false);
  }
  void CsiDispatch(const xterm::Params& p, const xterm::Intermediates& im, std::uint8_t final) {
    if (!(im.Prefix == 0 && im.Count == 0 && final == 'b')) NotPrinting();
    Before();
    const bool plain = im.Prefix == 0 && im.Count == 0;
    if (p.Count > 16) Skip("more than 16 parameters");
    if (plain && (final == 's' || final == 'u')) Skip("CSI s or CSI u");
    if (im.Prefix == 0 && im.Count == 1 && im.Bytes[0] == '!' && final == 'p') Skip("DECSTR");
    if (im.Prefix == '?' && im.Count == 0 && (final == 'h' || final == 'l')) {
      for (int i = 0; i < std::max(p.Count, 1); ++i) {
        const int mode = p.Value[static_cast<std::size_t>(i)];
        if (mode == 7) autowrap_ = final == 'h';
        if (mode == 47) Skip("CSI ? 47 h or l");
        if (mode == 5) Skip("DECSCNM");
        if (mode == 1049 && final == 'l') {
          Restoring(0);
          if (savedOnAlternate_) Skip("1049 reset after a DECSC on the alternate screen");
        }
        if (mode == 1049 && final == 'h' && !grid_.OnAlternateScreen()) Saving(0);
        if (mode == 1049 && final == 'h' && grid_.OnAlternateScreen())
          Skip("1049 set on the alternate screen");
        if (mode == 1047 && final == 'h' && grid_.OnAlternateScreen())
          Skip("1047 set on the alternate screen");
        if (mode == 1047 && final == 'h' && altHoldsText_)
          Skip("1047 set while the alternate screen holds text");
        if (mode == 1049 && final == 'l' && grid_.OnAlternateScreen()) altHoldsText_ = true;
        if ((mode == 1047 && final == 'l') || (mode == 1049 && final == 'h')) altHoldsText_ = false;
        if (mode == 1047 && final == 'l' && grid_.OnAlternateScreen()) gaps_.colours = true;
      }
    }
    if (plain && final == 'b' && !(printedBefore_ && !acted_)) {
      Skip("REP not straight after a printed character");
    }
    if (plain && final == 'm') Rendition(p);
    if (plain && final == 'r') {
      const int rows = grid_.Rows();
      const int top = p.At(0, 0) <= 0 ? 0 : p.At(0, 0) - 1;
      const int bottom = p.At(1, 0) <= 0 ? rows - 1 : std::min<int>(p.At(1, 0), rows) - 1;
      if (top >= bottom) Skip("a DECSTBM of less than two lines");
    }
    if (plain && (final == '@' || final == 'P') &&
        (term_.CursorRow() < term_.MarginTop() || term_.CursorRow() > term_.MarginBottom())) {
      Skip("ICH or DCH outside the scroll region");
    }
    if (plain && (final == 'L' || final == 'M') && term_.CursorCol() != 0 &&
        term_.CursorRow() >= term_.MarginTop() && term_.CursorRow() <= term_.MarginBottom()) {
      Skip("IL or DL off column 0");
    }
    const bool up = plain && (final == 'A' || final == 'F');
    const bool down = plain && (final == 'B' || final == 'e' || final == 'E');
    const int unstopped =
        std::clamp(term_.CursorRow() + (up ? -1 : 1) * p.At(0, 1), 0, grid_.Rows() - 1);
    const bool repeat = plain && final == 'b';
    if (repeat && term_.WrapPending() && !refPending_ && autowrap_) wrapBeforeSequence_ = true;
    term_.CsiDispatch(p, im, final);
    if ((up || down) && term_.CursorRow() != unstopped) Skip("CUU or CUD stopped by a margin");
    After(repeat);
  }

  // After each byte: a CHA for the reference, to end its pending wrap where the
  // emulation ended it, or 0.
  int TakeEndWrap() { return std::exchange(endWrap_, 0); }
  // After each byte: whether the reference needs a CR LF before it.
  bool TakeWrapBefore() { return std::exchange(wrapBefore_, false); }
  // After each byte: whether the reference needs a CR LF before the sequence it ended.
  bool TakeWrapBeforeSequence() { return std::exchange(wrapBeforeSequence_, false); }
  // After each byte: a CHA for the reference before the sequence it ended, or 0.
  int TakeMoveBeforeSequence() { return std::exchange(moveBeforeSequence_, 0); }
  // After each byte: whether it ended a DECALN.
  bool TakeAlignment() { return std::exchange(alignment_, false); }
  void CannotEndWrap() { Skip("the pending wrap ended inside a sequence"); }

  // Before each byte: the byte, and whether the parser rests.
  void Before(bool inGround, std::uint8_t b) {
    // C0 controls inside a sequence act and leave it going: what counts is the byte
    // before them.
    const bool afterEsc = prev_ == 0x1B;
    if (inGround) {
      printedBefore_ = printed_;
      acted_ = false;
    }
    if (afterEsc && (b == 'X' || b == '^' || b == '_')) Skip("an SOS, PM or APC string");
    // Whether a string is open, as far as the byte before tells: an ESC in one ends
    // it, and starts another only with one of these.
    if (afterEsc) {
      inString_ = b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_';
    } else if (b == 0x07 || b == 0x18 || b == 0x1A) {
      inString_ = false;
    }
    // A string is something other than a character before a REP, even one that ends
    // in a sequence and is never handed on.
    if (inString_) acted_ = true;
    if (!inGround && !inString_ && b >= 0x80) Skip("a byte above 0x7F inside a sequence");
    if (!inGround && !inString_ && b >= 0x3C && b <= 0x3F && ((prev_ >= '0' && prev_ <= ';'))) {
      Skip("a private marker after a parameter");
    }
    // An escape's intermediates, and the final byte after them.
    if (afterEsc && b >= 0x20 && b <= 0x2F) {
      escIntermediate_ = true;
    } else if (escIntermediate_ && !(b >= 0x20 && b <= 0x2F) && b >= 0x20) {
      escIntermediate_ = false;
      if (b == '[' || b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
        Skip("an escape with an intermediate before [, ], P, X, ^ or _");
      }
    }
    if (b == 0x1B || b == 0x18 || b == 0x1A) escIntermediate_ = false;
    // Inside a CSI, whether an intermediate byte came.
    if (inGround || inString_) {
      inCsi_ = afterIntermediate_ = false;
    } else if (afterEsc && b == '[') {
      inCsi_ = true;
      afterIntermediate_ = false;
    } else if (inCsi_ && b >= 0x20 && b <= 0x2F) {
      afterIntermediate_ = true;
    } else if (inCsi_ && afterIntermediate_ && b >= 0x30 && b <= 0x3F) {
      Skip("a parameter byte after an intermediate");
    }
    if (b == 0xC0 || b == 0xC1 || (b >= 0xF5 && b <= 0xFD)) {
      gaps_.splitSkip = "a byte that starts no character, which the reference holds until the next";
    }
    if (b >= 0x20 || b == 0x1B || b == 0x18 || b == 0x1A) prev_ = b;
    byte_ = b;
    printed_ = false;
  }

 private:
  void Skip(const char* why) {
    if (gaps_.skip.empty()) gaps_.skip = why;
  }
  void Printing(bool) {
    printed_ = true;
    if (term_.WrapPending() && !refPending_ && autowrap_) wrapBefore_ = true;
    Before();
  }
  void Saving(int screen) {
    saved_[static_cast<std::size_t>(screen)] = true;
    savedSets_[static_cast<std::size_t>(screen)] = {setInGl_, gl_};
  }
  void Restoring(int screen) {
    const auto at = static_cast<std::size_t>(screen);
    if (!saved_[at]) Skip("DECRC with nothing saved on this screen");
    if (savedSets_[at].first != setInGl_ || savedSets_[at].second != gl_) {
      Skip("DECRC that changes the character sets");
    }
  }
  void Before() {
    colBefore_ = term_.CursorCol();
    rowBefore_ = term_.CursorRow();
  }
  // Before anything but printing: after a wide character in the last two columns the
  // reference's cursor stands on its first, and is moved to xterm's for what follows.
  void NotPrinting() {
    if (!wideAtEnd_) return;
    wideAtEnd_ = false;
    moveBeforeSequence_ = term_.CursorCol() + 1;
    refPending_ = false;
  }
  // Keeps refPending_, libvterm's pending wrap, which parts from the emulation's
  // where xterm and libvterm do.
  void After(bool printing) {
    lastPrinted_ = printing;
    if (printing) {
      refPending_ = term_.WrapPending() && autowrap_;
      wideAtEnd_ = term_.WrapPending() &&
                   (grid_.At(term_.CursorCol(), term_.CursorRow()).Flags & CellWideRight);
      return;
    }
    const bool moved = term_.CursorCol() != colBefore_ || term_.CursorRow() != rowBefore_;
    if (refPending_ && moved) {
      refPending_ = false;
    } else if (refPending_ && !term_.WrapPending()) {
      endWrap_ = term_.CursorCol() + 1;
      refPending_ = false;
    }
  }
  bool Sub(const xterm::Params& p, int i) const { return i < p.Count && ((p.SubMask >> i) & 1u); }
  void Rendition(const xterm::Params& p) {
    for (int i = 0; i < p.Count; ++i) {
      if (i > 0 && Sub(p, i)) continue;
      const int code = p.Value[static_cast<std::size_t>(i)];
      if (code != 38 && code != 48) {
        if (Sub(p, i + 1)) gaps_.colours = gaps_.flags = true;
        if (code == 2) gaps_.faint = true;
        continue;
      }
      const int first = i + 1;
      if (first >= p.Count) continue;
      const int kind = p.Value[static_cast<std::size_t>(first)];
      if (Sub(p, first)) {
        int subs = 0;
        while (Sub(p, first + 1 + subs)) ++subs;
        if (kind == 2 && subs != 3) gaps_.colours = true;
        if (kind == 5 && subs != 1) gaps_.colours = true;
        i = first + subs;
        continue;
      }
      const int need = kind == 5 ? 1 : kind == 2 ? 3 : 0;
      if (first + need >= p.Count) gaps_.colours = true;
      for (int k = 1; k <= need && first + k < p.Count; ++k) {
        if (p.Value[static_cast<std::size_t>(first + k)] > 255) gaps_.colours = true;
      }
      i = std::min(first + need, p.Count - 1);
    }
  }

  struct Sink : DataSender {
    void SendData(const ByteString&) override {}
  };

  ReferenceGaps& gaps_;
  CellSurface grid_;
  Sink sink_;
  xterm::TerminalHost host_;
  xterm::Terminal term_;
  std::uint8_t byte_ = 0;
  std::uint8_t prev_ = 0;
  bool printed_ = false;
  bool printedBefore_ = false;
  bool acted_ = false;
  bool lastPrinted_ = false;
  int colBefore_ = 0;
  int rowBefore_ = 0;
  // The sets invoked, as far as libvterm's parting from xterm needs them: whether each
  // of G0 to G3 holds another set than ASCII, the one in GL, a single shift waiting.
  std::array<bool, 4> setInGl_{};
  int gl_ = 0;
  bool singleShift_ = false;
  bool inString_ = false;
  bool inCsi_ = false;
  bool escIntermediate_ = false;
  bool afterIntermediate_ = false;
  bool autowrap_ = true;
  std::array<bool, 2> saved_{};  // main, alternate
  std::array<std::pair<std::array<bool, 4>, int>, 2> savedSets_{};
  bool savedOnAlternate_ = false;
  bool altHoldsText_ = false;
  bool refPending_ = false;
  bool wrapBefore_ = false;
  bool wrapBeforeSequence_ = false;
  bool wideAtEnd_ = false;
  int moveBeforeSequence_ = 0;
  int endWrap_ = 0;
  bool alignment_ = false;
};

Color Dimmed(Color c) {
  const auto dim = [](std::uint8_t v) { return static_cast<std::uint8_t>((2 * v + 1) / 3); };
  return {dim(c.Red), dim(c.Green), dim(c.Blue)};
}

std::string Rgb(Color c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x", c.Red, c.Green, c.Blue);
  return buf;
}

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t ch : text) charset::AppendUtf8(ch, out);
  return out;
}

}  // namespace

ReferenceGaps FindGaps(std::string_view bytes, int columns, int rows) {
  ReferenceGaps gaps;
  GapFinder finder(gaps, columns, rows);
  xterm::Parser<GapFinder> parser(finder);
  parser.SetCharset(charset::Kind::Utf8);
  std::size_t sequence = 0;   // where the sequence under way began
  std::size_t character = 0;  // where the character under way began
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (parser.InGround()) sequence = i;
    if (b < 0x80 || b >= 0xC0) character = i;
    finder.Before(parser.InGround(), b);
    parser.Feed(&b, 1);
    if (const int col = finder.TakeMoveBeforeSequence()) {
      gaps.inserts.push_back({sequence, true, "\x1b[" + std::to_string(col) + "G"});
    }
    if (finder.TakeWrapBeforeSequence()) gaps.inserts.push_back({sequence, true, "\r\n"});
    if (finder.TakeWrapBefore()) gaps.inserts.push_back({character, true, "\r\n"});
    if (finder.TakeAlignment()) gaps.inserts.push_back({i, false, "\x1b[r"});
    if (const int col = finder.TakeEndWrap()) {
      if (parser.InGround()) {
        gaps.inserts.push_back({i, false, "\x1b[" + std::to_string(col) + "G"});
      } else {
        finder.CannotEndWrap();
      }
    }
  }
  return gaps;
}

void FeedReference(VtermReference& ref, std::string_view piece, std::size_t offset,
                   const ReferenceGaps& gaps) {
  std::size_t done = 0;
  for (const ReferenceGaps::Insert& insert : gaps.inserts) {
    if (insert.at < offset || insert.at >= offset + piece.size()) continue;
    const std::size_t cut = insert.at - offset + (insert.before ? 0 : 1);
    ref.Feed(piece.substr(done, cut - done));
    ref.Feed(insert.bytes);
    done = cut;
  }
  ref.Feed(piece.substr(done));
}

std::optional<std::string> CompareWithReference(const CellSurface& grid, int cursorCol,
                                                int cursorRow, const VtermReference& ref,
                                                const ReferenceGaps& gaps) {
  if (!gaps.skip.empty()) return std::nullopt;
  if (grid.Columns() != ref.Columns() || grid.Rows() != ref.Rows()) {
    return "a screen of " + std::to_string(grid.Columns()) + "x" + std::to_string(grid.Rows()) +
           ", the reference's " + std::to_string(ref.Columns()) + "x" + std::to_string(ref.Rows());
  }
  const int columns = grid.Columns();
  for (int row = 0; row < grid.Rows(); ++row) {
    for (int col = 0; col < columns; ++col) {
      ShownCell theirs = ref.Cell(col, row);
      // xterm blanks the other half of a wide character written over or erased in
      // part; libvterm leaves it, a left half claiming two cells or a right half
      // alone. Such a half is taken as the blank xterm shows, its colours unread.
      const auto isWide = [](const ShownCell& c) {
        return c.Width == 2 && !c.Text.empty() && charset::CellWidth(c.Text[0]) == 2;
      };
      bool dangling = false;
      if (theirs.Width == 2 && !isWide(theirs)) {
        theirs.Width = 1;  // a narrow character written over a left half keeps its width
      } else if (theirs.Width == 2 &&
                 (col + 1 >= columns || !ref.Cell(col + 1, row).Text.empty())) {
        dangling = true;
      } else if (theirs.Text.empty() && (col == 0 || !isWide(ref.Cell(col - 1, row)))) {
        dangling = true;
      } else if (theirs.Width == 1 && !theirs.Text.empty() &&
                 charset::CellWidth(theirs.Text[0]) == 2) {
        dangling = true;  // its other half written over, libvterm keeps it in one cell
      }
      if (dangling) {
        theirs.Text = U" ";
        theirs.Width = 1;
      } else if (theirs.Text.empty()) {
        // libvterm keeps the attributes of a wide character in its left half only.
        const ShownCell left = ref.Cell(col - 1, row);
        theirs.Fore = left.Fore;
        theirs.Back = left.Back;
        theirs.Bold = left.Bold;
        theirs.Italic = left.Italic;
        theirs.Underline = left.Underline;
        theirs.Strike = left.Strike;
      }
      // DEC graphics y and z: libvterm's slanted signs, xterm's plain ones.
      for (char32_t& ch : theirs.Text) {
        if (ch == U'\u2A7D') ch = U'\u2264';
        if (ch == U'\u2A7E') ch = U'\u2265';
      }
      const Cell& cell = grid.At(col, row);
      const std::u32string ours = grid.CellCharacters(col, row);
      // DEC graphics _: a blank in xterm, libvterm leaves it.
      if (ours == U"\u00A0" && theirs.Text == U"_") theirs.Text = ours;
      const int width = (cell.Flags & CellWideLeft) ? 2 : 1;
      const auto where = [&] {
        return " at column " + std::to_string(col) + ", row " + std::to_string(row) + " (row \"" +
               ref.RowText(row) + "\" in the reference)";
      };
      if (ours != theirs.Text || width != theirs.Width) {
        return "\"" + Utf8(ours) + "\" of width " + std::to_string(width) +
               " where the reference shows \"" + Utf8(theirs.Text) + "\" of width " +
               std::to_string(theirs.Width) + where();
      }
      if (dangling) continue;
      // Erased, inserted and scrolled-in cells take the background from xterm and
      // nothing else; from libvterm the whole pen, reverse, underline and
      // strikethrough too.
      const bool erased = ours == U" " && (cell.Flags & FontFlags) == 0;
      if (erased && cell.Back == theirs.Fore) std::swap(theirs.Fore, theirs.Back);
      if (!gaps.colours) {
        // Hidden text (SGR 8) shows in its background's colour; libvterm shows it. A
        // blank without a line through or under it shows no text colour at all.
        const bool hidden = cell.Text == cell.Back ||
                            (ours == U" " && !(cell.Flags & (FontUnderline | FontStrike)));
        const auto near = [&](Color a, Color b) {
          return a == b || (gaps.faint && a == Dimmed(b));
        };
        if ((!hidden && !near(cell.Text, theirs.Fore)) || !near(cell.Back, theirs.Back)) {
          return "colours " + Rgb(cell.Text) + " on " + Rgb(cell.Back) +
                 " where the reference shows " + Rgb(theirs.Fore) + " on " + Rgb(theirs.Back) +
                 where();
        }
      }
      if (!gaps.flags && !erased) {
        const bool bold = cell.Flags & FontBold, italic = cell.Flags & FontItalic;
        const bool underline = cell.Flags & FontUnderline, strike = cell.Flags & FontStrike;
        if (bold != theirs.Bold || italic != theirs.Italic || underline != theirs.Underline ||
            strike != theirs.Strike) {
          return "font flags " + std::to_string(cell.Flags & FontFlags) +
                 " where the reference shows bold " + std::to_string(theirs.Bold) + " italic " +
                 std::to_string(theirs.Italic) + " underline " + std::to_string(theirs.Underline) +
                 " strike " + std::to_string(theirs.Strike) + where();
        }
      }
    }
  }
  // After a wide character in the last two columns xterm's cursor stands on the last
  // column, libvterm's on the character's first; both wrap before the next one.
  const bool wideAtEnd = cursorCol == columns - 1 && cursorCol > 0 &&
                         (grid.At(cursorCol, cursorRow).Flags & CellWideRight) &&
                         ref.CursorCol() == cursorCol - 1;
  if ((cursorCol != ref.CursorCol() && !wideAtEnd) || cursorRow != ref.CursorRow()) {
    return "the cursor at column " + std::to_string(cursorCol) + ", row " +
           std::to_string(cursorRow) + " where the reference has column " +
           std::to_string(ref.CursorCol()) + ", row " + std::to_string(ref.CursorRow());
  }
  return std::nullopt;
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      out += buf;
    }
  }
  return out;
}

namespace {

class Grammar {
 public:
  // A stream either chooses character sets or saves and restores the cursor, never
  // both: libvterm's DECRC leaves the sets as they are.
  Grammar(std::mt19937& rng, int columns, int rows)
      : rng_(rng), columns_(columns), rows_(rows), sets_(Below(2) == 0) {}

  std::string Token() {
    switch (Pick({30, 10, 12, 8, 10, 4, 6, 4, 3, 3, 3, 2, 2})) {
      case 0:
        return Text();
      case 1:
        return Control();
      case 2:
        return Move();
      case 3:
        return Erase();
      case 4:
        return Rendition();
      case 5:
        return Margins();
      case 6:
        return Modes();
      case 7:
        return Tabs();
      case 8:
        return Escape();
      case 9:
        return sets_ ? Sets() : Escape();
      case 10:
        return Strings();
      case 11:
        return Repeat();
      default:
        return Screens();
    }
  }

 private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  int Pick(std::initializer_list<double> weights) {
    std::discrete_distribution<int> d(weights);
    return d(rng_);
  }
  // A parameter: mostly small and within the screen, sometimes left out, 0 or huge.
  std::string Number(int limit) {
    switch (Pick({3, 1, 1, 12, 1})) {
      case 0:
        return "";
      case 1:
        return "0";
      case 2:
        return std::to_string(60000 + Below(10000));
      case 3:
        return std::to_string(1 + Below(limit));
      default:
        return std::to_string(limit + Below(3));
    }
  }
  static std::string Csi(const std::string& body) { return "\x1b[" + body; }

  std::string Text() {
    // Narrow ones and marks first, then wide ones.
    static const char* const kOthers[] = {
        "\xc3\xa9",     "\xc3\xb1",         "\xe2\x82\xac", "\xcc\x81",     "\xcc\x88",
        "\xe2\x94\x80", "\xce\xbb",         "\xd7\x90",     "\xe4\xb8\xad", "\xe6\x96\x87",
        "\xef\xbc\xa1", "\xf0\x9f\x98\x80", "\xea\xb0\x80", "\xe3\x81\x82",
    };
    // Wide ones only with autowrap: xterm leaves out one that meets the last column
    // without it, libvterm not.
    const int others = noWrap_ ? 8 : static_cast<int>(std::size(kOthers));
    std::string out;
    const int n = 1 + Below(12);
    for (int i = 0; i < n; ++i) {
      // Beyond ASCII only without sets: libvterm translates the ASCII after it no more.
      if (!sets_ && Below(5) == 0) {
        out += kOthers[Below(others)];
      } else {
        out.push_back(static_cast<char>(0x20 + Below(0x5F)));
      }
    }
    // A whole row's worth now and then, to wrap.
    if (Below(8) == 0)
      out += std::string(static_cast<std::size_t>(columns_), static_cast<char>('a' + Below(26)));
    return out;
  }
  std::string Control() {
    // SO and SI last: only in streams of sets, where no DECRC comes.
    static const char kControls[] = {'\r',   '\n',   '\b',   '\t',   '\v',  '\f',
                                     '\x07', '\x00', '\x05', '\x0e', '\x0f'};
    std::string out(1, kControls[Below(static_cast<int>(sizeof kControls) - (sets_ ? 0 : 2))]);
    if (out[0] == '\r' && Below(2) == 0) out += "\n";
    return out;
  }
  std::string Move() {
    static const char kFinals[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', '`', 'a', 'd', 'e'};
    // Up and down only without a region: xterm stops them at a margin it starts
    // beyond, libvterm at the screen's edge.
    switch (Below(region_ ? 2 : 3)) {
      case 0:
        return Csi(Number(rows_) + ";" + Number(columns_) + (Below(2) ? "H" : "f"));
      case 1:
        return Csi(Number(rows_) + "H");
      default: {
        const char f = kFinals[Below(static_cast<int>(sizeof kFinals))];
        return Csi(
            Number(f == 'G' || f == '`' || f == 'C' || f == 'D' || f == 'a' ? columns_ : rows_) +
            std::string(1, f));
      }
    }
  }
  std::string Erase() {
    static const char kFinals[] = {'J', 'K', 'X', '@', 'P', 'L', 'M', 'S', 'T'};
    char f = kFinals[Below(static_cast<int>(sizeof kFinals))];
    // ICH and DCH only without a region: libvterm ignores them outside it.
    if (region_ && (f == '@' || f == 'P')) f = 'X';
    if (f == 'J') return Csi(std::to_string(Below(3)) + "J");  // ED 3 is the history's
    if (f == 'K') return Csi((Below(4) == 0 ? "" : std::to_string(Below(3))) + "K");
    if (f == 'T') return Csi(std::to_string(1 + Below(rows_)) + "T");
    // IL and DL from column 0: xterm moves the cursor there, libvterm not.
    if (f == 'L' || f == 'M') return "\r" + Csi(Number(rows_) + std::string(1, f));
    return Csi(Number(f == 'L' || f == 'M' || f == 'S' ? rows_ : columns_) + std::string(1, f));
  }
  std::string Colour() {
    switch (Below(6)) {
      case 0:
        return std::to_string(30 + Below(8));
      case 1:
        return std::to_string(40 + Below(8));
      case 2:
        return std::to_string(90 + Below(8));
      case 3:
        return std::to_string(100 + Below(8));
      case 4: {
        const std::string fb = Below(2) ? "38" : "48";
        const std::string n = std::to_string(Below(256));
        return Below(2) ? fb + ";5;" + n : fb + ":5:" + n;
      }
      default: {
        const std::string fb = Below(2) ? "38" : "48";
        const std::string r = std::to_string(Below(256)), g = std::to_string(Below(256)),
                          b = std::to_string(Below(256));
        return Below(2) ? fb + ";2;" + r + ";" + g + ";" + b : fb + ":2:" + r + ":" + g + ":" + b;
      }
    }
  }
  std::string Rendition() {
    static const int kCodes[] = {0, 1, 3, 4, 5, 7, 8, 9, 21, 22, 23, 24, 25, 27, 28, 29, 39, 49};
    std::string body;
    const int n = Below(5);
    for (int i = 0; i < n; ++i) {
      if (i > 0) body += ";";
      body +=
          Below(2) ? Colour() : std::to_string(kCodes[Below(static_cast<int>(std::size(kCodes)))]);
    }
    return Csi(body + "m");
  }
  // Regions of two lines or more: xterm ignores a smaller one, libvterm not.
  std::string Margins() {
    switch (Below(4)) {
      case 0:
        region_ = false;
        return Csi("r");
      case 1:
        // Origin mode only where no DECRC comes: libvterm does not restore it.
        if (sets_) return Csi(Below(2) ? "?6h" : "?6l");
        [[fallthrough]];
      default: {
        if (rows_ < 2) return Csi("r");
        const int top = 1 + Below(rows_ - 1);
        region_ = true;
        return Csi(std::to_string(top) + ";" + std::to_string(top + 1 + Below(rows_ - top + 2)) +
                   "r");
      }
    }
  }
  std::string Modes() {
    static const char* const kModes[] = {"?7", "?25", "?1", "?2004", "?1000", "?1006", "20", "?12"};
    const std::string mode = kModes[Below(static_cast<int>(std::size(kModes)))];
    const bool set = Below(2) == 0;
    if (mode == "?7") noWrap_ = !set;
    return Csi(mode + (set ? "h" : "l"));
  }
  std::string Tabs() {
    switch (Below(5)) {
      case 0:
        return "\x1bH";
      case 1:
        return Csi(Below(2) ? "g" : "3g");
      case 2:
        return Csi(Number(4) + "I");
      case 3:
        return Csi(Number(4) + "Z");
      default:
        return "\t";
    }
  }
  std::string Escape() {
    static const char* const kEscapes[] = {
        "\x1b"
        "D",
        "\x1b"
        "E",
        "\x1b"
        "M",
        "\x1b=",
        "\x1b>",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\x1b#8",
        "\x1b"
        "c"};
    // Without sets, DECSC and DECRC; DECALN only without a region (libvterm keeps
    // the margins); RIS seldom, since it wipes what the rest built up.
    int n = 5;
    if (!sets_) n += 2;
    if (!sets_ && !region_) ++n;
    const char* chosen = kEscapes[Below(n)];
    // RIS only on the main screen: libvterm stays on the alternate one.
    if (Below(20) == 0 && !alternate_) chosen = kEscapes[8];
    // DECRC only after a DECSC: libvterm restores colour 0 on 0 from nothing.
    // DECSC only on the main screen: libvterm keeps one saved cursor for both.
    if (chosen == kEscapes[5] && alternate_) chosen = kEscapes[0];
    if (chosen == kEscapes[6] && (!saved_ || alternate_)) chosen = kEscapes[0];
    if (chosen == kEscapes[5]) saved_ = true;
    if (chosen == kEscapes[8]) {
      saved_ = alternate_ = noWrap_ = false;
      region_ = false;
    }
    if (chosen == kEscapes[7]) region_ = false;
    return chosen;
  }
  std::string Sets() {
    static const char* const kSets[] = {"\x1b(0", "\x1b(B", "\x1b)0", "\x1b)B", "\x0e", "\x0f",
                                        "\x1b(A", "\x1b*0", "\x1bN",  "\x1b+0", "\x1bO"};
    return kSets[Below(static_cast<int>(std::size(kSets)))];
  }
  std::string Strings() {
    switch (Below(4)) {
      case 0:
        return "\x1b]0;title " + std::to_string(Below(100)) + "\x07";
      case 1:
        return "\x1b]2;t\x1b\\";
      case 2:
        return "\x1bPq#0;2;0;0;0#0~~\x1b\\";
      default:
        return Csi(Below(2) ? "6n" : "c");
    }
  }
  std::string Repeat() {
    // Only straight after a character, where xterm and libvterm agree.
    return Text() + Csi(Number(columns_ * 2) + "b");
  }
  // 1049 set only from the main screen and reset only after it was set, where
  // libvterm saves and restores as xterm does; leaving it restores the sets too.
  std::string Screens() {
    if (alternate_) {
      const bool leave1049 = in1049_ && !sets_ && Below(2) == 0;
      altHoldsText_ = leave1049;
      alternate_ = in1049_ = false;
      // Plain colours first: xterm clears the screen it leaves in the background in
      // force, libvterm not.
      return leave1049 ? Csi("?1049l") : Csi("m") + Csi("?1047l");
    }
    alternate_ = true;
    in1049_ = !sets_ && (altHoldsText_ || Below(2) == 0);
    altHoldsText_ = false;
    return Csi(in1049_ ? "?1049h" : "?1047h");
  }

  std::mt19937& rng_;
  int columns_;
  int rows_;
  bool sets_;
  bool region_ = false;
  bool saved_ = false;
  bool alternate_ = false;
  bool in1049_ = false;
  bool altHoldsText_ = false;
  bool noWrap_ = false;
};

}  // namespace

std::string GrammarStream(std::mt19937& rng, int tokens, int columns, int rows) {
  Grammar grammar(rng, columns, rows);
  std::string out;
  for (int i = 0; i < tokens; ++i) out += grammar.Token();
  return out;
}

}  // namespace xterm_test
