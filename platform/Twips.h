#pragma once
// Window and dialog layouts are given in twips: 1440 to the inch, 15 to a pixel at
// 96 dots per inch. Qt scales whole pixels for high-DPI screens itself.

// The nearest whole pixel.
constexpr int TwipsToPixels(int twips) { return (twips + 7) / 15; }
