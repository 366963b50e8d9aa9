#pragma once
// The windows and dialogs are laid out in twips: 1440 to the inch, 15 to a pixel at
// 96 dots per inch. Qt scales whole pixels for high-DPI screens itself.
#include <QRect>

// The nearest whole pixel.
constexpr int TwipsToPixels(int twips) { return (twips + 7) / 15; }

inline QRect PixelRectFromTwips(int left, int top, int width, int height) {
  return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}
