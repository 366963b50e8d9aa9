#pragma once
// The two terminals a session can be shown in: the classic one, the program's own
// and its default, and xterm, for current hosts.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Charset.h"

enum class Emulation : std::uint8_t { Classic, Xterm };

// The names the command line uses: "classic", "xterm".
constexpr std::string_view EmulationName(Emulation emulation) {
  return emulation == Emulation::Xterm ? "xterm" : "classic";
}
constexpr std::optional<Emulation> EmulationFromName(std::string_view name) {
  for (const Emulation e : {Emulation::Classic, Emulation::Xterm}) {
    if (name == EmulationName(e)) return e;
  }
  return std::nullopt;
}

// The character set each starts in: current hosts write UTF-8.
constexpr charset::Kind DefaultCharset(Emulation emulation) {
  return emulation == Emulation::Xterm ? charset::Kind::Utf8 : charset::Kind::Windows1252;
}
