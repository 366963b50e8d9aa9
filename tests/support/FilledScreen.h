#pragma once
// A screen full of letters for the erase tests, and the check of every cell after an
// erase: which cells went blank, in what colours, and that no other cell changed.
#include <gtest/gtest.h>

#include <string>

#include "Colors.h"
#include "TerminalRig.h"

// Row r holds 80 copies of the letter 'A' + r.
inline std::string FilledScreen() {
  std::string s;
  for (int r = 0; r < vt100::Rows; ++r) {
    s += "\x1b[" + std::to_string(r + 1) + ";1H";
    s += std::string(vt100::Columns, static_cast<char>('A' + r));
  }
  return s;
}

// A cell as row * 80 + column, so that a stretch of erased cells is two numbers.
constexpr int At(int row, int col) { return row * vt100::Columns + col; }

// The letters printed in dark green (attribute 32), then bold on a blue background put
// in force, so that erased cells differ from the others in every respect.
inline const std::string kErasePrefix = "\x1b[32m" + FilledScreen() + "\x1b[1;44m";

// After an erase over kErasePrefix: cells `from` to `to` (-1 for none) are blank in the
// model, recorded plain, and shown on blue, in bold unless the erase cleared the whole
// screen; every other cell still holds its letter, recorded 32, dark green on grey.
inline void ExpectOnlyErased(const TerminalRig& rig, int from, int to, bool clears = false) {
  for (int r = 0; r < vt100::Rows; ++r) {
    for (int c = 0; c < vt100::Columns; ++c) {
      SCOPED_TRACE("cell " + std::to_string(r) + "," + std::to_string(c));
      const Cell& cell = rig.surface.At(c, r);
      if (At(r, c) >= from && At(r, c) <= to) {
        ASSERT_EQ(rig.term.State().ScreenText[r][c], ' ');
        ASSERT_EQ(rig.term.State().ScreenAttr[r][c], vt100::PlainAttr);
        ASSERT_EQ(cell.Glyph, ' ');
        ASSERT_EQ(cell.Back, kDarkBlue);
        if (!clears) {
          ASSERT_EQ(cell.Flags, FontBold);
        }
      } else {
        ASSERT_EQ(rig.term.State().ScreenText[r][c], 'A' + r);
        ASSERT_EQ(rig.term.State().ScreenAttr[r][c], 32);
        ASSERT_EQ(cell.Glyph, 'A' + r);
        ASSERT_EQ(cell.Text, kDarkGreen);
        ASSERT_EQ(cell.Back, kGrey);
      }
    }
  }
}
