#pragma once
#include <cstdint>
#include <utility>
#include <vector>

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

// Colours shown in place of others, a colour scheme's: each pair is (from, to). A few
// entries, so a search beats a hash.
using ColourMap = std::vector<std::pair<Color, Color>>;
inline Color Mapped(const ColourMap& map, Color c) {
  for (const auto& [from, to] : map) {
    if (from == c) return to;
  }
  return c;
}
