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

void Terminal::PrintCluster(const Cluster& cluster, int width) {
  const int col = CursorCol;
  const int row = CursorRow;
  if (wideShown_) BlankCutHalves(col, row, width);
  if (!surface_.IsMinimized()) surface_.CharacterOut(cellX_[col], cellY_[row], cluster, width);
  for (int c = col; c < col + width; ++c) {
    ScreenText[row][c] = ClusterByte;
    ScreenText.Rest(row)[c] = c == col ? cluster : Cluster{};  // Ch 0: the right half
    ScreenAttr[row][c] = CurrentAttr;
  }
  if (width == 2 && !wideShown_) {
    wideShown_ = true;
    UpdatePrintSpan();
  }
  // No automatic wrap: the cursor stops in the last column.
  CursorCol = static_cast<std::int16_t>(std::min(col + width, Columns - 1));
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
      if (IsWideLead(static_cast<int>(p - text.data()), r)) return;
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
