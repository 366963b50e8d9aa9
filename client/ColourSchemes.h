#pragma once
// View > Colours: the schemes a person chooses between, and what each does to the two
// emulations. The xterm emulation takes a scheme as its palette (default colours and
// the first 16 of its 256), so the cells it writes hold the scheme's colours, telling
// the default foreground from colour 0 as it writes. The classic terminal's colours
// are fixed, its plain text is its attribute 30's black, and its cells cannot tell the
// two apart: the view shows its nine colours through a map instead, and the cells keep
// what the classic terminal wrote.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Color.h"
#include "Terminal.h"

enum class ColourScheme : std::uint8_t { Classic, Dark, Light };
inline constexpr std::array<ColourScheme, 3> AllColourSchemes = {
    ColourScheme::Classic, ColourScheme::Dark, ColourScheme::Light};

// "classic", "dark", "light": the settings file's names.
std::string_view ColourSchemeName(ColourScheme scheme);
std::optional<ColourScheme> ColourSchemeFromName(std::string_view name);

// Classic: xterm's own colours, black on white.
xterm::Palette XtermPalette(ColourScheme scheme);
// Classic: empty, the cells as they are, today's black on light grey.
ColourMap ClassicColourMap(ColourScheme scheme);
// The colours the classic terminal writes: its plain text and background, then the
// colours of its attributes 30 to 37.
std::array<Color, 10> ClassicTerminalColours();
