// Characters beyond Windows-1252: UTF-8 and code page 437 decoding, clusters of a
// character and its marks, and wide characters that take two cells.
#include <algorithm>
#include <cstring>

#include "vt100.h"

namespace vt100 {

void Terminal::SetCharset(charset::Kind kind) {
  decoder_.Interrupt([this](char32_t ch) { PrintCharacter(ch); });
  charset_ = kind;
  UpdatePrintSpan();
}

void Terminal::UpdatePrintSpan() {
  if (wideShown_ || decoder_.InSequence()) {
    printSpan_ = 0;
  } else {
    printSpan_ = charset_ == charset::Kind::Windows1252 ? kWindows1252Span : kAsciiSpan;
  }
}

std::uint8_t Terminal::ProcessByteInCharset(std::uint8_t b) {
  const auto print = [this](char32_t ch) { PrintCharacter(ch); };
  if (b >= 0x80 && b != 255 && charset_ == charset::Kind::Utf8) {
    decoder_.Feed(b, print);
    UpdatePrintSpan();
    return StateData;
  }
  // IAC starts a telnet command, which is outside the data: a character it comes
  // between the bytes of goes on after it.
  if (b == 255) return StateCommand;
  // Anything else ends a character left open: a control, ESC, plain ASCII.
  if (decoder_.InSequence()) {
    decoder_.Interrupt(print);
    UpdatePrintSpan();
  }
  if (b >= 0x80 && b != 255 && charset_ == charset::Kind::Cp437) {
    PrintCharacter(charset::Cp437ToUnicode(b));
    return StateData;
  }
  if (b >= 32 && b != 255) {
    if (wideShown_) BlankCutHalves(CursorCol, CursorRow, 1);
    PrintAtCursor(b);
    NotePrintedByte(b);
    return StateData;
  }
  return ProcessControlOrEscape(b);
}

void Terminal::ReceiveByte255() {
  if (InEscape) {
    ProcessEscapeByte(255);
    return;
  }
  switch (charset_) {
    case charset::Kind::Utf8:
      // Never part of a character: it ends one left open, and is one U+FFFD itself.
      decoder_.Feed(255, [this](char32_t ch) { PrintCharacter(ch); });
      UpdatePrintSpan();
      return;
    case charset::Kind::Cp437:
      PrintCharacter(charset::Cp437ToUnicode(255));
      return;
    case charset::Kind::Windows1252:
      break;
  }
  if (wideShown_) BlankCutHalves(CursorCol, CursorRow, 1);
  PrintAtCursor(255);
  NotePrintedByte(255);
}

void Terminal::EndCharacter() {
  if (!decoder_.InSequence()) return;
  decoder_.Interrupt([this](char32_t ch) { PrintCharacter(ch); });
  UpdatePrintSpan();
}

void Terminal::PrintCharacter(char32_t ch) {
  // As received, even where the screen shows something else (a wide character with
  // one cell left).
  NotePrinted(ch);
  switch (charset::CellWidth(ch)) {
    case 0:
      AddMark(ch);
      break;
    case 2:
      // No wrap: a wide character that does not fit takes the last cell as U+FFFD.
      if (CursorCol == Columns - 1) {
        PrintCluster({charset::Replacement}, 1);
      } else {
        PrintCluster({ch}, 2);
      }
      break;
    default:
      PrintCluster({ch}, 1);
      break;
  }
}

template <class Draw>
[[gnu::always_inline]] inline void Terminal::PlaceCluster(const ModelRow& at, int col,
                                                          const Cluster& cluster, int width,
                                                          const Draw& draw) {
  // Only a cluster's cell can be half of a wide character.
  if (wideShown_ && (at.Text[col] == ClusterByte || at.Text[col + width - 1] == ClusterByte)) {
    BlankCutHalves(col, at.Row, width);
  }
  draw(col, cluster, width);
  const std::uint8_t attr = CurrentAttr;
  at.Text[col] = ClusterByte;
  at.Rest[col] = cluster;
  at.Attrs[col] = attr;
  if (width == 2) {
    at.Text[col + 1] = ClusterByte;
    at.Rest[col + 1] = Cluster{};  // Ch 0: the right half
    at.Attrs[col + 1] = attr;
    if (!wideShown_) {
      wideShown_ = true;
      UpdatePrintSpan();
    }
  }
}

void Terminal::PrintCluster(const Cluster& cluster, int width) {
  const int col = CursorCol;
  const int row = CursorRow;
  PlaceCluster(ModelRowAt(row), col, cluster, width, [this, row](int c, const Cluster& k, int w) {
    if (surface_.IsMinimized()) return;
    // The grid's cells are the terminal's (PrintRunHere): no pixels to go through.
    if (grid_) {
      grid_->ClusterOut(c, row, k, w);
    } else {
      surface_.CharacterOut(cellX_[c], cellY_[row], k, w);
    }
  });
  // No automatic wrap: the cursor stops in the last column.
  CursorCol = static_cast<std::int16_t>(std::min(col + width, Columns - 1));
}

template <bool Observed>
Terminal::CharsetStep Terminal::ProcessInCharset(const std::uint8_t* p, std::size_t n) {
  const std::uint8_t b = *p;
  // Controls and ESC with no character open, as ProcessByteInCharset takes them: CR and
  // LF end every line.
  if (b < 32 && !decoder_.InSequence()) return {ProcessControlOrEscape(b), 1};
  if (charset_ != charset::Kind::Utf8 || b < 32 || b == 255 || (!Observed && observer_)) {
    return {ProcessByteInCharset(b), 1};
  }
  return {StateData, PrintUtf8Run<Observed>(p, n)};
}
template Terminal::CharsetStep Terminal::ProcessInCharset<false>(const std::uint8_t*, std::size_t);
template Terminal::CharsetStep Terminal::ProcessInCharset<true>(const std::uint8_t*, std::size_t);

template <bool Observed>
std::size_t Terminal::PrintUtf8Run(const std::uint8_t* p, std::size_t n) {
  const int row = CursorRow;
  CellSurface::RowPrinter cells;
  if (!surface_.IsMinimized() && grid_ && grid_->StartPrinting(row, Columns, cells)) [[likely]] {
    return PrintUtf8RunOn<Observed>(
        p, n, [&cells](int col, std::uint8_t b) { cells.Byte(col, b); },
        [&cells](int col, const Cluster& cluster, int width) {
          cells.PutCluster(col, cluster, width);
        });
  }
  return PrintUtf8RunOn<Observed>(
      p, n,
      [this, row](int col, const std::uint8_t& b) {
        if (!surface_.IsMinimized()) surface_.TextOut(cellX_[col], cellY_[row], &b, 1);
      },
      [this, row](int col, const Cluster& cluster, int width) {
        if (surface_.IsMinimized()) return;
        surface_.CharacterOut(cellX_[col], cellY_[row], cluster, width);
      });
}

// What ProcessByteInCharset and the short way do to each byte, with the cursor's column
// in a register: CursorCol is written back before anything else reads it.
template <bool Observed, class DrawByte, class DrawCluster>
std::size_t Terminal::PrintUtf8RunOn(const std::uint8_t* p, std::size_t n, const DrawByte& drawByte,
                                     const DrawCluster& drawCluster) {
  const auto print = [this](char32_t ch) { PrintCharacter(ch); };
  const ModelRow at = ModelRowAt(CursorRow);
  const std::uint8_t attr = CurrentAttr;
  int col = CursorCol;
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = p[i];
    if (b < 0x80) {
      if (b < 32) break;
      if (decoder_.InSequence()) [[unlikely]] {
        // ASCII ends a character left open.
        CursorCol = static_cast<std::int16_t>(col);
        decoder_.Interrupt(print);
        col = CursorCol;
      }
      const std::size_t ascii = bytespan::LeadingInSpan(p + i, n - i, 32, kAsciiSpan);
      const std::size_t reach =
          std::min<std::size_t>(ascii, static_cast<std::size_t>(Columns - col));
      // A long piece is a run, where no wide character can be cut in half: its cells
      // hold no cluster. Short ones, the spaces and words between other characters,
      // cost less a byte at a time.
      if (ascii >= 16 && (!wideShown_ || !std::memchr(at.Text + col, ClusterByte, reach))) {
        CursorCol = static_cast<std::int16_t>(col);
        PrintRun<Observed>(p + i, ascii);
        col = CursorCol;
      } else {
        for (std::size_t k = i; k < i + ascii; ++k) {
          if (wideShown_ && at.Text[col] == ClusterByte) BlankCutHalves(col, at.Row, 1);
          drawByte(col, p[k]);
          at.Text[col] = p[k];
          at.Attrs[col] = attr;
          // No automatic wrap: further characters replace the one in the last column.
          if (col != Columns - 1) ++col;
          if constexpr (Observed) NotePrintedByte(p[k]);
        }
      }
      i += ascii;
      continue;
    }
    if (b == 255) break;
    char32_t ch;
    std::size_t length;
    if (!decoder_.InSequence() &&
        (length = charset::WholeUtf8Character(p + i, n - i, ch)) != 0) [[likely]] {
      // As PrintCharacter. Without an observer on this path there is no one to tell
      // (ProcessInCharset).
      if constexpr (Observed) NotePrinted(ch);
      int width = charset::CellWidth(ch);
      if (width == 0) [[unlikely]] {
        CursorCol = static_cast<std::int16_t>(col);
        AddMark(ch);
      } else {
        Cluster cluster{ch};
        if (width == 2 && col == Columns - 1) [[unlikely]] {
          cluster.Ch = charset::Replacement;
          width = 1;
        }
        PlaceCluster(at, col, cluster, width, drawCluster);
        col = std::min(col + width, Columns - 1);
      }
      i += length;
      continue;
    }
    CursorCol = static_cast<std::int16_t>(col);
    decoder_.Feed(b, print);
    col = CursorCol;
    ++i;
  }
  CursorCol = static_cast<std::int16_t>(col);
  UpdatePrintSpan();
  return i;
}

