#pragma once
// The terminal: an 80 by 25 screen model, drawn on a Surface as it changes. Every
// operation that draws also writes the model, so the screen can be redrawn from it;
// while the window is minimized only the model changes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ByteSpan.h"
#include "Charset.h"
#include "Color.h"
#include "Cp1252.h"
#include "PrintObserver.h"
#include "CellSurface.h"
#include "RowTable.h"
#include "Surface.h"
#include "Trace.h"

namespace vt100 {

constexpr int TabSlots = 21;
// An escape sequence past this many collected characters without a final is dropped.
constexpr std::size_t MaxEscLength = 15;

// Receive states the data path hands back to the telnet engine.
constexpr std::uint8_t StateData = 0;
constexpr std::uint8_t StateCommand = 6;

// Attribute character of cells printed or erased with no attribute applied.
constexpr std::uint8_t PlainAttr = '0';
// The byte of a cell whose character is in its row's clusters. NUL is never printed,
// so no byte a host sends is ever stored as this one.
constexpr std::uint8_t ClusterByte = 0;

// What the terminal needs of the window it lives in.
class TerminalHost {
 public:
  virtual ~TerminalHost() = default;
  // A received batch is being processed.
  virtual bool IsReceiving() const { return false; }
  // The switch of the terminal's trace lines.
  virtual trace::Gate Vt100Trace() const {
    static constexpr bool kOff = false;
    return trace::Gate(kOff);
  }
  // Size the window so its client area holds exactly this many pixels of screen
  // above the status bar.
  virtual void SizeToScreen(int /*width*/, int /*height*/) {}
  virtual void EnableCursorTimer() {}
};

// Nearest whole number, halves to the even neighbour, saturated to the 32-bit range.
std::int32_t RoundFraction(double value);
inline std::int32_t RoundHalfEven(double value) {
  // Whole numbers, what hosts send, are already rounded.
  if (value >= -2147483648.0 && value <= 2147483647.0) {
    const auto whole = static_cast<std::int32_t>(value);
    if (whole == value) return whole;
  }
  return RoundFraction(value);
}

// The number a text starts with by the general rule: leading blanks, an optional
// sign, digits and an optional fraction. Anything else, or nothing, reads 0.
double ReadGeneralNumber(std::string_view text);
// The fast path of reading a number: true, with the number, when the text starts with
// plain digits ended by anything but a digit or a point, which is what hosts send. At
// most nine digits: 999,999,999 is the longest run that cannot overflow the 32-bit
// count; longer ones go by the general rule.
inline bool ReadPlainDigits(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  value = 0;
  while (i < text.size() && i < 9 && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
  }
  return i > 0 && (i == text.size() || (text[i] != '.' && !(text[i] >= '0' && text[i] <= '9')));
}
// The number a parameter text starts with. Never fails; a number too large for a
// double reads as infinity, which RoundHalfEven saturates.
inline double ReadNumber(std::string_view text) {
  std::int32_t value;
  return ReadPlainDigits(text, value) ? value : ReadGeneralNumber(text);
}

// The terminal's state under the names it is known by: the screen model, the cursor,
// tab stops, the scroll region, the colours and the escape sequence being collected.
// The terminal keeps it to itself; the window and the tests read it (Terminal::State).
struct TerminalState {
  RowTable<ClusterRow> ScreenText;
  RowTable<> ScreenAttr;
  Row BlankRow{};
  Row PlainAttrRow{};
  std::int16_t CursorCol = 0;
  std::int16_t CursorRow = 0;
  std::int16_t SavedCol = 0;
  std::int16_t SavedRow = 0;
  // Set by InitTerminal only: the pixel position tables follow them.
  float CharWidth = 0;
  float CharHeight = 0;
  std::array<std::int16_t, TabSlots> TabStops{};
  std::int16_t TabCount = 0;
  PixelRect ScrollRect{};
  PixelRect ClipRect{};
  Color DefaultTextColor{};
  Color DefaultBackColor{};
  std::uint8_t CurrentAttr = PlainAttr;
  bool InEscape = false;
  std::string EscBuffer;
  bool CursorShown = false;
  bool CursorWasShown = false;
  bool ScreenReady = false;
};

class Terminal : private TerminalState {
 public:
  Terminal(Surface& surface, TerminalHost& host);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const TerminalState& State() const { return *this; }
  // What prints from now on is told to `observer` as well; null for no one.
  void SetPrintObserver(PrintObserver* observer) {
    FlushPrinted();
    observer_ = observer;
  }
  // Tells the print observer what the short way printed and it has not heard yet: the
  // receive path calls it at the end of every batch.
  void FlushPrinted() {
    if (shortPrinted_ == 0) return;
    observer_->PrintedBytes(shortPrintedBytes_.data(), shortPrinted_);
    shortPrinted_ = 0;
  }

