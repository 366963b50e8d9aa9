#pragma once
// The xterm emulation: what xterm does with a host's bytes, drawn straight onto the
// cell grid (CellSurface), which is also its screen model. The parser (Parser.h) splits
// the bytes; this carries out what they say: printing with autowrap and the pending
// wrap, the cursor and its movements, scroll margins, erasing, inserting and deleting,
// attributes and colours, character sets, modes, the alternate screen, and the few
// replies a host may ask for.
//
// A host's bytes make it send nothing but the device status and attribute reports
// (DSR 5 and 6, DA1, DA2): no answerback, no title, colour or clipboard reports.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "ByteString.h"
#include "CellSurface.h"
#include "Charset.h"
#include "Color.h"
#include "Parser.h"
#include "PrintObserver.h"
#include "TcpClient.h"

namespace xterm {

// What the terminal tells the window it lives in.
class TerminalHost {
 public:
  virtual ~TerminalHost() = default;
  virtual void Bell() {}
  // OSC 0 or 2: printable characters only, at most MaxTitle of them, as UTF-8.
  virtual void TitleChanged(const std::string& /*title*/) {}
  // Modes that change what input sends or how the cursor looks.
  virtual void ModesChanged() {}
};

enum class CursorShape : std::uint8_t { Block, Underline, Bar };

// What the host has set that the window reads: keyboard and mouse modes and the cursor.
struct Modes {
  bool ApplicationCursor = false;  // DECCKM
  bool ApplicationKeypad = false;  // DECKPAM / DECKPNM
  bool BracketedPaste = false;     // 2004
  int MouseTracking = 0;           // 0, 9, 1000, 1002 or 1003
  bool MouseSgr = false;           // 1006
  bool CursorVisible = true;       // DECTCEM
  CursorShape Shape = CursorShape::Block;
  bool CursorBlinks = true;        // DECSCUSR, and mode 12
};

// xterm's colours: the default foreground and background, and the 256-colour palette
// (16 system colours, the 6 by 6 by 6 cube, 24 greys).
struct Palette {
  Color Foreground{0, 0, 0};
  Color Background{255, 255, 255};
  std::array<Color, 256> Indexed{};
  static Palette Xterm();
};

class Terminal {
 public:
  static constexpr std::size_t MaxTitle = 200;

  // `replies` carries the reports the host asks for.
  Terminal(CellSurface& grid, DataSender& replies, TerminalHost& host);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The host's data bytes, telnet commands already taken out: a character or a
  // sequence cut by a command goes on with the bytes after it.
  void Receive(const std::uint8_t* bytes, std::size_t count) { parser_.Feed(bytes, count); }
  // As at power-on (RIS): every mode, margin, tab stop and colour to its default, the
  // screen cleared, the main screen shown, the parser in its ground state.
  void Reset();
  // The character set of the bytes received from now on.
  void SetCharset(charset::Kind kind) { parser_.SetCharset(kind); }
  charset::Kind Charset() const { return parser_.Charset(); }
  // The screen becomes `columns` by `rows`, as xterm resizes: lines are not reflowed;
  // rows leaving the top of the main screen go to the history, and a taller screen
  // takes lines back from it; margins go back to the whole screen.
  void Resize(int columns, int rows);
  // What prints from now on is told to `observer` as well; null for no one.
  void SetPrintObserver(PrintObserver* observer) { observer_ = observer; }
  void SetPalette(const Palette& palette);

  int CursorCol() const { return col_; }
  int CursorRow() const { return row_; }
  // Whether the next character goes to the next line first (xterm's pending wrap).
  bool WrapPending() const { return pendingWrap_; }
  // The scroll margins, rows counted from 0, both inclusive.
  int MarginTop() const { return top_; }
  int MarginBottom() const { return bottom_; }
  const Modes& GetModes() const { return modes_; }
  const CellSurface& Grid() const { return grid_; }
  // The blank the screen is cleared to: the default colours.
  Cell DefaultBlank() const;
  // What the attributes in force come to: the cell a printed character takes besides
  // its glyph, and the one erasing leaves.
  const Cell& Pen() const { return pen_; }
  const Cell& Blank() const { return blank_; }

