#include <array>
#include <cstring>

#include "vt100.h"

namespace vt100 {

// A surface other than the grid (a test's recording one) gets every call as it is.
void Terminal::ApplyAttributeOnSurface(std::uint8_t a) { ApplyAttributeOn(surface_, a); }

std::int16_t Terminal::AttrRunLength(const std::uint8_t* attrs, std::uint8_t a, std::int16_t count) {
  std::int16_t n = 0;
  while (n < count && attrs[n] == a) ++n;
  return n;
}

Terminal::Pen Terminal::PenInForce() const {
  return {surface_.GetBold(), surface_.GetItalic(), surface_.GetUnderline(),
          surface_.GetTextColor(), surface_.GetBkColor()};
}

void Terminal::PutPen(const Pen& pen) {
  surface_.SetBold(pen.Bold);
  surface_.SetItalic(pen.Italic);
  surface_.SetUnderline(pen.Underline);
  surface_.SetTextColor(pen.Text);
  surface_.SetBkColor(pen.Back);
}

void Terminal::RepaintScreen() {
  if (!ScreenReady || surface_.IsMinimized()) return;
  const bool keptShown = CursorShown;
  // A repaint is the window's business, not the host's: what is in force when it
  // begins is in force again when it ends, so the host's next text looks as it
  // would have without it. CurrentAttr alone could not say so: after "1;31" it
  // names 31 while bold is on as well.
  const std::uint8_t keptAttr = CurrentAttr;
  const Pen keptPen = PenInForce();
  const bool receiving = host_.IsReceiving();
  if (!receiving) HideCursor();

  bool plainInForce = false;
  for (int r = 0; r < Rows; ++r) RepaintRow(r, plainInForce);

  PutPen(keptPen);
  CurrentAttr = keptAttr;
  if (!receiving && keptShown) ShowCursor();
}

// Cells marked "0" (blank, or printed before any attribute) are redrawn in the plain
// attributes, so a plain row looks the same whatever row came before it.
// `plainInForce` says that they are in force, so that a run of plain rows sets them
// only once.
void Terminal::RepaintRow(int r, bool& plainInForce) {
  const auto enterPlain = [&] {
    if (!plainInForce) ApplyPlainAttributes();
    plainInForce = true;
    CurrentAttr = PlainAttr;
  };
  // Characters that are more than a byte are drawn over their runs.
  const bool clusters = std::memchr(ScreenText[r].data(), ClusterByte, Columns) != nullptr;
  if (ScreenAttr[r] == PlainAttrRow) {
    enterPlain();
    DrawText(0, r, ScreenText[r].data(), Columns);
    if (clusters) DrawClusters(r, 0, Columns);
    return;
  }
  int start = 0;
  std::int16_t remaining = Columns;
  for (;;) {
    const std::int16_t n = AttrRunLength(&ScreenAttr[r][start], CurrentAttr, remaining);
    if (n > 0) DrawText(start, r, &ScreenText[r][start], n);
    if (n > 0 && clusters) DrawClusters(r, start, n);
    remaining = static_cast<std::int16_t>(remaining - n);
    if (remaining == 0) return;
    start += n;
    const std::uint8_t c = ScreenAttr[r][start];
    if (c == PlainAttr) {
      enterPlain();
      continue;
    }
    ApplyAttribute(c);
    plainInForce = false;
    // A cell always names the attribute its run is drawn under, so the next run is
    // at least one cell long even for a character ApplyAttribute ignores.
    CurrentAttr = c;
  }
}

}  // namespace vt100