  // Data path
  void InitTerminal();
  // One received data byte. `Observed` is the receive path's variant while a print
  // observer may listen: the short way tells it too. A variant of its own, so that the
  // path without one pays nothing; the other ways ask for the observer themselves.
  template <bool Observed = false>
  std::uint8_t ProcessDataByte(std::uint8_t b) {
    if (!InEscape) [[likely]] {
      // Bytes drawn as characters, nearly all of what a host sends, take the short way:
      // 32 to 254 in Windows-1252, 32 to 127 in the other character sets, none while
      // a character of several bytes is open or a wide one may be overwritten.
      if (static_cast<std::uint8_t>(b - 32) < printSpan_) [[likely]] {
        PrintShort<Observed>(b);
        return StateData;
      }
      if (printSpan_ != kWindows1252Span) [[unlikely]] return ProcessByteInCharset(b);
      return ProcessControlOrEscape(b);
    }
    ProcessEscapeByte(b);
    return StateData;
  }
  // ProcessDataByte for bytes[i], with the bytes up to count at hand: in UTF-8 the text
  // from there on, as far as it prints, is taken at once, as ProcessDataByte would
  // take it a byte at a time, and i moves on to the last byte taken. Only that way
  // touches i, so that a caller's loop keeps it in a register everywhere else.
  template <bool Observed = false>
  std::uint8_t ProcessDataAt(const std::uint8_t* bytes, std::size_t& i, std::size_t count) {
    const std::uint8_t b = bytes[i];
    if (!InEscape) [[likely]] {
      if (static_cast<std::uint8_t>(b - 32) < printSpan_) [[likely]] {
        PrintShort<Observed>(b);
        return StateData;
      }
      if (printSpan_ != kWindows1252Span) [[unlikely]] {
        const CharsetStep step = ProcessInCharset<Observed>(bytes + i, count - i);
        i += step.Taken - 1;
        return step.State;
      }
      return ProcessControlOrEscape(b);
    }
    ProcessEscapeByte(b);
    return StateData;
  }
  // The short way of ProcessDataByte, for a byte PrintsShort said it takes: a caller
  // that tested the byte itself spares the test here.
  template <bool Observed = false>
  void PrintShort(const std::uint8_t& b) {
    PrintAtCursor(b);
    if constexpr (Observed) {
      if (observer_) KeepPrinted(b);
    }
  }
  // Whether ProcessDataByte would print b the short way.
  bool PrintsShort(std::uint8_t b) const {
    return !InEscape && static_cast<std::uint8_t>(b - 32) < printSpan_;
  }
  // Prints bytes the short way takes, as ProcessDataByte would one after the other:
  // each at the cursor, the cursor on, those past the last column each replacing the
  // one before. The grid takes them as one run; any other surface one text output a
  // byte, as each printed byte is drawn. `readable`: how many bytes from p may be read
  // (n or more), so that a short run may be copied as a block.
  template <bool Observed = false>
  void PrintRun(const std::uint8_t* p, std::size_t n, std::size_t readable = 0) {
    if constexpr (Observed) {
      if (observer_) {
        FlushPrinted();
        observer_->PrintedBytes(p, n);
      }
    }
    PrintRunHere(p, n, readable);
  }
  // Text the short way prints from p, p[0] among it, and the lines it is in, each
  // ended by CR LF: a host's lines at once, as ProcessDataByte would take them a byte
  // at a time. How many bytes it took.
  template <bool Observed = false>
  std::size_t TakeText(const std::uint8_t* p, std::size_t n) {
    // Nothing here opens a character of several bytes, ends one or prints a wide one,
    // so what the short way prints stays as it is, and the carriage return and line
    // feed are what ProcessControlOrEscape makes of them in every character set.
    const bytespan::SpanFinder printable(32, printSpan_);
    std::size_t i = 0;
    // Where TakeScrolledLines may find lines to take again: where the lines it looked
    // at last end, when it found too few of them.
    std::size_t ahead = 0;
    for (;;) {
      const std::size_t run = printable.Leading(p + i, n - i);
      if (run != 0) {
        PrintRun<Observed>(p + i, run, n - i);
        i += run;
      }
      if (n - i < 2 || p[i] != '\r' || p[i + 1] != '\n') return i;
      if (observer_) [[unlikely]] {
        CursorCol = 0;
        NoteLayout('\r');
        LineFeed();
        NoteLayout('\n');
      } else {
        CursorCol = 0;
        LineFeed();
      }
      i += 2;
      // Lines that start at the last row, enough of them to be worth looking for.
      if (CursorRow == Rows - 1 && i >= ahead && n - i > 2 * Rows) [[unlikely]] {
        std::size_t none = 0;
        i += TakeScrolledLines<Observed>(p + i, n - i, none);
        ahead = i + none;
      }
    }
  }
  // Lines of text from p, each ended by CR LF, at the last row: what TakeText would
  // make of them with the grid drawn, so that each scrolls the whole screen. Each line
  // the grid keeps, but one with as many lines after it as the screen has rows leaves
  // no trace in the model: those scroll it out again, and every row the model then
  // shows is blanked and written by them. Such lines are drawn on the grid alone, and
  // only the model's rows move; a print observer hears them as TakeText would tell it.
  // How many bytes it took (none when it found too few lines, or a scroll here would
  // not be the grid's), and in `none`, how many bytes after them another look would
  // find no line to take in.
  template <bool Observed>
  std::size_t TakeScrolledLines(const std::uint8_t* p, std::size_t n, std::size_t& none);
  // An escape sequence with an introducer whose final letter is in hand, from its ESC
  // at p, taken at once as ProcessDataByte would take its bytes one at a time: most of
  // what a colouring host sends. How many bytes it took; 0 when the sequence is not
  // whole here, or the byte would not open one (inside a sequence, or ending a
  // character of several bytes), for the byte-at-a-time way.
  [[gnu::always_inline]] std::size_t TakeWholeEscape(const std::uint8_t* p, std::size_t n) {
    if (InEscape || n < 3 || !IsIntroducer(p[1])) return 0;
    if (charset_ == charset::Kind::Utf8 && decoder_.InSequence()) return 0;
    // Every byte up to the final is collected, whatever it is, the introducer first.
    const std::size_t limit = std::min(n, MaxEscLength + 2);
    // Digits and semicolons, all that most sequences hold, are no letters. Their
    // numbers are read on the way, as ApplyAttributes would read them (no digits read
    // 0), for the sequence most frequent of all: fourteen digits at most, which a
    // 64-bit number holds.
    std::array<std::uint64_t, MaxEscLength> codes;
    std::size_t count = 0;
    std::uint64_t code = 0;
    std::size_t k = 2;
    for (; k < limit; ++k) {
      const unsigned digit = static_cast<unsigned>(p[k] - '0');
      if (digit < 10) {
        code = code * 10 + digit;
      } else if (p[k] == ';') {
        codes[count++] = code;
        code = 0;
      } else {
        break;
      }
    }
    if (k < limit && p[k] == 'm') {
      // An attribute list: applied from the bytes, as EndEscape would apply it from
      // EscBuffer, which it leaves empty. Values no character can carry are skipped.
      for (std::size_t c = 0; c < count; ++c) {
        if (codes[c] <= 255) ApplyAttribute(static_cast<std::uint8_t>(codes[c]));
      }
      if (code <= 255) ApplyAttribute(static_cast<std::uint8_t>(code));
      EscBuffer.clear();
      return k + 1;
    }
    return TakeCollectedEscape(p, k, limit);
  }
  // Control characters, ESC and IAC, outside an escape sequence.
  std::uint8_t ProcessControlOrEscape(std::uint8_t b) {
    if (b == 27) {
      // Opens an escape sequence; frequent in coloured output.
      InEscape = true;
      EscBuffer.clear();
      return StateData;
    }
    if (b == 13) {
      // Carriage return, on every line.
      CursorCol = 0;
      NoteLayout(b);
      return StateData;
    }
    if (b == 10) {
      // Line feed, on every line too.
      LineFeed();
      NoteLayout(b);
      return StateData;
    }
    return ProcessControlByte(b);
  }
  // Line feed, vertical tab and form feed: down a row, or a scroll on the last.
  void LineFeed() {
    if (CursorRow != Rows - 1) {
      ++CursorRow;
    } else if (ScrollsTheGrid()) [[likely]] {
      ScrollScreenUp();
    } else {
      ScrollUp();
    }
  }
  // Draws b at the cursor and moves it on. By reference, since the surface takes the
  // byte's address: drawing from the caller's own byte spares the hot path a copy.
  void PutChar(const std::uint8_t& b) {
    // The cursor is always on the screen, so its cell's position is in the tables.
    const int col = CursorCol;
    const int row = CursorRow;
    if (!surface_.IsMinimized()) [[likely]] {
      // The grid, the window's surface, without the virtual call.
      if (grid_) [[likely]] {
        grid_->TextOut(cellX_[col], cellY_[row], &b, 1);
      } else {
        surface_.TextOut(cellX_[col], cellY_[row], &b, 1);
      }
    }
    // No automatic wrap: further characters replace the one in the last column.
    if (col != Columns - 1) CursorCol = static_cast<std::int16_t>(col + 1);
  }
  void ScrollUp();
  // Whether a scroll from the cursor's row is one of the whole screen, drawn on the
  // grid: nearly every scroll.
  bool ScrollsTheGrid() const {
    return grid_ && !grid_->IsMinimized() && CursorRow == Rows - 1 &&
           CoversTheScreen(ScrollRect) && CoversTheScreen(ClipRect);
  }
  // ScrollUp when ScrollsTheGrid, without asking again. Inline: a host that sends
  // short lines scrolls once for every few bytes.
  void ScrollScreenUp() {
    grid_->ScrollScreenUp();
    ScreenText.RotateUp(0);
    ScreenAttr.RotateUp(0);
    ScreenText[Rows - 1] = BlankRow;
    ScreenAttr[Rows - 1] = PlainAttrRow;
    if (WideShown()) [[unlikely]] NoteNoWideIn(Rows - 1, Rows - 1);
  }
  // The data byte 255 (IAC IAC from a telnet host, any 255 from a raw one), which
  // ProcessDataByte takes for IAC: ÿ in Windows-1252, the no-break space in code page
  // 437, U+FFFD in UTF-8.
  void ReceiveByte255();
  // A character of several bytes left open ends as U+FFFD: the end of a telnet
  // subnegotiation ends it.
  void EndCharacter();
  // The character set of the bytes received from now on; what is on the screen stays
  // as it was drawn. A character of several bytes left open ends as U+FFFD.
  void SetCharset(charset::Kind kind);
  charset::Kind Charset() const { return charset_; }
  void ClampCol();
  void ClampRow();
  void ResetBuffers();