  // The parser's actions. Printing ASCII and the controls of every line, most of what
  // a host sends, are inline in the parser's loop.
  void PrintAscii(const std::uint8_t* run, std::size_t n) {
    const bool plainSet = g_[static_cast<std::size_t>(gl_)] == Set::Ascii && singleShift_ < 0;
    if (!plainSet || insert_) [[unlikely]] {
      PrintTranslated(run, n);
      return;
    }
    last_ = run[n - 1];
    PrintRun(run, n);
  }
  void PrintChar(char32_t ch);
  std::size_t PrintUtf8(const std::uint8_t* text, std::size_t n);
  void Execute(std::uint8_t c0) {
    if (c0 == 0x0D) {
      CarriageReturn();
    } else if (c0 >= 0x0A && c0 <= 0x0C) {  // LF, VT, FF
      LineFeed();
      if (newLine_) CarriageReturn();
    } else {
      ExecuteOther(c0);
      return;
    }
    last_ = 0;
    NoteLayout(c0);
  }
  // CR LF at text, and the lines of printable ASCII after them, each ended by CR LF,
  // while each scrolls the whole main screen: a host's lines drawn by one loop of the
  // grid's (PrintLines). 0 where nothing prints plainly, for Execute.
  std::size_t TakeLines(const std::uint8_t* text, std::size_t n) {
    if (n < 2 || text[1] != '\n' || observer_ || insert_ || singleShift_ >= 0 ||
        g_[static_cast<std::size_t>(gl_)] != Set::Ascii) {
      return 0;
    }
    // The CR LF as Execute takes them, in new line mode too: the carriage is back.
    CarriageReturn();
    LineFeed();
    last_ = 0;
    // Lines are looked for where one may start, a line of text or an empty one.
    if (n == 2 || !(detail::IsPrintableAscii(text[2]) || text[2] == '\r')) return 2;
    if (row_ != bottom_ || top_ != 0 || bottom_ != Rows() - 1 || grid_.OnAlternateScreen()) return 2;
    return 2 + PrintLines(text + 2, n - 2);
  }
  void EscDispatch(const Intermediates& im, std::uint8_t final);
  void CsiDispatch(const Params& p, const Intermediates& im, std::uint8_t final);
  void PlainSgr(const std::uint16_t* values, int count);
  void OscDispatch(std::string_view payload);

 private:
  // A colour as an SGR sets it: the default, one of the eight of SGR 30 to 37 (which
  // bold shows bright), one of the palette, or direct.
  struct PenColor {
    enum Kind : std::uint8_t { Default, Ansi, Indexed, Direct } kind = Default;
    std::uint8_t index = 0;
    Color rgb{};
    bool operator==(const PenColor&) const = default;
  };
  // The attributes that are on, as bits of one byte, so that an SGR code is one
  // operation on it. Bold, italic, underline and strikethrough are the pen's own font
  // flags.
  enum AttributeFlag : std::uint8_t {
    AttrBold = FontBold,
    AttrItalic = FontItalic,
    AttrUnderline = FontUnderline,
    AttrDim = 8,
    AttrBlink = 16,
    AttrInverse = 32,
    AttrStrike = FontStrike,
    AttrHidden = 128,
  };
  static constexpr std::uint8_t kPenFlags = AttrBold | AttrItalic | AttrUnderline | AttrStrike;
  struct Attributes {
    PenColor fore;
    PenColor back;
    std::uint8_t flags = 0;  // AttributeFlag bits
  };
  // The character sets the G0 to G3 designations name.
  enum class Set : std::uint8_t { Ascii, DecGraphics, British, Latin1 };
  // What DECSC keeps, once for each screen.
  struct Saved {
    int col = 0;
    int row = 0;
    bool pendingWrap = false;
    Attributes attrs;
    bool origin = false;
    std::array<Set, 4> g{};
    int gl = 0;
  };

