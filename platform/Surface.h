#pragma once
// The drawing surface the terminal paints on: pixel coordinates, origin at the top
// left of the screen area. The terminal only ever passes cell origins.
#include <array>
#include <cstddef>
#include <cstdint>

#include "Color.h"

struct PixelRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The first row that a scroll with this top edge moves: the top divided by the row
// height, truncated, and not above row 0. The screen model and the cell grid both
// take it from here, so a top that falls inside a row moves the same rows in each.
constexpr std::int32_t FirstScrolledRow(std::int32_t top, std::int32_t rowHeight) {
  return top <= 0 ? 0 : top / (rowHeight < 1 ? 1 : rowHeight);
}

// One character as a cell holds it when a byte cannot: the character and the marks
// that join it (an accent typed apart, a variation selector). Ch 0 is the right half
// of a wide character, whose cluster stands in the cell to its left.
struct Cluster {
  static constexpr std::size_t MaxMarks = 2;  // further marks on one cell are dropped
  char32_t Ch = 0;
  std::array<char32_t, MaxMarks> Marks{};
  friend constexpr bool operator==(const Cluster&, const Cluster&) = default;
};

struct TextSize {
  float Width = 0;
  float Height = 0;
};

class Surface {
 public:
  Surface() = default;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  virtual ~Surface() = default;

  // True while the window is minimized. Asked before every character drawn, so it
  // is a flag read rather than a call.
  bool IsMinimized() const { return minimized_; }
  void SetMinimized(bool minimized) { minimized_ = minimized; }

  // One line of text: each cell takes the current font flags and text colour, its
  // background the current background colour. No wrapping; what lies beyond the
  // screen area is clipped; a count of 0 draws nothing.
  virtual void TextOut(int x, int y, const std::uint8_t* text, int count) = 0;
  // One character of any character set with its marks, at the cell at (x, y), in
  // the current font flags and colours; a wide one (width 2) covers the cell to its
  // right as well. TextOut's bytes are Windows-1252; this draws everything else.
  virtual void CharacterOut(int x, int y, const Cluster& cluster, int width) = 0;
  // Inverts every pixel of the rectangle; doing it twice restores it.
  virtual void InvertRect(int x, int y, int width, int height) = 0;
  // Moves the pixels of `scroll` by dy, writing only inside `clip`. The uncovered
  // strip is not painted: the caller draws it. `update` receives that strip.
  virtual void ScrollRect(int dy, const PixelRect& scroll, const PixelRect& clip,
                          PixelRect* update) = 0;
  // The top row left the screen in a scroll of the whole screen while nothing was
  // drawn (the window is minimized): its `count` characters as the terminal holds
  // them, a byte a cell, or for a byte of 0 the cell's cluster in `clusters`. A
  // surface that keeps what scrolls away keeps this row too; others ignore it.
  virtual void RowLeftUndrawn(const std::uint8_t* /*text*/, const Cluster* /*clusters*/,
                              int /*count*/) {}

  virtual void SetOpaque(bool opaque) = 0;
  // Colours of later text output.
  virtual void SetTextColor(Color c) = 0;
  virtual void SetBkColor(Color c) = 0;
  virtual Color GetTextColor() const = 0;
  virtual Color GetBkColor() const = 0;
  // The surface's own colours: setting the background clears the surface to it,
  // and Clear fills with it.
  virtual void SetForeColor(Color c) = 0;
  virtual void SetBackColor(Color c) = 0;
  virtual void Clear() = 0;

  virtual void SetBold(bool on) = 0;
  virtual void SetItalic(bool on) = 0;
  virtual void SetUnderline(bool on) = 0;
  virtual bool GetBold() const = 0;
  virtual bool GetItalic() const = 0;
  virtual bool GetUnderline() const = 0;

  // Size of "M" in the surface font, in pixels.
  virtual TextSize TextSizeOfM() const = 0;
  virtual void Beep() = 0;

 private:
  bool minimized_ = false;
};