  // Escape sequences
  // What a byte after ESC does to the sequence, given how many bytes it has collected.
  enum class EscapeStep : std::uint8_t {
    Collect,  // the introducer or a parameter character: kept, and the sequence goes on
    Single,   // the byte right after ESC is all there is: a single-character escape
    Final,    // a letter ends a collected sequence and says what it does
    Abandon,  // too long without a final: dropped, and what follows is data again
  };
  static EscapeStep NextEscapeStep(std::size_t collected, std::uint8_t b) {
    if (collected == 0) return IsIntroducer(b) ? EscapeStep::Collect : EscapeStep::Single;
    if (cp1252::IsLetter(b)) return EscapeStep::Final;
    return collected < MaxEscLength ? EscapeStep::Collect : EscapeStep::Abandon;
  }
  void ProcessEscapeByte(std::uint8_t b) {
    switch (const EscapeStep step = NextEscapeStep(EscBuffer.size(), b)) {
      case EscapeStep::Collect:
        // Most bytes of a sequence are only collected.
        EscBuffer.push_back(static_cast<char>(b));
        return;
      default:
        EndEscape(step, b);
        return;
    }
  }
  // The bytes after ESC that open a collected sequence.
  static bool IsIntroducer(std::uint8_t b) { return b == '[' || b == '(' || b == ')' || b == '#'; }
  // Takes the parameter before the first ";" off the front of `params` and returns it;
  // without a ";", all of it.
  static std::string_view NextParam(std::string_view& params) {
    // A loop, not find(): parameters are a few characters, shorter than a library
    // call's set-up.
    std::size_t i = 0;
    while (i < params.size() && params[i] != ';') ++i;
    const std::string_view first = params.substr(0, i);
    params.remove_prefix(i < params.size() ? i + 1 : i);
    return first;
  }

