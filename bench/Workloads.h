#pragma once
// Deterministic host output for measuring the receive path. No byte is 255, so the
// stream is pure terminal data for the telnet engine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace workloads {

// Utf8 is read in UTF-8: accented Latin, Cyrillic, Greek, box drawing, some CJK and
// emoji, with colour changes; the others are ASCII, alike in every character set.
enum class Kind { Plain, Color, Scroll, Utf8 };

inline std::string_view Name(Kind k) {
  switch (k) {
    case Kind::Plain: return "plain";
    case Kind::Color: return "color";
    case Kind::Scroll: return "scroll";
    case Kind::Utf8: return "utf8";
  }
  return "?";
}

// At least `size` bytes (whole lines) of the workload.
std::string Make(Kind kind, std::size_t size);

}  // namespace workloads
