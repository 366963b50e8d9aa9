#include "ColourSchemes.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr Color kClassicText{0, 0, 0};
constexpr Color kClassicBack{224, 224, 224};
// The classic terminal's attributes 30 to 37 (and 40 to 47).
constexpr std::array<Color, 8> kClassicAttributes = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {255, 255, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {255, 255, 255},
}};

struct SchemeColours {
  Color text;
  Color back;
  std::array<Color, 16> system;  // the xterm palette's first 16
};

// Dark: light grey on near-black, the classic pair turned over (31 is what the
// classic cursor shows its light grey as). xterm's own 16, but for its blues, which
// are hard to read on black.
constexpr SchemeColours kDark = {
    {224, 224, 224},
    {31, 31, 31},
    {{{0, 0, 0},
      {205, 0, 0},
      {0, 205, 0},
      {205, 205, 0},
      {60, 110, 235},
      {205, 0, 205},
      {0, 205, 205},
      {229, 229, 229},
      {127, 127, 127},
      {255, 0, 0},
      {0, 255, 0},
      {255, 255, 0},
      {110, 150, 255},
      {255, 0, 255},
      {0, 255, 255},
      {255, 255, 255}}},
};

// Light: dark slate on paper white, with the Tango colours of desktop terminals;
// their bright green, yellow and cyan darkened, which vanish on white as they are.
constexpr SchemeColours kLight = {
    {46, 52, 54},
    {250, 250, 246},
    {{{46, 52, 54},
      {204, 0, 0},
      {78, 154, 6},
      {196, 160, 0},
      {52, 101, 164},
      {117, 80, 123},
      {6, 152, 154},
      {211, 215, 207},
      {85, 87, 83},
      {239, 41, 41},
      {92, 170, 20},
      {210, 175, 0},
      {114, 159, 207},
      {173, 127, 168},
      {20, 170, 170},
      {238, 238, 236}}},
};

const SchemeColours* ColoursOf(ColourScheme scheme) {
  switch (scheme) {
    case ColourScheme::Dark: return &kDark;
    case ColourScheme::Light: return &kLight;
    case ColourScheme::Classic: break;
  }
  return nullptr;
}

struct Hsl {
  double h;  // 0 to 6, by sixths of the circle
  double s;
  double l;
};

Hsl ToHsl(Color c) {
  const double r = c.Red / 255.0;
  const double g = c.Green / 255.0;
  const double b = c.Blue / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double l = (max + min) / 2;
  const double d = max - min;
  if (d == 0) return {0, 0, l};
  const double s = d / (1 - std::abs(2 * l - 1));
  double h = max == r   ? std::fmod((g - b) / d + 6, 6)
             : max == g ? (b - r) / d + 2
                        : (r - g) / d + 4;
  return {h, s, l};
}

Color FromHsl(Hsl c) {
  const double chroma = (1 - std::abs(2 * c.l - 1)) * c.s;
  const double x = chroma * (1 - std::abs(std::fmod(c.h, 2) - 1));
  const double m = c.l - chroma / 2;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(c.h)) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  const auto channel = [m](double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255));
  };
  return {channel(r), channel(g), channel(b)};
}
}  // namespace

std::string_view ColourSchemeName(ColourScheme scheme) {
  switch (scheme) {
    case ColourScheme::Dark: return "dark";
    case ColourScheme::Light: return "light";
    case ColourScheme::Classic: break;
  }
  return "classic";
}

std::optional<ColourScheme> ColourSchemeFromName(std::string_view name) {
  for (const ColourScheme scheme : AllColourSchemes) {
    if (name == ColourSchemeName(scheme)) return scheme;
  }
  return std::nullopt;
}

xterm::Palette XtermPalette(ColourScheme scheme) {
  xterm::Palette palette = xterm::Palette::Xterm();
  const SchemeColours* colours = ColoursOf(scheme);
  if (!colours) return palette;
  palette.Foreground = colours->text;
  palette.Background = colours->back;
  std::copy(colours->system.begin(), colours->system.end(), palette.Indexed.begin());
  return palette;
}

std::array<Color, 10> ClassicTerminalColours() {
  std::array<Color, 10> all{kClassicText, kClassicBack};
  std::copy(kClassicAttributes.begin(), kClassicAttributes.end(), all.begin() + 2);
  return all;
}

// The classic pair becomes the scheme's pair; every other colour keeps its hue and
// saturation, its lightness moved along the same line (black's to the text's, light
// grey's to the background's). Every pair of classic colours then keeps its contrast
// the right way round: black text on white stays readable, as does white on black,
// and yellow on black (which the classic terminal's plain text cannot be told from).
ColourMap ClassicColourMap(ColourScheme scheme) {
  const SchemeColours* colours = ColoursOf(scheme);
  if (!colours) return {};
  const double textL = ToHsl(colours->text).l;
  const double backL = ToHsl(colours->back).l;
  const double greyL = ToHsl(kClassicBack).l;
  ColourMap map = {{kClassicText, colours->text}, {kClassicBack, colours->back}};
  for (const Color c : kClassicAttributes) {
    if (c == kClassicText) continue;
    Hsl hsl = ToHsl(c);
    hsl.l = std::clamp(textL + (backL - textL) * hsl.l / greyL, 0.0, 1.0);
    map.emplace_back(c, FromHsl(hsl));
  }
  return map;
}