  // Erasing
  void EraseToLineEnd();
  void EraseToLineStart();
  void EraseLine();
  void EraseToScreenEnd();
  void EraseToScreenStart();
  void ClearScreen();

  // Attributes and repaint
  // What attribute a does to the surface's pen, and CurrentAttr = a when it does
  // anything. On the grid the calls are direct and inline.
  void ApplyAttribute(std::uint8_t a) {
    if (grid_) [[likely]] {
      ApplyAttributeOn(*grid_, a);
    } else {
      ApplyAttributeOnSurface(a);
    }
  }
  static std::int16_t AttrRunLength(const std::uint8_t* attrs, std::uint8_t a, std::int16_t count);
  void RepaintScreen();

  // Cursor block
  void HideCursor();
  void ShowCursor();
  void ToggleCursor();
  void CursorHold(bool begin);
  // The blink timer's tick.
  void CursorTimerTick();

  // Pixel position of a cell's top left corner, from tables that InitTerminal fills
  // when it measures the cell size.
  int CellX(int col) const {
    if (static_cast<unsigned>(col) < Columns) return cellX_[col];
    return RoundHalfEven(col * static_cast<double>(CharWidth));
  }
  int CellY(int row) const {
    if (static_cast<unsigned>(row) < Rows) return cellY_[row];
    return RoundHalfEven(row * static_cast<double>(CharHeight));
  }

