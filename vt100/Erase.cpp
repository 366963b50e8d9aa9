#include "vt100.h"

namespace vt100 {

// Blanks are drawn as spaces in the attributes in force, and recorded as plain.
void Terminal::BlankCells(int row, int fromCol, int toCol) {
  if (WideShown()) {
    // No cell shows half a character: a wide one cut by the ends goes whole.
    if (IsWideRight(fromCol, row) && fromCol > 0) --fromCol;
    if (IsWideLead(toCol, row)) ++toCol;
  }
  DrawText(fromCol, row, BlankRow.data(), toCol - fromCol + 1);
  for (int c = fromCol; c <= toCol; ++c) {
    ScreenText[row][c] = ' ';
    ScreenAttr[row][c] = PlainAttr;
  }
  if (WideShown()) RecheckWideRow(row);
}

void Terminal::BlankRows(int fromRow, int toRow) {
  for (int r = fromRow; r <= toRow; ++r) {
    DrawText(0, r, BlankRow.data(), Columns);
    ScreenText[r] = BlankRow;
    ScreenAttr[r] = PlainAttrRow;
  }
  if (WideShown()) NoteNoWideIn(fromRow, toRow);
}

void Terminal::EraseToLineEnd() { BlankCells(CursorRow, CursorCol, Columns - 1); }

void Terminal::EraseToLineStart() { BlankCells(CursorRow, 0, CursorCol); }

void Terminal::EraseLine() { BlankRows(CursorRow, CursorRow); }

void Terminal::EraseToScreenEnd() {
  EraseToLineEnd();
  if (CursorRow == Rows - 1) return;
  BlankRows(CursorRow + 1, Rows - 1);
}

void Terminal::EraseToScreenStart() {
  EraseToLineStart();
  if (CursorRow == 0) return;
  BlankRows(0, CursorRow - 1);
}

void Terminal::ClearScreen() {
  // The colours in force become the plain colours.
  DefaultBackColor = surface_.GetBkColor();
  DefaultTextColor = surface_.GetTextColor();
  surface_.SetBackColor(DefaultBackColor);
  surface_.SetForeColor(DefaultTextColor);
  ResetBuffers();
  surface_.Clear();
  CursorCol = 0;
  CursorRow = 0;
}

}  // namespace vt100
