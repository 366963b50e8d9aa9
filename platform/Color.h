#pragma once
#include <cstdint>

struct Color {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;

  friend constexpr bool operator==(Color, Color) = default;
  // What inverting every pixel of this colour shows.
  constexpr Color Inverted() const {
    return {static_cast<std::uint8_t>(255 - Red), static_cast<std::uint8_t>(255 - Green),
            static_cast<std::uint8_t>(255 - Blue)};
  }
};