 private:
  // Controls other than ESC and CR, and IAC, outside an escape sequence.
  std::uint8_t ProcessControlByte(std::uint8_t b);
  // Every byte the short way leaves out, in the character set chosen.
  std::uint8_t ProcessByteInCharset(std::uint8_t b);
  // The same for the byte at p, and in UTF-8 the text that follows it (ProcessDataAt):
  // the next receive state and the bytes taken. A print observer on the path without
  // one takes the byte path, which tells it what the charset way prints but not what
  // the short way does.
  struct CharsetStep {
    std::uint8_t State;
    std::size_t Taken;
  };
  template <bool Observed>
  CharsetStep ProcessInCharset(const std::uint8_t* p, std::size_t n);
  // A character that is not a Windows-1252 byte, by its width: joined to the one
  // before, in one cell, or in two.
  void PrintCharacter(char32_t ch);
  void PrintCluster(const Cluster& cluster, int width);
  // UTF-8 text up to the first control, ESC or 255 (ProcessInCharset), and on through
  // colour changes where no one observes: drawn a byte by draw.Byte(col, b), a
  // character by draw.Character(col, ch, width), and after a colour change in the new
  // pen once draw.Repen() says it can go on.
  template <bool Observed>
  [[gnu::noinline]] std::size_t PrintUtf8Run(const std::uint8_t* p, std::size_t n);
  template <bool Observed, class Draw>
  std::size_t PrintUtf8RunOn(const std::uint8_t* p, std::size_t n, Draw draw);
  void AddMark(char32_t mark);
  // Before `width` cells from (col, row) are written: a wide character cut in half
  // loses its other half too, so no cell ever shows half a character.
  void BlankCutHalves(int col, int row, int width);
  void BlankCell(int col, int row);
  bool IsWideLead(int col, int row) const;
  bool IsWideRight(int col, int row) const;
  // The rows that may hold a wide character, by where they are stored (wideRows_):
  // row `row` got one; rows from..to hold none (blank, say); row `row` lost some cells.
  void NoteWideRow(int row) {
    const bool first = wideRows_ == 0;
    wideRows_ |= std::uint32_t{1} << ScreenText.SlotOf(static_cast<std::size_t>(row));
    if (first) UpdatePrintSpan();
  }
  // A wide character may be on the screen, so printing and erasing look for halves.
  bool WideShown() const { return wideRows_ != 0; }
  void NoteNoWideIn(int from, int to);
  void RecheckWideRow(int row);
  bool RowHasWide(int row) const;
  void UpdatePrintSpan();
  // Draws the characters of a row's clusters over what a run of its bytes drew.
  void DrawClusters(int row, int fromCol, int count);
  // Ends the sequence with the byte that is not collected.
  void EndEscape(EscapeStep step, std::uint8_t b);
  // The rest of TakeWholeEscape, from the first byte at k that is no digit or
  // semicolon.
  std::size_t TakeCollectedEscape(const std::uint8_t* p, std::size_t k, std::size_t limit);
  // A run that fits in the cursor's row, drawn on the grid: nearly every run. Inline,
  // with the rest (PrintRunAnywhere) out of the way.
  void PrintRunHere(const std::uint8_t* p, std::size_t n, std::size_t readable) {
    const int col = CursorCol;
    const int row = CursorRow;
    CellSurface* const grid = grid_;
    // The grid, when there is one, is the surface.
    if (n > static_cast<std::size_t>(Columns - col) || !grid || grid->IsMinimized()) [[unlikely]] {
      PrintRunAnywhere(p, n);
      return;
    }
    const int count = static_cast<int>(n);
    // Stores through bytes may alias anything: what they need is read first.
    const std::uint8_t attr = CurrentAttr;
    std::uint8_t* const text = ScreenText[row].data() + col;
    std::uint8_t* const attrs = ScreenAttr[row].data() + col;
    CursorCol = static_cast<std::int16_t>(std::min(col + count, Columns - 1));
    if (n <= 16 && readable >= 16 && col <= Columns - 16) {
      bytespan::CopyShort(text, p, n);
      bytespan::FillShort(attrs, attr, n);
    } else {
      for (int i = 0; i < count; ++i) text[i] = p[i];
      for (int i = 0; i < count; ++i) attrs[i] = attr;
    }
    grid->TextRun(col, row, p, count);
  }
  void PrintRunAnywhere(const std::uint8_t* p, std::size_t n);
  // A byte drawn as a character: drawn at the cursor cell, then stored there.
  void PrintAtCursor(std::uint8_t b) {
    const int col = CursorCol;
    const int row = CursorRow;
    PutChar(b);
    ScreenText[row][col] = b;
    ScreenAttr[row][col] = CurrentAttr;
  }
  void DrawText(int col, int row, const std::uint8_t* text, int count) {
    if (surface_.IsMinimized()) return;
    surface_.TextOut(CellX(col), CellY(row), text, count);
  }
  void FillCellTables();
  // Whether a rectangle reaches from the top of the screen to its bottom, as a scroll
  // of the whole screen has it.
  bool CoversTheScreen(const PixelRect& r) const {
    return r.Top <= 0 && r.Bottom >= screenBottom_;
  }
  void KeepPrinted(std::uint8_t b) {
    shortPrintedBytes_[shortPrinted_++] = b;
    if (shortPrinted_ == shortPrintedBytes_.size()) FlushPrinted();
  }
  void NotePrinted(char32_t ch) {
    if (!observer_) return;
    FlushPrinted();
    observer_->Printed(ch);
  }
  // A byte printed in its Windows-1252 reading, read only when someone listens.
  void NotePrintedByte(std::uint8_t b) {
    if (observer_) KeepPrinted(b);
  }
  void NoteLayout(std::uint8_t control) {
    if (!observer_) return;
    FlushPrinted();
    observer_->LaidOut(control);
  }
  void BlankCells(int row, int fromCol, int toCol);
  void BlankRows(int fromRow, int toRow);
  void InvertCursorBlock();
  // Colours of attributes 30 to 37 and 40 to 47, in that order. Yellow and white are
  // the bright entries of the classic 16-colour palette, the others the dark ones.
  static constexpr std::array<Color, 8> kAttributeColors = {{
      {0, 0, 0},        // black
      {128, 0, 0},      // dark red
      {0, 128, 0},      // dark green
      {255, 255, 0},    // yellow
      {0, 0, 128},      // dark blue
      {128, 0, 128},    // dark magenta
      {0, 128, 128},    // dark cyan
      {255, 255, 255},  // white
  }};
  template <class AnySurface>
  void ApplyAttributeOn(AnySurface& surface, std::uint8_t a) {
    switch (a) {
      case 0:
        ApplyPlainAttributesOn(surface);
        break;
      case 1:
        surface.SetBold(true);
        break;
      case 4:
        surface.SetUnderline(true);
        break;
      case 5:
        surface.SetItalic(true);  // blinking is shown as italic
        break;
      case 7:
        surface.SetTextColor(DefaultBackColor);
        surface.SetBkColor(DefaultTextColor);
        break;
      case 8:
        surface.SetTextColor(DefaultBackColor);
        surface.SetBkColor(DefaultBackColor);
        break;
      default:
        if (a >= 30 && a <= 37) {
          surface.SetTextColor(kAttributeColors[a - 30]);
        } else if (a >= 40 && a <= 47) {
          surface.SetBkColor(kAttributeColors[a - 40]);
        } else {
          return;  // no effect, and CurrentAttr keeps its value
        }
        break;
    }
    CurrentAttr = a;
  }
  // ApplyAttribute on a surface that is not the grid, through its virtual calls.
  void ApplyAttributeOnSurface(std::uint8_t a);
  // What attribute 0 does to the surface, without naming it in CurrentAttr.
  template <class AnySurface>
  void ApplyPlainAttributesOn(AnySurface& surface) {
    surface.SetBold(false);
    surface.SetItalic(false);
    surface.SetUnderline(false);
    surface.SetTextColor(DefaultTextColor);
    surface.SetBkColor(DefaultBackColor);
  }
  void ApplyPlainAttributes() { ApplyPlainAttributesOn(surface_); }
  // The attributes in force on the surface: its font flags and text-output colours.
  struct Pen {
    bool Bold;
    bool Italic;
    bool Underline;
    Color Text;
    Color Back;
  };
  Pen PenInForce() const;
  void PutPen(const Pen& pen);
  void RepaintRow(int r, bool& plainInForce);
  void ExecuteSingle(std::uint8_t ch);
  void ExecuteFinal(std::uint8_t final);
  // What the escapes do. Cursor moves saturate wide counts before they clamp.
  void MoveCursorRows(std::int64_t delta);
  void MoveCursorColumns(std::int64_t delta);
  void MoveCursorTo(std::string_view params);
  void SaveCursor();
  void RestoreCursor();
  void EraseInScreen(double which);
  void EraseInLine(double which);
  void SetTabStop();
  void ClearTabStops();
  void ApplyAttributes(std::string_view params);
  void SetScrollTop(double row);
  // A trace line naming what was not understood, the byte and the collected text.
  void TraceEscape(std::string_view what, std::uint8_t b) const;

