#include "KeyValue.h"

bool DecodeKeyValue(std::uint32_t type, std::span<const std::uint8_t> data, std::string& KeyVal) {
  if (data.size() > keyvalue::BufferSize) {
    KeyVal.clear();
    return false;
  }
  std::string text(data.begin(), data.end());
  // Text values are stored with their terminating zero. The drop applies to every
  // type, so a double word whose top byte is 0 shows one byte fewer: 05 01 00 00
  // gives 000105. Its value is the same.
  if (!text.empty() && text.back() == '\0') text.pop_back();

  if (type == keyvalue::TextType) {
    KeyVal = text;
  } else if (type == keyvalue::DoubleWordType) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string digits = KeyVal;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
      const auto byte = static_cast<std::uint8_t>(*it);
      digits += kHex[byte >> 4];
      digits += kHex[byte & 0x0F];
    }
    KeyVal = "&h" + digits;
  }
  return true;
}
