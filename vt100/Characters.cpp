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
  if (WideShown() || decoder_.InSequence()) {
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
    if (WideShown()) BlankCutHalves(CursorCol, CursorRow, 1);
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
  if (WideShown()) BlankCutHalves(CursorCol, CursorRow, 1);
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
  std::uint8_t* const text = ScreenText[row].data();
  // Only a cluster's cell can be half of a wide character.
  if (WideShown() && (text[col] == ClusterByte || text[col + width - 1] == ClusterByte)) {
    BlankCutHalves(col, row, width);
  }
  if (!surface_.IsMinimized()) {
    // The grid's cells are the terminal's (PrintRunHere): no pixels to go through.
    if (grid_) {
      grid_->ClusterOut(col, row, cluster, width);
    } else {
      surface_.CharacterOut(cellX_[col], cellY_[row], cluster, width);
    }
  }
  Cluster* const rest = ScreenText.Rest(row).data();
  std::uint8_t* const attrs = ScreenAttr[row].data();
  const std::uint8_t attr = CurrentAttr;
  text[col] = ClusterByte;
  rest[col] = cluster;
  attrs[col] = attr;
  if (width == 2) {
    text[col + 1] = ClusterByte;
    rest[col + 1] = Cluster{};  // Ch 0: the right half
    attrs[col + 1] = attr;
    NoteWideRow(row);
  }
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

namespace {
// How a run of UTF-8 text draws (Terminal::PrintUtf8RunOn): into the grid's rows by
// cells, or on any surface by pixels, from Start(row) on. Handed over by value, so
// that the stores into the model's bytes, which may alias anything the run can reach,
// cannot make it read its row's cells and pen again after each.
struct GridRun {
  CellSurface::RowPrinter cells;
  CellSurface* grid;
  bool Start(int row) { return grid->StartPrinting(row, Columns, cells); }
  void Byte(int col, std::uint8_t b) { cells.Byte(col, b); }
  void Character(int col, char32_t ch, int width) { cells.PutCharacter(col, ch, width == 2); }
  bool Repen() { return grid->TakePen(cells); }
};
struct SurfaceRun {
  Surface* surface;
  const std::int32_t* cellX;
  const std::int32_t* cellY;
  std::int32_t y = 0;
  bool Start(int row) {
    y = cellY[row];
    return true;
  }
  void Byte(int col, const std::uint8_t& b) const {
    if (!surface->IsMinimized()) surface->TextOut(cellX[col], y, &b, 1);
  }
  void Character(int col, char32_t ch, int width) const {
    if (!surface->IsMinimized()) surface->CharacterOut(cellX[col], y, Cluster{ch}, width);
  }
  static bool Repen() { return true; }
};
}  // namespace

template <bool Observed>
std::size_t Terminal::PrintUtf8Run(const std::uint8_t* p, std::size_t n) {
  GridRun run{{}, grid_};
  if (!surface_.IsMinimized() && grid_ && run.Start(CursorRow)) [[likely]] {
    return PrintUtf8RunOn<Observed>(p, n, run);
  }
  SurfaceRun drawn{&surface_, cellX_.data(), cellY_.data()};
  drawn.Start(CursorRow);
  return PrintUtf8RunOn<Observed>(p, n, drawn);
}

// What ProcessByteInCharset and the short way do to each byte, and where no one
// observes what whole escape sequences of colours do (TakeWholeEscape) and carriage
// return and line feed, with the cursor's column, the row's cells and what is known of
// the row in registers: anything that goes through the terminal's own state gets the
// cursor first and is read back after.
template <bool Observed, class Draw>
std::size_t Terminal::PrintUtf8RunOn(const std::uint8_t* p, std::size_t n, Draw draw) {
  const auto print = [this](char32_t ch) { PrintCharacter(ch); };
  // A character of several bytes open in the decoder takes the bytes that go on with
  // it; while one is open the whole characters of the loop below are not looked for.
  // No local of the loop is captured by reference, which would keep it out of the
  // registers.
  const auto feed = [this, print](const std::uint8_t* from, const std::uint8_t* to) {
    do {
      decoder_.Feed(*from++, print);
    } while (from != to && *from >= 0x80 && *from != 255 && decoder_.InSequence());
    return from;
  };
  const std::uint8_t* q = p;
  const std::uint8_t* const end = p + n;
  if (decoder_.InSequence() && *q >= 0x80 && *q != 255) q = feed(q, end);
  // A row at a time: a line feed goes on into the next.
  for (bool nextRow = true; nextRow;) {
    nextRow = false;
    const int row = CursorRow;
    std::uint8_t* const text = ScreenText[row].data();
    Cluster* const rest = ScreenText.Rest(row).data();
    std::uint8_t* const attrs = ScreenAttr[row].data();
    const std::uint32_t rowBit = std::uint32_t{1} << ScreenText.SlotOf(static_cast<std::size_t>(row));
    std::uint8_t attr = CurrentAttr;
    int col = CursorCol;
    // Whether the row may hold a wide character: only then can printing cut one in
    // half (BlankCutHalves).
    bool wide = wideRows_ & rowBit;
    bool open = decoder_.InSequence();
    while (q != end) {
      const std::uint8_t b = *q;
      if (b >= 0x80) {
        char32_t ch;
        const std::size_t length = charset::WholeUtf8Character(q, static_cast<std::size_t>(end - q), ch);
        if (length == 0) [[unlikely]] {
          if (b == 255) break;
          CursorCol = static_cast<std::int16_t>(col);
          q = feed(q, end);
          col = CursorCol;
          open = decoder_.InSequence();
          wide = wideRows_ & rowBit;
          continue;
        }
        // As PrintCharacter and PlaceCluster. Without an observer on this path there
        // is no one to tell (ProcessInCharset).
        if constexpr (Observed) NotePrinted(ch);
        q += length;
        const int width = charset::CellWidth(ch);
        if (width == 1 || (width == 2 && col == Columns - 1)) [[likely]] {
          // No wrap: a wide character that does not fit takes the last cell as U+FFFD.
          if (width == 2) ch = charset::Replacement;
          // Only a cluster's cell can be half of a wide character.
          if (wide && text[col] == ClusterByte) BlankCutHalves(col, row, 1);
          draw.Character(col, ch, 1);
          text[col] = ClusterByte;
          rest[col].Ch = ch;
          rest[col].Marks = {};
          attrs[col] = attr;
          if (col != Columns - 1) ++col;
        } else if (width == 2) {
          if (wide && (text[col] == ClusterByte || text[col + 1] == ClusterByte)) BlankCutHalves(col, row, 2);
          draw.Character(col, ch, 2);
          text[col] = ClusterByte;
          text[col + 1] = ClusterByte;
          rest[col].Ch = ch;
          rest[col].Marks = {};
          rest[col + 1] = Cluster{};  // Ch 0: the right half
          attrs[col] = attr;
          attrs[col + 1] = attr;
          if (!wide) {
            NoteWideRow(row);
            wide = true;
          }
          col = std::min(col + 2, Columns - 1);
        } else {
          CursorCol = static_cast<std::int16_t>(col);
          AddMark(ch);
        }
        continue;
      }
      if (b < 32) {
        if constexpr (!Observed) {
          // What ends nearly every line and goes between its words, as
          // ProcessControlOrEscape takes them.
          if (b == 13 && !open) {
            col = 0;
            ++q;
            continue;
          }
          if (b == 10 && !open) {
            CursorCol = static_cast<std::int16_t>(col);
            ++q;
            LineFeed();
            if (!draw.Start(CursorRow)) {
              UpdatePrintSpan();
              return static_cast<std::size_t>(q - p);
            }
            nextRow = true;
            break;
          }
          // Colours: the run goes on in the new pen. Whatever else a whole sequence
          // does ends it there.
          if (b == 27 && !open) {
            CursorCol = static_cast<std::int16_t>(col);
            const std::size_t taken = TakeWholeEscape(q, static_cast<std::size_t>(end - q));
            if (taken == 0) break;
            q += taken;
            if (q[-1] != 'm' || !draw.Repen()) {
              UpdatePrintSpan();
              return static_cast<std::size_t>(q - p);
            }
            attr = CurrentAttr;
            continue;
          }
        }
        break;
      }
      if (open) [[unlikely]] {
        // ASCII ends a character left open.
        CursorCol = static_cast<std::int16_t>(col);
        decoder_.Interrupt(print);
        col = CursorCol;
        open = false;
        wide = wideRows_ & rowBit;
      }
      // A long piece is a run, where no wide character can be cut in half: its cells
      // hold no cluster. Short ones, the spaces and words between other characters,
      // cost less a byte at a time.
      if (end - q >= 16) {
        const std::size_t ascii = bytespan::LeadingInSpan(q, static_cast<std::size_t>(end - q), 32, kAsciiSpan);
        if (ascii >= 16 &&
            (!wide || !std::memchr(text + col, ClusterByte, std::min<std::size_t>(ascii, static_cast<std::size_t>(Columns - col))))) {
          CursorCol = static_cast<std::int16_t>(col);
          PrintRun<Observed>(q, ascii);
          col = CursorCol;
          q += ascii;
          continue;
        }
      }
      do {
        const std::uint8_t c = *q;
        if (wide && text[col] == ClusterByte) BlankCutHalves(col, row, 1);
        draw.Byte(col, c);
        text[col] = c;
        attrs[col] = attr;
        // No automatic wrap: further characters replace the one in the last column.
        if (col != Columns - 1) ++col;
        if constexpr (Observed) NotePrintedByte(c);
      } while (++q != end && static_cast<std::uint8_t>(*q - 32) < kAsciiSpan);
    }
    if (!nextRow) CursorCol = static_cast<std::int16_t>(col);
  }
  UpdatePrintSpan();
  return static_cast<std::size_t>(q - p);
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

bool Terminal::RowHasWide(int r) const {
  const Row& text = ScreenText[r];
  for (const std::uint8_t* p = text.data();
       (p = static_cast<const std::uint8_t*>(std::memchr(p, ClusterByte, text.data() + Columns - p)));
       ++p) {
    // A wide character's left half has its right half, a cluster byte, beside it:
    // most clusters, one cell wide, fail that before their characters are read.
    const int col = static_cast<int>(p - text.data());
    if (col + 1 < Columns && p[1] == ClusterByte && IsWideLead(col, r)) return true;
  }
  return false;
}

void Terminal::NoteNoWideIn(int from, int to) {
  for (int r = from; r <= to; ++r) wideRows_ &= ~(std::uint32_t{1} << ScreenText.SlotOf(static_cast<std::size_t>(r)));
  if (wideRows_ == 0) UpdatePrintSpan();
}

void Terminal::RecheckWideRow(int row) {
  if (!RowHasWide(row)) NoteNoWideIn(row, row);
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