void Terminal::AddMark(char32_t mark) {
  // The mark joins the character left of the cursor, or the one under it in the
  // last column, where printing leaves the cursor on what it printed.
  int col = CursorCol;
  const int row = CursorRow;
  const bool lastUsed = col == Columns - 1 && ScreenText[row][col] != ' ';
  if (!lastUsed) --col;
  if (col < 0) return;  // nothing to join: dropped
  if (IsWideRight(col, row)) --col;
  Cluster cluster;
  if (ScreenText[row][col] == ClusterByte) {
    cluster = ScreenText.Rest(row)[col];
  } else {
    cluster.Ch = cp1252::ToUnicode(ScreenText[row][col]);
  }
  auto free = std::find(cluster.Marks.begin(), cluster.Marks.end(), char32_t{0});
  if (free == cluster.Marks.end()) return;  // a cell holds a few marks; more are dropped
  *free = mark;
  const int width = IsWideLead(col, row) ? 2 : 1;
  if (!surface_.IsMinimized()) surface_.CharacterOut(cellX_[col], cellY_[row], cluster, width);
  ScreenText[row][col] = ClusterByte;
  ScreenText.Rest(row)[col] = cluster;
}

// A right half is only ever written beside the left half of its wide character.
bool Terminal::IsWideLead(int col, int row) const {
  return ScreenText[row][col] == ClusterByte && ScreenText.Rest(row)[col].Ch != 0 &&
         col + 1 < Columns && IsWideRight(col + 1, row);
}