  int Columns() const { return grid_.Columns(); }
  int Rows() const { return grid_.Rows(); }
  // The pen of printed cells, and the blank of erased ones, from the attributes.
  void UpdatePen();
  // Every mode, margin, tab stop, attribute and character set to its default; the
  // grid untouched.
  void ResetState();
  // A colour as the bits of its three bytes in a cell (CellBits), from the bottom.
  std::uint64_t Resolve(const PenColor& color, bool isFore) const;
  // The palette in those bits: Indexed's 256 entries, then the default foreground and
  // background.
  void SetPaletteBits();
  static constexpr std::size_t kDefaultFore = 256;
  static constexpr std::size_t kDefaultBack = 257;
  // Printable ASCII that the character sets leave as it is, a row's worth at a time.
  // A run that fits the row with no wrap pending, the usual one, takes the short way.
  void PrintRun(const std::uint8_t* run, std::size_t n) {
    if (!observer_ && !pendingWrap_ && n < static_cast<std::size_t>(Columns() - col_)) [[likely]] {
      const int k = static_cast<int>(n);
      BlankCutHalves(row_, col_, col_ + k);
      grid_.PutBytes(col_, row_, run, k, pen_);
      col_ += k;
      return;
    }
    PrintRunAnyhow(run, n);
  }
  void PrintRunAnyhow(const std::uint8_t* run, std::size_t n);
  // Lines of printable ASCII from text, each ended by CR LF, with the cursor at the
  // start of the bottom row, the bottom margin: the bytes taken.
  std::size_t PrintLines(const std::uint8_t* text, std::size_t n);
  void PrintTranslated(const std::uint8_t* run, std::size_t n);
  // The controls other than carriage return and the line feeds.
  void ExecuteOther(std::uint8_t c0);
  // One character of width 0, 1 or 2 at the cursor.
  void PrintCell(char32_t ch);
  // REP: the last printed character `count` more times.
  void Repeat(int count);
  // The whole of a wide character that the cell at `col` is half of becomes blank.
  void BlankWideAt(int row, int col);
  void AddMark(char32_t mark);
  // Before cells col..col+width-1 of `row` are written: a wide character they cut in
  // half goes whole.
  void BlankCutHalves(int row, int from, int to) {
    const int columns = Columns();
    if (from > 0 && from < columns && (grid_.FlagsAt(from, row) & CellWideRight)) [[unlikely]] {
      grid_.BlankCells(row, from - 1, from, blank_);
    }
    if (to > 0 && to < columns && (grid_.FlagsAt(to - 1, row) & CellWideLeft)) [[unlikely]] {
      grid_.BlankCells(row, to, to + 1, blank_);
    }
  }
  // Wraps to the start of the next line, scrolling at the bottom margin.
  void WrapLine();
  // Line feed: down a row, or a scroll up at the bottom margin.
  void LineFeed() {
    pendingWrap_ = false;
    // Most often the whole main screen scrolls: one step of the grid's ring.
    if (row_ == bottom_ && top_ == 0 && bottom_ == Rows() - 1 && !grid_.OnAlternateScreen())
        [[likely]] {
      grid_.ScrollScreenUp(blank_);
    } else {
      LineFeedElsewhere();
    }
  }
  void LineFeedElsewhere();
  void ReverseIndex();
  void CarriageReturn() {
    col_ = 0;
    pendingWrap_ = false;
  }
  void Backspace();
  void Tab(int count);
  void BackTab(int count);
  // Cursor moves; each ends a pending wrap.
  void MoveTo(int col, int row);  // on the screen
  void MoveToInOrigin(int col, int row);  // DECOM relative, within the margins then
  void MoveUp(int n);
  void MoveDown(int n);
  void EraseInDisplay(int which);
  void EraseInLine(int which);
  void EraseCells(int row, int from, int to);  // to exclusive, wide halves whole
  void InsertLines(int n);
  void DeleteLines(int n);
  void InsertCharacters(int n);
  void DeleteCharacters(int n);
  void ScrollUp(int n) { grid_.ScrollUp(top_, bottom_ + 1, n, blank_, true); }
  void ScrollDown(int n) { grid_.ScrollDown(top_, bottom_ + 1, n, blank_); }
  void SetMargins(int top, int bottom);
  void SetMode(const Params& p, bool privateMode, bool on);
  void SetPrivateMode(int mode, bool on);
  // The parameters an SGR reads: a Params's, or those PlainSgr was handed, from a
  // colour by number on.
  struct SgrParams {
    const std::uint16_t* Value;
    int Count;
    std::uint32_t SubMask;
  };
  void SelectGraphicRendition(const SgrParams& p);
  void ApplySgrCode(int code);
  // Reads a colour after 38 or 48 at p.Value[i]; returns how many parameters it took.
  int ReadExtendedColor(const SgrParams& p, int i, PenColor& out);
  void SaveCursor();
  void RestoreCursor();
  void UseAlternateScreen(bool on, bool clear);
  void SoftReset();  // DECSTR
  void ScreenAlignment();  // DECALN
  void ResetTabStops();
  void Reply(std::string_view text);
  void SetTitle(std::string_view text);
  void DesignateSet(int g, std::uint8_t final, bool ninetySix);
  char32_t Translate(std::uint8_t b) const;
  void NoteLayout(std::uint8_t control) {
    if (observer_) observer_->LaidOut(control);
  }

  CellSurface& grid_;
  DataSender& replies_;
  TerminalHost& host_;
  PrintObserver* observer_ = nullptr;
  Parser<Terminal> parser_;
  Palette palette_ = Palette::Xterm();
  std::array<std::uint32_t, 258> paletteBits_{};

  int col_ = 0;
  int row_ = 0;
  // The cursor stands on the last column after printing there: the next character
  // goes to the next line first (xterm's pending wrap).
  bool pendingWrap_ = false;
  int top_ = 0;     // scroll margins, inclusive
  int bottom_ = 0;
  bool autoWrap_ = true;
  bool origin_ = false;
  bool insert_ = false;   // IRM
  bool newLine_ = false;  // LNM: line feed also returns the carriage
  Modes modes_;
  Attributes attrs_;
  Cell pen_{};    // printed cells; glyph 0
  Cell blank_{};  // erased cells
  std::bitset<CellSurface::MaxColumns> tabs_;
  std::array<Set, 4> g_{};
  int gl_ = 0;           // G0..G3 invoked into GL by SI, SO, LS2, LS3
  int singleShift_ = -1; // SS2 or SS3: the set of the next character only
  // The character REP repeats: the last one printed, when nothing but printing came
  // after it; 0 otherwise.
  char32_t last_ = 0;
  std::array<Saved, 2> saved_{};  // main, alternate
};

}  // namespace xterm
