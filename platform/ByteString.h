#pragma once
// What goes to and comes from the host: one element per byte, 0 to 255.
#include <cstdint>
#include <string_view>
#include <vector>

using ByteString = std::vector<std::uint8_t>;

// Appends the characters of a text, one byte each.
inline void AppendText(ByteString& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<std::uint8_t>(c));
}
