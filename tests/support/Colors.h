#pragma once
// The colours the user sees, written out here rather than taken from the terminal, so
// that a wrong entry in its table shows as a failure.
#include <array>

#include "Color.h"

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kGrey{224, 224, 224};  // the plain background
inline constexpr Color kDarkRed{128, 0, 0};
inline constexpr Color kDarkGreen{0, 128, 0};
inline constexpr Color kYellow{255, 255, 0};
inline constexpr Color kDarkBlue{0, 0, 128};
inline constexpr Color kDarkMagenta{128, 0, 128};
inline constexpr Color kDarkCyan{0, 128, 128};
inline constexpr Color kWhite{255, 255, 255};

// The palette, for attributes 30 + i (text) and 40 + i (background).
inline constexpr std::array<Color, 8> kPalette = {
    kBlack, kDarkRed, kDarkGreen, kYellow, kDarkBlue, kDarkMagenta, kDarkCyan, kWhite,
};