  // What the short way of ProcessDataByte prints: b - 32 below this.
  static constexpr std::uint8_t kWindows1252Span = 223;  // 32 to 254
  static constexpr std::uint8_t kAsciiSpan = 96;          // 32 to 127

  Surface& surface_;
  TerminalHost& host_;
  // The surface when it is the cell grid, which takes a printed run in one call.
  CellSurface* grid_;
  charset::Kind charset_ = charset::Kind::Windows1252;
  charset::Utf8Decoder decoder_;
  std::uint8_t printSpan_ = kWindows1252Span;
  // A bit for each row's storage (RowTable::SlotOf) that may hold a wide character,
  // so that a scroll asks nothing of the other rows, and printing into a row without
  // one looks for no halves.
  std::uint32_t wideRows_ = 0;
  std::array<std::int32_t, Columns> cellX_{};
  std::array<std::int32_t, Rows> cellY_{};
  std::int32_t lineHeight_ = 0;  // CharHeight in whole pixels, what a scroll moves
  std::int32_t screenBottom_ = 0;  // the bottom edge of the last row
  PrintObserver* observer_ = nullptr;
  // What the short way printed that the observer has not heard yet.
  std::array<std::uint8_t, 256> shortPrintedBytes_{};
  std::size_t shortPrinted_ = 0;

  // Tests set up and corrupt the state through it; the program never does.
  friend class TerminalProbe;
};

}  // namespace vt100