bool Terminal::IsWideRight(int col, int row) const {
  return ScreenText[row][col] == ClusterByte && ScreenText.Rest(row)[col].Ch == 0;
}

void Terminal::BlankCutHalves(int col, int row, int width) {
  const int last = std::min(col + width, Columns) - 1;
  if (IsWideRight(col, row) && col > 0) BlankCell(col - 1, row);
  if (IsWideLead(last, row)) BlankCell(last + 1, row);
}

void Terminal::BlankCell(int col, int row) {
  DrawText(col, row, BlankRow.data(), 1);
  ScreenText[row][col] = ' ';
  ScreenAttr[row][col] = PlainAttr;
}

void Terminal::RecheckWideShown() {
  for (int r = 0; r < Rows; ++r) {
    const Row& text = ScreenText[r];
    for (const std::uint8_t* p = text.data();
         (p = static_cast<const std::uint8_t*>(std::memchr(p, ClusterByte, text.data() + Columns - p)));
         ++p) {
      // A wide character's left half has its right half, a cluster byte, beside it:
      // most clusters, one cell wide, fail that before their characters are read.
      const int col = static_cast<int>(p - text.data());
      if (col + 1 < Columns && p[1] == ClusterByte && IsWideLead(col, r)) return;
    }
  }
  wideShown_ = false;
  UpdatePrintSpan();
}

void Terminal::DrawClusters(int row, int fromCol, int count) {
  const Row& text = ScreenText[row];
  for (int c = fromCol; c < fromCol + count; ++c) {
    if (text[c] != ClusterByte) continue;
    const Cluster& cluster = ScreenText.Rest(row)[c];
    if (cluster.Ch == 0) continue;  // a right half, drawn with its left
    surface_.CharacterOut(cellX_[c], cellY_[row], cluster, IsWideLead(c, row) ? 2 : 1);
  }
}

}  // namespace vt100
